#pragma once
// Kiosk settings: the locked-booth choices of this machine (or of the signed-in account), their two
// stored documents, and the operator PIN (random salt, PBKDF2-HMAC-SHA256 key, constant-time check).
// The PIN itself is never stored, logged or shown; only its salt and derived key are kept.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace settings_ui {

struct KioskSettings {
  bool enabled = true;                      // "Full Screen Booth Mode"
  bool requirePinToExit = false;            // "Require PIN to exit booth mode"
  bool allowEscapeToExitFullscreen = true;  // "ESC exits full screen"
  bool hideCursorOnLaunch = false;          // "Hide mouse cursor in booth mode"
  std::optional<std::string> pinSalt;       // base64 of the 16-byte salt
  std::optional<std::string> pinHash;       // base64 of the 32-byte derived key
  bool operator==(const KioskSettings&) const = default;
};

// Settings in force when an account's document cannot be read: kiosk off, no PIN.
KioskSettings fallback_kiosk_settings();

inline constexpr int kPinIterations = 150000;
inline constexpr std::size_t kPinSaltBytes = 16;
inline constexpr std::size_t kPinHashBytes = 32;

// <data folder>/kiosk.json, or the data folder's failure.
core::Result<std::filesystem::path> machine_kiosk_settings_path();
// <data folder>/kiosk/<account id>.json; "Invalid account ID" unless the id is 1..100 of A-Z a-z 0-9 - _.
core::Result<std::filesystem::path> account_kiosk_settings_path(std::string_view account_id);

// The stored form: one compact JSON object, keys in declaration order, null for an absent PIN.
std::string kiosk_settings_json(const KioskSettings& settings);
// Parses and validates a stored document text.
core::Result<KioskSettings> parse_kiosk_settings_text(std::string_view text);
// Reads the document at `path` (defaults when it does not exist) and validates it.
core::Result<KioskSettings> parse_kiosk_settings_file(const std::filesystem::path& path);
core::Result<KioskSettings> load_account_kiosk_settings(std::string_view account_id);
core::Status validate_kiosk_settings(const KioskSettings& settings);
core::Status save_kiosk_settings(const KioskSettings& settings, const std::filesystem::path& path);

// Replaces the record's salt and hash with those of `pin` ("PIN must contain 4–8 digits",
// "random generator failed"). Derives the key: about a tenth of a second, so keep it off the GUI thread.
core::Status set_kiosk_pin(KioskSettings& settings, std::string_view pin);
// True only when `pin` is 4..8 ASCII digits and derives the stored key. Slow like set_kiosk_pin.
bool verify_kiosk_pin(const KioskSettings& settings, std::string_view pin);

// True when `pin` is 4 to 8 ASCII digits (no key is derived).
bool is_well_formed_pin(std::string_view pin);

// Strict base64 (standard alphabet, canonical "=" padding).
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace settings_ui

namespace kiosk {

// A PIN check or PIN set running on its own thread (the key derivation would stall a frame). The GUI
// polls it each frame; dropping it lets the thread finish unobserved.
class PinJob {
 public:
  // Verifies `pin` against `settings`.
  static PinJob verify(settings_ui::KioskSettings settings, std::string pin);
  // Sets `pin` on a copy of `settings`; the result carries the updated copy.
  static PinJob set(settings_ui::KioskSettings settings, std::string pin);

  struct Outcome {
    bool verified = false;                             // verify: the PIN matched
    core::Result<settings_ui::KioskSettings> updated;  // set: the copy with the new PIN, or the failure
  };

  // The outcome once the thread finished (taken once), otherwise nothing.
  std::optional<Outcome> poll();
  // Blocks until the thread finished, leaving the outcome for `poll` (tests only).
  void block_until_done() const;

 private:
  struct Shared {
    std::mutex lock;
    std::optional<Outcome> outcome;
    std::atomic<bool> done{false};
  };
  std::shared_ptr<Shared> shared_;
};

// Called from the PIN thread when it finishes, to wake the GUI loop (the window layer installs it).
void set_wake_hook(void (*hook)());

// The kiosk part of the workspace record: the settings in force and the operator lock's state.
struct KioskState {
  settings_ui::KioskSettings settings;
  bool operator_unlocked = false;    // the operator entered the right PIN since the booth was last shown
  bool window_flag = false;          // the booth window is held in its kiosk state (full screen, no frame)
  bool exit_flag = false;            // the kiosk full screen was left (Escape) while on the booth
  std::string pin_entry;             // unlock form field
  std::string new_pin, confirm_pin;  // Kiosk page fields
  std::string status;                // "Incorrect PIN", "Operator settings unlocked", …
  // Set while the settings in force stand in for a kiosk document that exists but could not be read
  // (a changed PIN hash, say): the workspace shows it in the Danger tone.
  std::string damage;
  std::optional<PinJob> unlock_job;  // running unlock check
  // "Save Kiosk settings" deriving a new PIN's key, with the document it is to be written to.
  std::optional<PinJob> save_job;
  std::filesystem::path save_path;
};

// "Require PIN to exit booth mode" in force: ticked, with a stored salt and key. Ticked without a
// stored PIN it counts as off, since no PIN could open the lock.
bool pin_required(const settings_ui::KioskSettings& settings);

// The operator lock: kiosk on, PIN required (with a PIN stored), not unlocked and not in preview mode.
bool operator_lock(const KioskState& kiosk, bool preview_mode);

// Submits the unlock form: starts the check (malformed PINs and records without a PIN fail at once,
// without a thread). Ignored while a check runs.
void submit_unlock(KioskState& kiosk);
// Takes a finished unlock check into the state. Returns true when the settings were just unlocked
// (the caller then leaves the kiosk window state).
bool poll_unlock(KioskState& kiosk);

// "Save Kiosk settings": validates the form and writes the in-memory record (with a new PIN when one
// was typed) to the account's document, or the machine's without an account. A new PIN's key is
// derived on a thread: `poll_save` finishes the save. Outcome in the status text. Ignored while a
// save runs.
void submit_save(KioskState& kiosk, const std::optional<std::string>& account_id);
// Takes a finished key derivation in and writes the document. True when a save just finished.
bool poll_save(KioskState& kiosk);

// Puts an account's kiosk settings in force after sign-in. On failure the fallback, the status text
// and the damage report, which also goes to the diagnostic log.
void apply_account_kiosk_settings(KioskState& kiosk, std::string_view account_id);
// Puts the machine document's settings in force at start. A missing document gives the defaults; one
// that cannot be read gives the defaults too (failing closed would lock everyone out for good), with
// the damage report on the workspace and in the diagnostic log.
void apply_machine_kiosk_settings(KioskState& kiosk);

}  // namespace kiosk
