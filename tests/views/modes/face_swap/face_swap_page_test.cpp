// The Face Swap page's sections drawn headless: its small rules as tables, the crop queue card,
// and the moves that send nothing.
#include <gtest/gtest.h>

#include "headless.h"
#include "support/probe_log.h"
#include "ui/widgets.h"
#include "views/modes/face_swap/face_swap_page.h"

namespace {

namespace vf = views::face_swap;
using face_swap::FaceSwapStyle;

// Builds a Style whose addresses follow from owner and id: style("f1", "u1", "female") gets
// "/api/face-swap-styles/u1/f1", the same with "?thumbnail=1", and the name "Name f1".
FaceSwapStyle style(const std::string& id, const std::string& owner, const std::string& type) {
  const std::string url = "/api/face-swap-styles/" + owner + "/" + id;
  return {id, owner, "Name " + id, type, url, url + "?thumbnail=1"};
}

TEST(FaceSwapPageRules, Tables) {
  // The widths sit on both sides of each limit: 840 gives three columns and 839 two, 560 two and
  // 559 one. A width of 0 still gives one column, so the grid is never left without a column.
  const std::pair<float, int> widths[] = {{840, 3}, {839, 2}, {560, 2}, {559, 1}, {0, 1}};
  for (const auto& [w, columns] : widths) EXPECT_EQ(vf::style_grid_columns(w), columns) << w;
  EXPECT_EQ(vf::type_pill_text("couple"), "COUPLE");
  // The type passed in is left out of the answer, so a female Style is offered only the types it
  // could change to.
  EXPECT_EQ(vf::face_type_options("female"), (std::vector<std::string>{"male", "couple"}));
  EXPECT_TRUE(vf::style_matches_type_filter(style("a", "u", "male"), "all"));
  EXPECT_FALSE(vf::style_matches_type_filter(style("a", "u", "male"), "female"));
  // Online, not preview, not failed, fewer than 120 cached: still loading; anything else: unavailable.
  EXPECT_EQ(vf::thumbnail_placeholder(true, false, false, 119), "Loading preview\u2026");
  EXPECT_EQ(vf::thumbnail_placeholder(true, false, false, 120), "Preview unavailable");
  EXPECT_EQ(vf::thumbnail_placeholder(false, false, false, 0), "Preview unavailable");
  EXPECT_EQ(vf::thumbnail_placeholder(true, true, false, 0), "Preview unavailable");
  EXPECT_EQ(vf::thumbnail_placeholder(true, false, true, 0), "Preview unavailable");
}

TEST(FaceSwapPage, CropQueueAndOwnerControls) {
  headless::Gui gui(ImVec2(1440, 2400));
  // The checks read the drawn widgets from the probe log, so recording starts before the first
  // frame.
  probe_log::set_recording(true);
  const std::string status;
  const std::optional<face_swap::FaceSwapSettings> settings;
  // The male Style stands between the two female ones of u1, and the fourth has another owner. A
  // saved order of just f2 and f1 therefore shows that moves count within owner and type, not
  // within the whole list.
  const std::vector<FaceSwapStyle> styles = {style("f1", "u1", "female"), style("m1", "u1", "male"),
                                             style("f2", "u1", "female"), style("p1", "platform", "female")};
  const vf::StyleThumbnails thumbnails;
  vf::FaceSwapPageView view{status, {}, settings, styles, thumbnails, "u1", true, false, false, false};
  vf::FaceSwapPageState state;
  // A 2 × 2 RGBA texture needs 2 × 2 × 4 = 16 bytes. The 600 and 900 are given apart from it and
  // need not match its size.
  state.pending.push_back({"/tmp/Portrait one.png",
                           600,
                           900,
                           platform::Texture::from_rgba(std::vector<std::uint8_t>(16, 255), 2, 2).value(),
                           {}});
  std::optional<vf::FaceSwapPageAction> action;
  // Clears the log before drawing, so it holds one frame only. A frame without an action leaves
  // the last one in `action`, which is why the test resets it before checking that a press sends
  // nothing.
  auto draw = [&] {
    probe_log::clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1100, 2400));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    if (auto a = vf::draw_face_swap_page(view, state)) action = std::move(a);
    ImGui::End();
  };
  // Draws two frames first so that the log shows the current state, then clicks the middle of the
  // button and moves the pointer off the page. A missing button ends only this lambda with a
  // failure; the test itself goes on.
  auto click = [&](std::string_view text) {
    gui.frames(2, draw);
    const auto* item = probe_log::find(ui::probe::Item::Kind::Button, text);
    ASSERT_TRUE(item) << text;
    gui.click(ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2), draw);
    gui.mouse_move(ImVec2(-100, -100));
  };
  gui.frames(2, draw);
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Button, "Portrait one.png"));

  click("Upload cropped Styles");
  ASSERT_TRUE(action);
  const auto* upload = std::get_if<vf::Upload>(&action->request);
  ASSERT_TRUE(upload);
  // The test picks no type, so "male" is what an untouched page sends.
  EXPECT_EQ(upload->type, "male");
  ASSERT_EQ(upload->items.size(), 1u);
  EXPECT_EQ(upload->items[0].path, "/tmp/Portrait one.png");

  // "↑" on the first Style of its group sends nothing; "↓" saves the group's new order.
  action.reset();
  click("\u2191");
  EXPECT_FALSE(action);
  click("\u2193");
  ASSERT_TRUE(action);
  // f1 moves down past f2. The order lists only the ids of that group: m1 and p1 are not in it.
  EXPECT_EQ(std::get<vf::SaveOrder>(action->request), (vf::SaveOrder{"female", {"f2", "f1"}}));
  action.reset();

  // Removing the last image hides the queue's card.
  click("Remove selected image");
  // The page takes the entry out of state.pending itself, so the queue changes without the
  // caller's help.
  EXPECT_TRUE(state.pending.empty());
  // Drawn again because the log may still hold the card from the frame in which the click removed
  // the image.
  gui.frames(2, draw);
  EXPECT_FALSE(probe_log::find(ui::probe::Item::Kind::Button, "Upload cropped Styles"));
  // The platform's Style has no owner controls: three own Styles, three Delete buttons.
  int deletes = 0;
  // The log holds the one frame drawn last, so each button is counted once.
  for (const auto& item : probe_log::items())
    deletes += item.kind == ui::probe::Item::Kind::Button && item.text == "Delete";
  EXPECT_EQ(deletes, 3);
}

}  // namespace
