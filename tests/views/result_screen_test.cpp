// The result screen page over its view record: which buttons it draws and whether they react, the
// action each one reports, and the preparing time that holds everything back.
#include <gtest/gtest.h>

#include <functional>

#include "ui_harness.h"
#include "views/result_screen.h"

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
  ui_test::Harness gui{ImVec2(1440, 880)};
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
      {"Save animated clip as",
       {"Files"},
       [](auto& v) { v.animated_clip = std::filesystem::path("/results/acc/ev/r1/live.mp4"); },
       [](const guest::ResultAction& a) {
         auto* save = std::get_if<guest::SaveAnimatedClip>(&a);
         return save && save->clip == "/results/acc/ev/r1/live.mp4";
       }},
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

}  // namespace
