#pragma once
// Helpers shared by the tests.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "store/store.h"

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
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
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
  TempDataDir()
      : local_(dir_.path() / "local"),
        profile_(dir_.path() / "profile"),
        local_env_("LOCALAPPDATA", local_.string()),
        profile_env_("USERPROFILE", profile_.string()) {
    std::filesystem::create_directories(local_);
    std::filesystem::create_directories(profile_);
    store::testing::close_store();
  }
  ~TempDataDir() { store::testing::close_store(); }
  TempDataDir(const TempDataDir&) = delete;
  TempDataDir& operator=(const TempDataDir&) = delete;

  // The value of LOCALAPPDATA and USERPROFILE.
  const std::filesystem::path& local_app_data() const { return local_; }
  const std::filesystem::path& user_profile() const { return profile_; }
  // The application data folder below LOCALAPPDATA.
  std::filesystem::path data_dir() const { return local_ / "Brivantis Rozod Ozozar"; }
  const std::filesystem::path& root() const { return dir_.path(); }

 private:
  // Declared in this order: the variables are restored before the folders go.
  TempDir dir_;
  std::filesystem::path local_, profile_;
  ScopedEnv local_env_, profile_env_;
};

}  // namespace test_support
