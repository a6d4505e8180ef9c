#pragma once
// The desktop around the program: opening files, folders and links with their default handler, and
// the standard file dialogs. Tests install a fake with set_desktop().
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace platform {

struct FileFilter {
  std::string name;                     // "Images"
  std::vector<std::string> extensions;  // without the dot: "png", "jpg"
};

enum class DialogKind { OpenFile, OpenFiles, SaveFile, PickFolder };

struct DialogRequest {
  DialogKind kind = DialogKind::OpenFile;
  std::optional<FileFilter> filter;
  std::string suggested_name;  // save dialogs only
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // The chosen paths (one for every kind but OpenFiles), or nothing when cancelled or failed.
  virtual std::optional<std::vector<std::filesystem::path>> show_dialog(const DialogRequest& request) = 0;
  // The same, telling a failure of the dialog (its error) from a cancel (nothing). A desktop that
  // cannot tell them apart answers show_dialog's.
  virtual core::Result<std::optional<std::vector<std::filesystem::path>>> choose(const DialogRequest& request) {
    return show_dialog(request);
  }
  // Hands a file, folder or link to the desktop's default handler.
  virtual core::Status open(const std::string& target) = 0;
};

// zenity dialogs and xdg-open.
std::unique_ptr<Desktop> make_system_desktop();

Desktop& desktop();
// Replaces the desktop (tests); returns the previous one.
std::unique_ptr<Desktop> set_desktop(std::unique_ptr<Desktop> replacement);

}  // namespace platform
