// The toolkit's memory between runs (gui-state.ini in the data folder: the sidebar groups' open
// state): read and written by the program as bytes, so that whatever stands at that name (a FIFO
// above all, which a plain open waits on for ever) never stops the window's start, and a header
// opened in one run is open in the next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "app/steps.h"
#include "base/fsutil.h"
#include "headless.h"
#include "test_support.h"
#include "ui/persist.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The window's start as the booth makes it (theme, fonts, the toolkit's memory), then two frames,
// on a thread of its own; true when that ends within the limit. A start left waiting on a FIFO is
// set free by opening the FIFO's writing end, so that the test ends either way.
bool starts_within(const fs::path& fifo, std::chrono::milliseconds limit, const std::function<void()>& start) {
  auto done = std::async(std::launch::async, start);
  if (done.wait_for(limit) == std::future_status::ready) return true;
  int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
  done.wait();
  return false;
}

TEST(GuiState, AFifoAtItsNameNeitherStopsTheStartNorOutlivesTheNextSave) {
  test_support::TempDataDir data;
  fs::create_directories(data.data_dir());
  const fs::path file = data.data_dir() / "gui-state.ini";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);

  headless::Gui gui;
  EXPECT_TRUE(starts_within(file, 5s, [&] {
    app::install_theme_and_fonts();
    gui.frames(2, [] {});
  })) << "the start waited on the FIFO";
  EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);  // the toolkit never opens the file itself

  // A header opened in this run is written when the toolkit asks for a save; the FIFO gives way to
  // a regular file.
  ImGui::GetIO().IniSavingRate = 0.001f;
  ui::remember_open_state("group-devices", true);
  gui.frames(2, [] {});
  ui::save_gui_state();
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  EXPECT_NE(fsutil::read_file(file).value().find("[OpenState][group-devices]"), std::string::npos);

  // The next run reads it back.
  ui::clear_open_states();
  ui::keep_gui_state_at(file);
  EXPECT_EQ(ui::remembered_open_state("group-devices"), std::optional<bool>(true));
  ui::clear_open_states();
}

}  // namespace
