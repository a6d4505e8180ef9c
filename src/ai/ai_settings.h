#pragma once
// The AI Booth settings of one account: whether the AI mode offers styles, which of the eight
// built-in AI Styles are on, and six Reference Photo slots for "realistic" (Reference Merge). The
// record is a document of the store; the Reference Photos are files beside it on disk, in the
// account's AI folder (the data folder, `ai`, the account id).
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace ai_settings {

// A built-in AI Style: its id and the label people see.
struct BuiltInStyle {
  std::string_view id;
  std::string_view label;
};
// The eight built-in styles, in the order of the default `enabledStyles` and of the settings page.
extern const std::array<BuiltInStyle, 8> kBuiltInStyles;
inline constexpr std::string_view kReferenceMergeId = "realistic";
// The label of a built-in id, or nothing.
std::optional<std::string_view> built_in_label(std::string_view id);
bool is_built_in_style(std::string_view id);

inline constexpr std::size_t kReferenceSlots = 6;
// The largest settings document written or read (larger ones are refused before parsing).
inline constexpr std::size_t kMaxDocumentBytes = 2'097'152;
// The largest Reference Photo file imported.
inline constexpr std::uint64_t kMaxReferenceBytes = 20'971'520;

struct ReferencePhoto {
  std::string asset_id;                    // `assetId`: 1..100 of A-Z a-z 0-9 - _ (made as a v4 UUID)
  std::optional<std::uint8_t> face_count;  // `faceCount`: 1..20 once the operator confirmed it
  bool operator==(const ReferencePhoto&) const = default;
};

struct AiSettings {
  bool enabled = true;
  std::vector<std::string> enabled_styles;  // `enabledStyles`, order kept, repeats allowed
  std::vector<std::optional<ReferencePhoto>> references = std::vector<std::optional<ReferencePhoto>>(kReferenceSlots);
  bool operator==(const AiSettings&) const = default;
};

AiSettings default_ai_settings();
// "Invalid AI settings" when a style id is not built in, `references` is not six slots, or a slot
// has a bad asset id or a count outside 1..20.
core::Status validate_ai_settings(const AiSettings& settings);

// The compact stored form (`enabled`, `enabledStyles`, `references`; empty slots and counts as null).
std::string settings_document_text(const AiSettings& settings);
// Reads the stored form: missing keys take their defaults, unknown keys are ignored, a repeated key
// or a malformed value is the reader's error, a record breaking a rule "Invalid AI settings".
core::Result<AiSettings> parse_settings_document(std::string_view text);

std::filesystem::path settings_document_path(const std::filesystem::path& ai_folder);
// The defaults while no document is stored; "AI settings too large" for a document over the limit.
core::Result<AiSettings> load_ai_settings(const std::filesystem::path& ai_folder);
// Validates, then stores the document; refuses one over the limit ("AI settings too large").
core::Status save_ai_settings(const AiSettings& settings, const std::filesystem::path& ai_folder);

// Imports the chosen file into a slot (new asset id, no count yet), takes "realistic" out of the
// styles and saves. The record in memory keeps the change when the save fails.
core::Status set_reference_photo(AiSettings& settings, const std::filesystem::path& ai_folder, std::size_t slot,
                                 const std::filesystem::path& source);
core::Status set_reference_people_count(AiSettings& settings, const std::filesystem::path& ai_folder, std::size_t slot,
                                        std::uint8_t count);
core::Status remove_reference_photo(AiSettings& settings, const std::filesystem::path& ai_folder, std::size_t slot);

// At least one slot filled and every filled slot counted. The files are not looked at.
bool references_ready(const AiSettings& settings);
// Per slot: filled, counted and its file found.
std::vector<bool> reference_slots_ready(const AiSettings& settings, const std::filesystem::path& ai_folder);
// `references/<assetId>.png`, `.jpg` or `.webp`, the first that exists as a file.
std::optional<std::filesystem::path> find_reference_photo_file(const std::filesystem::path& ai_folder,
                                                               std::string_view asset_id);

}  // namespace ai_settings

namespace ai {

// The data folder joined with `ai` and the account id; "Invalid account ID" for an id that is not
// 1..100 of A-Z a-z 0-9 - _, or the data folder's error.
core::Result<std::filesystem::path> account_ai_folder(std::string_view account_id);
// Takes every "realistic" out of `enabledStyles`, the others keeping their order.
void remove_realistic_preset(ai_settings::AiSettings& settings);

}  // namespace ai
