// The result screen page over its view record: which buttons it draws and whether they react, the
// action each one reports, and the preparing time that holds everything back.
#include <gtest/gtest.h>

#include <functional>

#include "platform/window.h"
#include "support/probe_log.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "ui_harness.h"
#include "views/modes/animated/animated_result.h"
#include "views/result_screen.h"
#include "views/result_sharing.h"

namespace {

using ui_test::Kind;

guest::ResultPageView saved_result_view() {
  guest::ResultPageView v;
  v.saved = std::filesystem::path("/results/acc/ev/r1/result.png");
  v.result_saved = true;
  v.download = true;
  v.print = v.print_enabled = true;
  v.new_session = v.new_session_enabled = true;
  v.countdown = "New session in 9 sec";
  return v;
}

// Draws the page in a window of the display's size and keeps the last action it reported.
struct PageRun {
  explicit PageRun(ImVec2 display = ImVec2(1440, 880)) : gui(display) {}
  ui_test::Harness gui;
  guest::ResultPageView view = saved_result_view();
  std::optional<guest::ResultAction> action;
  std::function<void()> draw = [this] {
    ui_test::in_window([this] {
      if (auto a = guest::draw_result_page(view)) action = std::move(a);
    });
  };
  // Opens the collapsed sections named, then clicks the button `label`.
  void click(std::string_view label, std::initializer_list<std::string_view> sections = {}) {
    for (auto section : sections) gui.click(Kind::Header, section, draw);
    action.reset();
    gui.click(Kind::Button, label, draw);
  }
};

TEST(ResultPage, EachButtonReportsItsAction) {
  using guest::LocalShareView;
  struct Case {
    const char* label;
    std::initializer_list<std::string_view> sections;
    std::function<void(guest::ResultPageView&)> setup;
    std::function<bool(const guest::ResultAction&)> want;
  };
  auto is = [](auto tag) {
    return [](const guest::ResultAction& a) { return std::holds_alternative<decltype(tag)>(a); };
  };
  const Case cases[] = {
      {"DOWNLOAD", {}, {}, is(guest::DownloadResult{})},
      {"PRINT", {}, {}, is(guest::PrintResult{})},
      {"NO PRINT", {}, [](auto& v) { v.no_print = true; }, is(guest::SkipAutoPrint{})},
      {"NEW SESSION", {}, {}, is(guest::StartNewSession{})},
      {"Open Results folder", {"Files"}, {}, is(guest::OpenResultsFolder{})},
      {"Open share page",
       {},
       [](auto& v) {
         v.upload = guest::ResultUploadView{"completed", nullptr, false};
       },
       is(guest::OpenSharePage{})},
      {"Share on this Wi-Fi", {"Local Wi-Fi share"}, {}, is(guest::StartLocalShare{})},
      {"Stop sharing",
       {"Local Wi-Fi share"},
       [](auto& v) {
         v.local_share = {LocalShareView::State::Running, "http://192.0.2.7:8080/", nullptr, true};
       },
       is(guest::StopLocalShare{})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PageRun run;
    if (c.setup) c.setup(run.view);
    run.click(c.label, c.sections);
    ASSERT_TRUE(run.action) << "the click reported nothing";
    EXPECT_TRUE(c.want(*run.action)) << "reported action #" << run.action->index();
  }
}

TEST(ResultPage, UnsavedDecorationHoldsTheResultsButtons) {
  PageRun run;
  run.view.result_saved = false;
  run.view.print_enabled = false;
  run.view.new_session_enabled = false;
  run.view.no_print = true;
  for (const char* label : {"DOWNLOAD", "PRINT", "NO PRINT", "NEW SESSION"}) {
    SCOPED_TRACE(label);
    run.click(label);
    const auto* button = ui_test::find(Kind::Button, label);
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->enabled);
    EXPECT_FALSE(run.action) << "a dimmed button never clicks";
  }
}

TEST(ResultPage, WhatShowsDependsOnTheView) {
  struct Case {
    const char* what;
    std::function<void(guest::ResultPageView&)> setup;
    std::vector<std::string_view> shown, hidden;  // buttons
  };
  const Case cases[] = {
      {"a saved Result", {}, {"DOWNLOAD", "PRINT", "NEW SESSION"}, {"NO PRINT", "Open share page"}},
      {"no saved Result", [](auto& v) { v.saved.reset(); }, {"PRINT", "NEW SESSION"}, {"DOWNLOAD"}},
      {"an upload under way",
       [](auto& v) {
         v.upload = guest::ResultUploadView{"uploading", nullptr, false};
       },
       {"DOWNLOAD"},
       {"Open share page"}},
      {"the preparing time",
       [](auto& v) {
         v.preparing = "Preparing Result: 3 sec";
         v.no_print = true;
       },
       {},
       {"DOWNLOAD", "PRINT", "NO PRINT", "NEW SESSION"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageRun run;
    if (c.setup) c.setup(run.view);
    run.gui.frame(run.draw);
    run.gui.frame(run.draw);
    for (auto label : c.shown) EXPECT_TRUE(ui_test::drawn(Kind::Button, label)) << label;
    for (auto label : c.hidden) EXPECT_FALSE(ui_test::drawn(Kind::Button, label)) << label;
    const auto* countdown = ui_test::find(Kind::Label, "New session in 9 sec");
    if (c.shown.empty()) {
      EXPECT_FALSE(countdown) << "the countdown waits for the preparing time";
    } else {
      ASSERT_TRUE(countdown);
      EXPECT_GT(countdown->min.y, ui_test::find(Kind::Button, "NEW SESSION")->max.y - 1)
          << "the countdown shows under NEW SESSION";
    }
  }
  // The share of another Event: the section offers neither start nor stop.
  PageRun run;
  run.view.local_share.state = guest::LocalShareView::State::OtherEvent;
  run.gui.click(Kind::Header, "Local Wi-Fi share", run.draw);
  run.gui.frame(run.draw);
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Share on this Wi-Fi"));
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Stop sharing"));
}

// PRINT and NEW SESSION stay on a small screen however far the sections above them open, and the
// next guest's Result opens with every section closed again.
TEST(ResultPage, TakeHomeButtonsStayOnScreenAndTheNextResultStartsClosed) {
  PageRun run(ImVec2(1366, 768));
  run.view.decoration_tools = run.view.draw_tools = run.view.sticker_tools = true;
  run.view.editable = run.view.draw_mode = true;
  for (int i = 0; i < 6; ++i) {
    run.view.sticker_choices.push_back({"s" + std::to_string(i), "Sticker choice " + std::to_string(i), nullptr});
    run.view.stickers.push_back({50, 50, 20, nullptr});
  }
  run.view.upload = guest::ResultUploadView{"pending", nullptr, true};
  run.view.local_share = {guest::LocalShareView::State::Running, "http://192.0.2.7:8080/share/", nullptr, true};
  run.view.no_print = true;
  // From the foot up: a section opened pushes down the headers under it.
  for (auto section : {"Local Wi-Fi share", "Files", "Sticker", "Draw"}) run.gui.click(Kind::Header, section, run.draw);
  run.gui.frame(run.draw);
  ASSERT_TRUE(ui_test::drawn(Kind::Button, "Stop sharing")) << "every section is open";
  for (const char* label : {"PRINT", "NO PRINT", "NEW SESSION"}) {
    SCOPED_TRACE(label);
    const auto* button = ui_test::find(Kind::Button, label);
    ASSERT_TRUE(button);
    EXPECT_LE(button->max.y, 768) << "below the screen's foot";
    run.click(label);
    EXPECT_TRUE(run.action) << "a press on screen reaches the page";
  }
  const auto* countdown = ui_test::find(Kind::Label, "New session in 9 sec");
  ASSERT_TRUE(countdown);
  EXPECT_LE(countdown->max.y, 768);

  run.view.saved = std::filesystem::path("/results/acc/ev/r2/result.png");
  run.gui.frame(run.draw);
  run.gui.frame(run.draw);
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Undo last line")) << "Draw opens closed";
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Add Sticker choice 0")) << "Sticker opens closed";
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Open Results folder")) << "Files opens closed";
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Stop sharing")) << "Local Wi-Fi share opens closed";
}

// The local share's link breaks only between its origin and its path's parts, never inside the
// host or the port ("http://192.0.2." / "2:38475/…" could not be typed in).
TEST(ResultPage, TheShareLinkBreaksOnlyWhereAReaderCanFollow) {
  const auto ten_per_char = [](std::string_view t) { return 10.0f * static_cast<float>(t.size()); };
  const std::string link = "http://192.0.2.2:38475/share/ev-1/r-1";
  struct Case {
    float width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {400, {link}},
      {300, {"http://192.0.2.2:38475/share", "/ev-1/r-1"}},
      {250, {"http://192.0.2.2:38475", "/share/ev-1/r-1"}},
      {100, {"http://192.0.2.2:38475", "/share", "/ev-1/r-1"}},  // the origin alone, wider than the line
  };
  for (const Case& c : cases) EXPECT_EQ(guest::link_lines(link, c.width, ten_per_char), c.lines) << c.width;
  EXPECT_TRUE(guest::link_lines("", 100, ten_per_char).empty());

  // On the result screen at 1366 × 768: the link's lines, each one line high, make the link, and
  // the first holds the whole host and port.
  PageRun run(ImVec2(1366, 768));
  const std::string shared = "http://192.0.2.2:38475/share/ev-0123456789abcdef0123/r-0123456789abcdef0123456789";
  run.view.local_share = {guest::LocalShareView::State::Running, shared, nullptr, true};
  run.gui.click(Kind::Header, "Local Wi-Fi share", run.draw);
  run.gui.frame(run.draw);
  std::string joined;
  std::vector<std::string> drawn;
  for (const auto& item : probe_log::items())
    if (item.kind == Kind::Label && !item.text.empty() && shared.find(item.text) != std::string::npos &&
        shared.find(item.text) == joined.size()) {
      joined += item.text;
      drawn.push_back(item.text);
      EXPECT_LT(item.max.y - item.min.y, 1.6f * ui::kBodySize) << item.text << " wraps";
    }
  EXPECT_EQ(joined, shared);
  ASSERT_FALSE(drawn.empty());
  EXPECT_TRUE(drawn[0].starts_with("http://192.0.2.2:38475")) << drawn[0];
}

// The Gallery QR card's border shows whole: its stroke lies inside the edge its column is clipped
// to, at 1920 × 1080 (the card was as wide as the column plus its inner margin).
TEST(ResultPage, TheGalleryQrCardsBorderIsNotCutByTheColumnsEdge) {
  platform::set_headless_textures(true);
  {
    const std::vector<std::uint8_t> rgba(4 * 4 * 4, 0);
    auto qr = platform::Texture::from_rgba(rgba, 4, 4).value();
    PageRun run(ImVec2(1920, 1080));
    run.view.upload = guest::ResultUploadView{"pending", &qr, false};
    run.gui.frame(run.draw);
    run.gui.frame(run.draw);
    ASSERT_TRUE(ui_test::drawn(Kind::Label, "Scan after upload completes") ||
                ui_test::drawn(Kind::Text, "Scan after upload completes"));
    const ImDrawData* data = ImGui::GetDrawData();
    int stroke = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
      const ImDrawList* list = data->CmdLists[l];
      for (const ImDrawCmd& cmd : list->CmdBuffer)
        for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i) {
          const ImDrawVert& v = list->VtxBuffer[static_cast<int>(list->IdxBuffer[static_cast<int>(i)] + cmd.VtxOffset)];
          if (v.col != IM_COL32(226, 232, 240, 255)) continue;
          ++stroke;
          // The stroke's own line lies inside; its smoothing reaches a pixel further.
          EXPECT_LE(v.pos.x, cmd.ClipRect.z + 1.5f)
              << "a border at x " << v.pos.x << " past the edge at " << cmd.ClipRect.z;
        }
    }
    EXPECT_GT(stroke, 0);
  }
  platform::set_headless_textures(false);
}

// The Sticker and Draw sliders are the kit's: each with its label after the rail, inside the
// result column, at both screen sizes and in the guest area beside the operator panel at 1366 × 768
// (about 1116 wide), where a 220-wide rail pushed the labels out of the column.
TEST(ResultPage, DecorationSlidersShowTheirLabels) {
  for (ImVec2 size : {ImVec2(1920, 1080), ImVec2(1366, 768), ImVec2(1116, 768)}) {
    SCOPED_TRACE(size.x);
    PageRun run(size);
    run.view.decoration_tools = run.view.draw_tools = run.view.sticker_tools = true;
    run.view.editable = run.view.draw_mode = true;
    run.view.sticker_choices.push_back({"s0", "Star", nullptr});
    run.view.stickers.push_back({50, 50, 30, nullptr});
    for (auto section : {"Sticker", "Draw"}) run.gui.click(Kind::Header, section, run.draw);
    probe_log::clear_controls();
    run.gui.frame(run.draw);
    const auto* header = ui_test::find(Kind::Header, "Sticker");
    ASSERT_TRUE(header);
    for (const char* label : {"X", "Y", "Size", "Line size"}) ui_test::expect_kit_slider(label, header->max.x);
  }
}

// The Animated mode's result screen keeps NEW SESSION on a small screen under a long column too.
TEST(ResultPage, AnimatedNewSessionStaysOnScreen) {
  ui_test::Harness gui(ImVec2(1366, 768));
  guest::AnimatedResultView view;
  std::string folder;
  for (int i = 0; i < 150; ++i) folder += "Event folder ";
  view.recording = std::filesystem::path("/results/" + folder + "/recording.mp4");
  view.download = view.new_session = true;
  view.player_message = "Video has no frames";
  std::optional<guest::AnimatedResultAction> action;
  auto draw = [&] {
    ui_test::in_window([&] {
      if (auto a = guest::draw_animated_result_screen(view)) action = a;
    });
  };
  gui.frame(draw);
  const auto* button = ui_test::find(Kind::Button, "NEW SESSION");
  ASSERT_TRUE(button);
  EXPECT_LE(button->max.y, 768) << "below the screen's foot";
  gui.click(Kind::Button, "NEW SESSION", draw);
  ASSERT_TRUE(action);
  EXPECT_TRUE(std::holds_alternative<guest::NewAnimatedSession>(*action));
}

// The modes' parts drawn by the caller: their blocks first in the actions column, also during the
// preparing time; their file entries inside the Files section, under "Open Results folder".
TEST(ResultPage, TheModesPartsDrawAtTheirPlaces) {
  PageRun run;
  bool file_pressed = false;
  run.draw = [&] {
    ui_test::in_window([&] {
      auto block = [] { ui::label("Mode block"); };
      auto files = [&] { file_pressed |= ui::add_button("Mode file").clicked; };
      if (auto a = guest::draw_result_page(run.view, block, files)) run.action = std::move(a);
    });
  };
  run.gui.frame(run.draw);
  const auto* block = ui_test::find(Kind::Label, "Mode block");
  ASSERT_TRUE(block);
  EXPECT_LT(block->max.y, ui_test::find(Kind::Button, "DOWNLOAD")->min.y + 1);
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Mode file")) << "the Files section is closed";
  run.click("Mode file", {"Files"});
  EXPECT_TRUE(file_pressed);
  EXPECT_FALSE(run.action) << "a press in a mode's part is the caller's";
  EXPECT_GT(ui_test::find(Kind::Button, "Mode file")->min.y, ui_test::find(Kind::Button, "Open Results folder")->min.y);

  run.view.preparing = "Preparing Result: 3 sec";
  run.gui.frame(run.draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Mode block"));
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Mode file"));
}

}  // namespace

namespace {

// The screen rectangle where the last frame drew `texture`.
std::optional<std::pair<ImVec2, ImVec2>> drawn_at(const platform::Texture& texture) {
  ImDrawData* data = ImGui::GetDrawData();
  if (!data) return std::nullopt;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.TextureId != texture.id() || cmd.ElemCount == 0) continue;
      ImVec2 mn(1e9f, 1e9f), mx(-1e9f, -1e9f);
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const ImVec2 p = list->VtxBuffer[list->IdxBuffer[int(cmd.IdxOffset + i)] + int(cmd.VtxOffset)].pos;
        mn = ImVec2(std::min(mn.x, p.x), std::min(mn.y, p.y));
        mx = ImVec2(std::max(mx.x, p.x), std::max(mx.y, p.y));
      }
      return std::pair{mn, mx};
    }
  }
  return std::nullopt;
}

// A drag that starts on the picture draws a stroke in percent of it; leaving the picture adds
// nothing, coming back adds to the same stroke.
TEST(ResultPage, DragsOnThePictureRecordAStroke) {
  PageRun run;
  platform::set_headless_textures(true);
  {
    std::vector<std::uint8_t> rgba(200 * 100 * 4, 128);
    auto picture = platform::Texture::from_rgba(rgba, 200, 100).value();
    run.view.picture = &picture;
    run.view.show_decoration = true;
    run.view.drawing = true;
    std::vector<guest::ResultAction> seen;
    auto frame = [&](ImVec2 at, bool down) {
      run.action.reset();
      run.gui.pointer(at, down);
      run.gui.frame(run.draw);
      if (run.action) seen.push_back(*run.action);
    };
    run.gui.frame(run.draw);
    auto rect = drawn_at(picture);
    ASSERT_TRUE(rect);
    const auto [mn, mx] = *rect;
    auto at = [&](float px, float py) {
      return ImVec2(mn.x + (mx.x - mn.x) * px / 100, mn.y + (mx.y - mn.y) * py / 100);
    };
    frame(at(10, 20), false);
    frame(at(10, 20), true);               // press: the stroke begins
    frame(at(30, 40), true);               // drag inside
    frame(ImVec2(mx.x + 50, mn.y), true);  // outside: nothing
    frame(at(60, 50), true);               // back inside: the same stroke goes on
    frame(at(60, 50), false);
    ASSERT_GE(seen.size(), 3u);
    auto* begin = std::get_if<guest::BeginStroke>(&seen[0]);
    ASSERT_TRUE(begin);
    EXPECT_NEAR(begin->x, 10, 1);
    EXPECT_NEAR(begin->y, 20, 1);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_TRUE(std::holds_alternative<guest::ExtendStroke>(seen[i]));
    auto* last = std::get_if<guest::ExtendStroke>(&seen.back());
    ASSERT_TRUE(last);
    EXPECT_NEAR(last->x, 60, 1);
    EXPECT_NEAR(last->y, 50, 1);
    for (const auto& a : seen) {
      if (auto* e = std::get_if<guest::ExtendStroke>(&a)) {
        EXPECT_LE(e->x, 60.5f) << "no point was taken outside the picture";
      }
    }

    // Without draw mode the picture takes no strokes.
    run.view.drawing = false;
    seen.clear();
    frame(at(50, 50), false);
    frame(at(50, 50), true);
    frame(at(70, 50), true);
    frame(at(70, 50), false);
    EXPECT_TRUE(seen.empty());
  }
  platform::set_headless_textures(false);
}

}  // namespace
