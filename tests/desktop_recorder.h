#pragma once
// A desktop for tests: every dialog is cancelled and every target opened with the shell is recorded.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace test_support {

class OpenRecorder : public platform::Desktop {
 public:
  std::vector<std::string>* opened;
  explicit OpenRecorder(std::vector<std::string>* o) : opened(o) {}
  std::optional<std::vector<std::filesystem::path>> show_dialog(const platform::DialogRequest&) override {
    return std::nullopt;
  }
  core::Status open(const std::string& target) override {
    opened->push_back(target);
    return {};
  }
};

}  // namespace test_support
