#include "platform/desktop.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/process.h"

namespace platform {
namespace {

// A dialog waits for the operator; the deadline only guards against a hung helper.
constexpr std::chrono::hours kDialogTimeout{12};

class SystemDesktop final : public Desktop {
 public:
  std::optional<std::vector<std::filesystem::path>> show_dialog(const DialogRequest& r) override {
    auto chosen = choose(r);
    if (!chosen) return std::nullopt;
    return *chosen;
  }

  core::Result<std::optional<std::vector<std::filesystem::path>>> choose(const DialogRequest& r) override {
    using Chosen = std::optional<std::vector<std::filesystem::path>>;
    std::vector<std::string> argv = {"zenity", "--file-selection"};
    switch (r.kind) {
      case DialogKind::OpenFile:
        break;
      case DialogKind::OpenFiles:
        argv.insert(argv.end(), {"--multiple", "--separator=\n"});
        break;
      case DialogKind::SaveFile:
        argv.insert(argv.end(), {"--save", "--confirm-overwrite"});
        break;
      case DialogKind::PickFolder:
        argv.push_back("--directory");
        break;
    }
    if (r.kind == DialogKind::SaveFile && !r.suggested_name.empty()) argv.push_back("--filename=" + r.suggested_name);
    if (r.filter) {
      std::string f = "--file-filter=" + r.filter->name + " |";
      for (const auto& ext : r.filter->extensions) f += " *." + ext;
      argv.push_back(f);
    }
    RunOptions opts;
    opts.timeout = kDialogTimeout;
    auto out = run_process(argv, opts);
    if (!out) return core::fail_other("The file dialog (zenity) could not be started: " + out.error().text);
    // zenity ends with 1 when the dialog is cancelled or closed; anything else but 0 is its failure.
    if (out->exit_code == 1) return Chosen{};
    if (out->exit_code != 0) {
      std::string why = out->stderr_data;
      while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
      std::string text = out->timed_out
                             ? "The file dialog (zenity) did not answer in time"
                             : "The file dialog (zenity) failed with exit code " + std::to_string(out->exit_code);
      if (!why.empty()) text += ": " + why;
      return core::fail_other(text);
    }
    std::vector<std::filesystem::path> paths;
    std::string text = out->stdout_data;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) paths.emplace_back(text.substr(start, end - start));
      start = end + 1;
    }
    if (paths.empty()) return Chosen{};
    if (r.kind != DialogKind::OpenFiles) paths.resize(1);
    return Chosen{std::move(paths)};
  }

  core::Status open(const std::string& target) override {
    // Only links and things that exist are handed on; xdg-open would otherwise guess.
    bool is_link = target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0;
    struct stat st {};
    if (!is_link && (target.empty() || ::stat(target.c_str(), &st) != 0)) {
      return core::fail_other("ShellExecuteW failed: 2");
    }
    if (auto s = spawn_detached({"xdg-open", target}); !s) return core::fail_other("ShellExecuteW failed: 31");
    return {};
  }
};

std::mutex g_desktop_mutex;
std::unique_ptr<Desktop> g_desktop;

}  // namespace

std::unique_ptr<Desktop> make_system_desktop() { return std::make_unique<SystemDesktop>(); }

Desktop& desktop() {
  std::lock_guard<std::mutex> g(g_desktop_mutex);
  if (!g_desktop) g_desktop = make_system_desktop();
  return *g_desktop;
}

std::unique_ptr<Desktop> set_desktop(std::unique_ptr<Desktop> replacement) {
  std::lock_guard<std::mutex> g(g_desktop_mutex);
  std::swap(g_desktop, replacement);
  return replacement;
}

}  // namespace platform
