#pragma once
// Template preview cards of the operator's template lists: the preview picture of one Template
// (the composition's preview form), the background loader that makes it off the GUI thread (from
// the local store, else from the back end), and the GUI thread's cache of preview textures.
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "base/channel.h"
#include "cloud/session.h"
#include "image/image.h"
#include "platform/window.h"
#include "templates/template_model.h"

namespace guest {
// The preview of a package (grey numbered placeholders, at most 640 px), or nothing when the
// composition fails (the error is dropped).
std::optional<image::RgbaImage> template_preview_image(templates::TemplatePackage package);
}  // namespace guest

namespace templates {

// The loader's one message: the Template id and its picture, or nothing.
struct TemplatePreviewMessage {
  std::string template_id;
  std::optional<image::RgbaImage> image;
};

// The loader body: the local package when the store root and the account id are given and it
// loads, else (with a session) the package downloaded from the back end; any failure gives no picture.
TemplatePreviewMessage load_template_preview(std::string template_id, std::optional<std::filesystem::path> root,
                                             std::optional<std::string> account_id,
                                             std::optional<session::AccountSession> session);

struct PreviewFailed {};
using PreviewEntry = std::variant<platform::Texture, PreviewFailed>;

// Owned by the application object, used only on the GUI thread.
struct TemplatePreviewCache {
  channel::Slot<TemplatePreviewMessage> loader;  // at most one loader runs
  std::map<std::string, PreviewEntry, std::less<>> entries;
};

// Takes a finished loader's message: a picture becomes the texture of its id, none marks the id
// failed; a loader gone without a message leaves no entry (its card retries).
void poll_template_preview_loader(TemplatePreviewCache& cache);

// Starts the loader thread for one id (the caller checked that none runs and the id has no entry).
void start_template_preview_loader(TemplatePreviewCache& cache, std::string template_id,
                                   std::optional<std::filesystem::path> root, std::optional<std::string> account_id,
                                   std::optional<session::AccountSession> session);

// Template entries whose documents need no package assets (preview mode's samples), each composed
// into the texture of its id (the pictures side by side, the textures on the calling GUI thread), or
// marked failed. An entry without a text `id` is skipped.
void register_entry_previews(TemplatePreviewCache& cache, std::span<const nlohmann::json> entries);

// What a card shows in place of the picture: "Preview unavailable" or "Loading preview…".
std::string_view preview_placeholder_text(const TemplatePreviewCache& cache, std::string_view template_id,
                                          bool have_account_or_session);
// The picture's scale on a card of that width: min(min(144, max(1, width - 16)) / w, 152 / h).
float preview_scale(float card_width, int texture_width, int texture_height);

}  // namespace templates
