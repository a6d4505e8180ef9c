#include "core/kiosk.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/ids.h"
#include "core/core.h"
#include "store/crash_log.h"
#include "store/store.h"

namespace settings_ui {

namespace {

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

core::Status invalid_credentials() { return core::fail_other("Invalid Kiosk PIN credentials"); }

// The derived key of `pin` with `salt`, `out_len` bytes; empty on a library failure.
std::string derive_key(std::string_view pin, std::string_view salt, std::size_t out_len) {
  std::string out(out_len, '\0');
  if (PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), kPinIterations, EVP_sha256(), static_cast<int>(out_len),
                        reinterpret_cast<unsigned char*>(out.data())) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    return {};
  }
  return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    unsigned v = at(i) << 16;
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8);
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = 0;
    if (last) {
      if (text[i + 3] == '=') pad = 1;
      if (pad == 1 && text[i + 2] == '=') pad = 2;
    }
    int v[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4 - pad; ++k) {
      v[k] = b64_value(text[i + k]);
      if (v[k] < 0) return std::nullopt;
    }
    // Canonical padding: the bits dropped by the padding must be zero.
    if (pad == 1 && (v[2] & 3) != 0) return std::nullopt;
    if (pad == 2 && (v[1] & 15) != 0) return std::nullopt;
    unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>((n >> 16) & 255);
    if (pad < 2) out += static_cast<char>((n >> 8) & 255);
    if (pad < 1) out += static_cast<char>(n & 255);
  }
  return out;
}

KioskSettings fallback_kiosk_settings() {
  KioskSettings s;
  s.enabled = false;
  return s;
}

bool is_well_formed_pin(std::string_view pin) {
  if (pin.size() < 4 || pin.size() > 8) return false;
  for (char c : pin)
    if (c < '0' || c > '9') return false;
  return true;
}

core::Result<std::filesystem::path> machine_kiosk_settings_path() {
  auto dir = core::app_data_dir();
  if (!dir) return core::fail(dir.error());
  return *dir / "kiosk.json";
}

core::Result<std::filesystem::path> account_kiosk_settings_path(std::string_view account_id) {
  if (!ids::is_safe_id(account_id, 100)) return core::fail_other("Invalid account ID");
  auto dir = core::app_data_dir();
  if (!dir) return core::fail(dir.error());
  return *dir / "kiosk" / (std::string(account_id) + ".json");
}

std::string kiosk_settings_json(const KioskSettings& s) {
  nlohmann::ordered_json j;
  j["enabled"] = s.enabled;
  j["requirePinToExit"] = s.requirePinToExit;
  j["allowEscapeToExitFullscreen"] = s.allowEscapeToExitFullscreen;
  j["hideCursorOnLaunch"] = s.hideCursorOnLaunch;
  j["pinSalt"] = s.pinSalt ? nlohmann::ordered_json(*s.pinSalt) : nlohmann::ordered_json(nullptr);
  j["pinHash"] = s.pinHash ? nlohmann::ordered_json(*s.pinHash) : nlohmann::ordered_json(nullptr);
  return j.dump();
}

core::Status validate_kiosk_settings(const KioskSettings& s) {
  if (!s.pinSalt && !s.pinHash) {
    if (s.requirePinToExit) return core::fail_other("Set a PIN before requiring PIN to exit");
    return {};
  }
  if (!s.pinSalt || !s.pinHash) return invalid_credentials();
  auto salt = base64_decode(*s.pinSalt);
  auto hash = base64_decode(*s.pinHash);
  if (!salt || !hash || salt->size() != kPinSaltBytes || hash->size() != kPinHashBytes) return invalid_credentials();
  return {};
}

core::Result<KioskSettings> parse_kiosk_settings_text(std::string_view text) {
  // Duplicate keys are refused: the reader keeps one set of seen keys per open object.
  std::vector<std::vector<std::string>> seen;
  std::string duplicate;
  auto callback = [&](int, nlohmann::json::parse_event_t ev, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (ev == E::object_start)
      seen.emplace_back();
    else if (ev == E::object_end && !seen.empty())
      seen.pop_back();
    else if (ev == E::key && !seen.empty() && duplicate.empty()) {
      const std::string& k = parsed.get_ref<const std::string&>();
      for (const auto& s : seen.back())
        if (s == k) duplicate = k;
      seen.back().push_back(k);
    }
    return true;
  };
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text.begin(), text.end(), callback);
  } catch (const nlohmann::json::exception& e) {
    return core::fail_other(e.what());
  }
  if (!duplicate.empty()) return core::fail_other(fmt::format("duplicate field `{}`", duplicate));
  if (!j.is_object()) return core::fail_other("invalid type: expected a JSON object");
  KioskSettings s;
  auto read_bool = [&](const char* key, bool& out) -> core::Status {
    auto it = j.find(key);
    if (it == j.end()) return {};
    if (!it->is_boolean()) return core::fail_other(fmt::format("invalid type for `{}`: expected a boolean", key));
    out = it->get<bool>();
    return {};
  };
  auto read_text = [&](const char* key, std::optional<std::string>& out) -> core::Status {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return {};
    if (!it->is_string()) return core::fail_other(fmt::format("invalid type for `{}`: expected a string or null", key));
    out = it->get<std::string>();
    return {};
  };
  for (auto st : {read_bool("enabled", s.enabled), read_bool("requirePinToExit", s.requirePinToExit),
                  read_bool("allowEscapeToExitFullscreen", s.allowEscapeToExitFullscreen),
                  read_bool("hideCursorOnLaunch", s.hideCursorOnLaunch), read_text("pinSalt", s.pinSalt),
                  read_text("pinHash", s.pinHash)})
    if (!st) return core::fail(st.error());
  if (auto v = validate_kiosk_settings(s); !v) return core::fail(v.error());
  return s;
}

core::Result<KioskSettings> parse_kiosk_settings_file(const std::filesystem::path& path) {
  auto text = store::get_setting(path);
  if (!text) {
    if (text.error().is_not_found()) return KioskSettings{};
    return core::fail(text.error());
  }
  return parse_kiosk_settings_text(*text);
}

core::Result<KioskSettings> load_account_kiosk_settings(std::string_view account_id) {
  auto path = account_kiosk_settings_path(account_id);
  if (!path) return core::fail(path.error());
  if (!store::setting_exists(*path)) return KioskSettings{};
  return parse_kiosk_settings_file(*path);
}

core::Status save_kiosk_settings(const KioskSettings& settings, const std::filesystem::path& path) {
  if (auto v = validate_kiosk_settings(settings); !v) return v;
  return store::put_setting(path, kiosk_settings_json(settings));
}

core::Status set_kiosk_pin(KioskSettings& settings, std::string_view pin) {
  if (!is_well_formed_pin(pin)) return core::fail_other("PIN must contain 4–8 digits");
  std::array<unsigned char, kPinSaltBytes> salt{};
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return core::fail_other("random generator failed");
  std::string_view salt_view(reinterpret_cast<const char*>(salt.data()), salt.size());
  std::string key = derive_key(pin, salt_view, kPinHashBytes);
  if (key.empty()) return core::fail_other("random generator failed");
  settings.pinSalt = base64_encode(salt_view);
  settings.pinHash = base64_encode(key);
  OPENSSL_cleanse(key.data(), key.size());
  return {};
}

bool verify_kiosk_pin(const KioskSettings& settings, std::string_view pin) {
  if (!is_well_formed_pin(pin)) return false;
  if (!settings.pinSalt || !settings.pinHash) return false;
  auto salt = base64_decode(*settings.pinSalt);
  auto hash = base64_decode(*settings.pinHash);
  if (!salt || !hash || hash->empty()) return false;
  std::string key = derive_key(pin, *salt, hash->size());
  if (key.size() != hash->size()) return false;
  bool same = CRYPTO_memcmp(key.data(), hash->data(), key.size()) == 0;
  OPENSSL_cleanse(key.data(), key.size());
  return same;
}

}  // namespace settings_ui

namespace kiosk {

namespace {
std::atomic<void (*)()> g_wake_hook{nullptr};

void wake() {
  if (auto hook = g_wake_hook.load()) hook();
}

// Hands a PIN thread's outcome to the GUI thread and wakes it.
template <class Shared, class Outcome>
void publish(Shared& shared, Outcome o) {
  {
    std::lock_guard<std::mutex> g(shared.lock);
    shared.outcome = std::move(o);
  }
  shared.done.store(true);
  wake();
}
}  // namespace

void set_wake_hook(void (*hook)()) { g_wake_hook.store(hook); }

PinJob PinJob::verify(settings_ui::KioskSettings settings, std::string pin) {
  PinJob job;
  job.shared_ = std::make_shared<Shared>();
  std::thread([shared = job.shared_, settings = std::move(settings), pin = std::move(pin)]() mutable {
    Outcome o;
    o.verified = settings_ui::verify_kiosk_pin(settings, pin);
    OPENSSL_cleanse(pin.data(), pin.size());
    publish(*shared, std::move(o));
  }).detach();
  return job;
}

PinJob PinJob::set(settings_ui::KioskSettings settings, std::string pin) {
  PinJob job;
  job.shared_ = std::make_shared<Shared>();
  std::thread([shared = job.shared_, settings = std::move(settings), pin = std::move(pin)]() mutable {
    Outcome o;
    auto st = settings_ui::set_kiosk_pin(settings, pin);
    OPENSSL_cleanse(pin.data(), pin.size());
    if (st)
      o.updated = std::move(settings);
    else
      o.updated = core::fail(st.error());
    publish(*shared, std::move(o));
  }).detach();
  return job;
}

std::optional<PinJob::Outcome> PinJob::poll() {
  if (!shared_ || !shared_->done.load()) return std::nullopt;
  std::lock_guard<std::mutex> g(shared_->lock);
  auto out = std::move(shared_->outcome);
  shared_->outcome.reset();
  return out;
}

void PinJob::block_until_done() const {
  while (shared_ && !shared_->done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

bool pin_required(const settings_ui::KioskSettings& s) {
  return s.requirePinToExit && s.pinSalt.has_value() && s.pinHash.has_value();
}

bool operator_lock(const KioskState& k, bool preview_mode) {
  return k.settings.enabled && pin_required(k.settings) && !k.operator_unlocked && !preview_mode;
}

void submit_unlock(KioskState& k) {
  if (k.unlock_job) return;
  // Malformed PINs and records without a PIN need no key derivation.
  if (!settings_ui::is_well_formed_pin(k.pin_entry) || !k.settings.pinSalt || !k.settings.pinHash) {
    k.status = "Incorrect PIN";
    return;
  }
  k.unlock_job = PinJob::verify(k.settings, k.pin_entry);
}

bool poll_unlock(KioskState& k) {
  if (!k.unlock_job) return false;
  auto outcome = k.unlock_job->poll();
  if (!outcome) return false;
  k.unlock_job.reset();
  if (!outcome->verified) {
    k.status = "Incorrect PIN";
    return false;
  }
  k.operator_unlocked = true;
  k.window_flag = false;
  OPENSSL_cleanse(k.pin_entry.data(), k.pin_entry.size());
  k.pin_entry.clear();
  k.status = "Operator settings unlocked";
  return true;
}

namespace {

void wipe(std::string& text) {
  OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

void finish_save(KioskState& k, core::Result<settings_ui::KioskSettings> updated) {
  if (updated) {
    auto saved = settings_ui::save_kiosk_settings(*updated, k.save_path);
    if (saved) {
      k.settings = std::move(*updated);
      k.operator_unlocked = true;
      wipe(k.new_pin);
      wipe(k.confirm_pin);
      k.status = "Kiosk settings saved";
      return;
    }
    updated = core::fail(saved.error());
  }
  k.status = "Could not save Kiosk settings: " + updated.error().text;
}

}  // namespace

void submit_save(KioskState& k, const std::optional<std::string>& account_id) {
  if (k.save_job) return;
  auto path =
      account_id ? settings_ui::account_kiosk_settings_path(*account_id) : settings_ui::machine_kiosk_settings_path();
  if (!k.new_pin.empty() && k.new_pin != k.confirm_pin) {
    k.status = "Could not save Kiosk settings: PINs do not match";
    return;
  }
  if (!k.new_pin.empty() && !settings_ui::is_well_formed_pin(k.new_pin)) {
    k.status = "Could not save Kiosk settings: PIN must contain 4–8 digits";
    return;
  }
  if (!path) {
    k.status = "Could not save Kiosk settings: " + path.error().text;
    return;
  }
  k.save_path = *path;
  if (k.new_pin.empty()) {
    finish_save(k, k.settings);
    return;
  }
  k.save_job = PinJob::set(k.settings, k.new_pin);
}

bool poll_save(KioskState& k) {
  if (!k.save_job) return false;
  auto outcome = k.save_job->poll();
  if (!outcome) return false;
  k.save_job.reset();
  finish_save(k, std::move(outcome->updated));
  return true;
}

namespace {
// Says aloud that the settings in force stand in for a document that could not be read.
void report_damage(KioskState& k, const core::Error& error) {
  k.damage = "Could not load Kiosk settings: " + error.text + ". Configure a new operator PIN before enabling Kiosk.";
  crash_log::write_entry("kiosk-settings", k.damage);
}
}  // namespace

void apply_account_kiosk_settings(KioskState& k, std::string_view account_id) {
  auto loaded = settings_ui::load_account_kiosk_settings(account_id);
  if (loaded) {
    k.settings = std::move(*loaded);
    k.damage.clear();
    return;
  }
  k.settings = settings_ui::fallback_kiosk_settings();
  report_damage(k, loaded.error());
  k.status = k.damage;
}

void apply_machine_kiosk_settings(KioskState& k) {
  k.settings = {};
  k.damage.clear();
  auto path = settings_ui::machine_kiosk_settings_path();
  if (!path) return;
  auto loaded = settings_ui::parse_kiosk_settings_file(*path);
  if (loaded)
    k.settings = std::move(*loaded);
  else
    report_damage(k, loaded.error());
}

}  // namespace kiosk
