#pragma once
// Helpers shared by the tests.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "store.h"

namespace test_support {

// A fresh temporary folder, removed again at the end.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "boothdesk-test-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    path_ = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with no value, unsets) one environment variable for the object's life.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Points LOCALAPPDATA and USERPROFILE at fresh temporary folders for the object's life and gives the
// document store a fresh database there.
class TempDataDir {
 public:
  TempDataDir() {
    save("LOCALAPPDATA", old_local_);
    save("USERPROFILE", old_profile_);
    local_ = dir_.path() / "local";
    profile_ = dir_.path() / "profile";
    std::filesystem::create_directories(local_);
    std::filesystem::create_directories(profile_);
    ::setenv("LOCALAPPDATA", local_.c_str(), 1);
    ::setenv("USERPROFILE", profile_.c_str(), 1);
    store::testing::close_store();
  }
  ~TempDataDir() {
    store::testing::close_store();
    restore("LOCALAPPDATA", old_local_);
    restore("USERPROFILE", old_profile_);
  }
  TempDataDir(const TempDataDir&) = delete;
  TempDataDir& operator=(const TempDataDir&) = delete;

  // The value of LOCALAPPDATA and USERPROFILE.
  const std::filesystem::path& local_app_data() const { return local_; }
  const std::filesystem::path& user_profile() const { return profile_; }
  // The application data folder below LOCALAPPDATA.
  std::filesystem::path data_dir() const { return local_ / "Brivantis Rozod Ozozar"; }
  const std::filesystem::path& root() const { return dir_.path(); }

 private:
  static void save(const char* name, std::optional<std::string>& slot) {
    if (const char* v = std::getenv(name)) slot = v;
  }
  static void restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) ::setenv(name, slot->c_str(), 1);
    else ::unsetenv(name);
  }
  TempDir dir_;
  std::filesystem::path local_, profile_;
  std::optional<std::string> old_local_, old_profile_;
};

}  // namespace test_support
