// The Canon/Nikon settings panel's drop-downs, read from the camera's own reply.
#include "views/tethered_camera_controls.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ui_harness.h"

namespace {

using nlohmann::json;
using settings_ui::camera_kelvin_rows;
using settings_ui::camera_setting_rows;

// Two keys of the reply feed one drop-down: the setting's own name and that name with "Options"
// appended, here "iso" and "isoOptions". The result is empty unless the options are an array with
// at least one entry, so an option list sent as an object counts as no list.
TEST(TetheredCameraControls, SettingRowsFollowTheReply) {
  struct Case {
    const char* what;
    json reply;
    bool shown;
    // Text of the drop-down while it is closed: the label of the option equal to the current
    // value, or "Current value" when none is equal. It is not compared in the cases where `shown`
    // is false.
    const char* closed;
  } cases[] = {
      {"options missing", {{"iso", 100}}, false, ""},
      {"options empty", {{"iso", 100}, {"isoOptions", json::array()}}, false, ""},
      {"options not an array", {{"iso", 100}, {"isoOptions", {{"value", 100}}}}, false, ""},
      {"current value matches",
       {{"iso", 200}, {"isoOptions", {{{"value", 100}, {"label", "100"}}, {{"value", 200}, {"label", "200"}}}}},
       true,
       "200"},
      {"no match", {{"iso", 6400}, {"isoOptions", {{{"value", 100}, {"label", "100"}}}}}, true, "Current value"},
      {"value missing", {{"isoOptions", {{{"value", 100}, {"label", "100"}}}}}, true, "Current value"},
      {"null matches a null option",
       {{"iso", nullptr}, {"isoOptions", {{{"value", nullptr}, {"label", "Auto"}}}}},
       true,
       "Auto"},
      {"label a number", {{"iso", 100}, {"isoOptions", {{{"value", 100}, {"label", 100}}}}}, true, "Unknown"},
      {"value kinds differ",
       {{"iso", "100"}, {"isoOptions", {{{"value", 100}, {"label", "100"}}}}},
       true,
       "Current value"},
  };
  for (const Case& c : cases) {
    auto rows = camera_setting_rows(c.reply, "iso");
    // An assertion rather than an expectation, so the first wrong case ends the test; `what` tells
    // which reply it was.
    ASSERT_EQ(rows.has_value(), c.shown) << c.what;
    if (rows) {
      EXPECT_EQ(rows->closed, c.closed) << c.what;
    }
  }
  // Here the single rows are checked. Each pairs its text with whether it is the current one:
  // "1/60" has no label, so it reads "Unknown" and is not selected, while "1/125" equals the
  // current shutter value.
  auto rows = camera_setting_rows(
      json{{"shutter", "1/125"}, {"shutterOptions", {{{"value", "1/60"}}, {{"value", "1/125"}, {"label", "1/125"}}}}},
      "shutter");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->rows.size(), 2u);
  EXPECT_EQ(rows->rows[0], std::make_pair(std::string("Unknown"), false));
  EXPECT_EQ(rows->rows[1], std::make_pair(std::string("1/125"), true));
}

// Options with an unusable value are left out and the rest keep the reply's order. Of the five
// below, -100 is negative, 5200.5 has a fraction and "6500" is text, which leaves 5200 and 3200.
TEST(TetheredCameraControls, KelvinRowsTakeWholeNonNegativeValues) {
  const json reply = {{"kelvinOptions",
                       {{{"value", -100}, {"label", "cold"}},
                        {{"value", 5200.5}, {"label", "half"}},
                        {{"value", 5200}},
                        {{"value", 3200}, {"label", "Tungsten"}},
                        {{"value", "6500"}, {"label", "text"}}}}};
  auto rows = camera_kelvin_rows(reply);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  // A missing label does not drop the row: 5200 has none and is named "Kelvin".
  EXPECT_EQ((*rows)[0], std::make_pair(std::string("Kelvin"), std::uint64_t{5200}));
  EXPECT_EQ((*rows)[1], std::make_pair(std::string("Tungsten"), std::uint64_t{3200}));
  // With an empty or absent list the optional itself is empty, so callers test the optional and
  // not the size of a list.
  EXPECT_FALSE(camera_kelvin_rows(json{{"kelvinOptions", json::array()}}));
  EXPECT_FALSE(camera_kelvin_rows(json::object()));

  // Only the JSON boolean true turns Kelvin on. The number 1 and the text "true" are not
  // converted, and an absent key counts as no support.
  struct Case {
    json value;
    bool supported;
  } cases[] = {{true, true}, {"true", false}, {1, false}, {false, false}, {nullptr, false}};
  for (const Case& c : cases)
    EXPECT_EQ(settings_ui::camera_kelvin_supported(json{{"kelvinSupported", c.value}}), c.supported) << c.value;
  EXPECT_FALSE(settings_ui::camera_kelvin_supported(json::object()));
}

TEST(TetheredCameraControls, PanelDrawsOnlyWhatTheCameraOffers) {
  ui_test::Harness gui(ImVec2(900, 1400));
  // `draw` captures these locals by reference, so a change to `reply` or `enabled` between frames
  // reaches the panel on the next one, and `read` and `change` carry its answers back.
  std::optional<json> reply;
  unsigned kelvin = 5500;
  bool read = false;
  std::optional<camera::CameraSettingChange> change;
  bool enabled = true;
  auto draw = [&] {
    ui_test::in_window([&] { settings_ui::draw_tethered_camera_controls({enabled, reply}, kelvin, read, change); });
  };
  // Before a first reply the panel shows only the prompt and its read button, not the "Exposure"
  // section.
  gui.frame(draw);
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Label, "Read camera settings to load the controls this camera supports."));
  EXPECT_FALSE(ui_test::drawn(ui_test::Kind::Text, "Exposure"));
  ASSERT_TRUE(gui.click(ui_test::Kind::Button, "Read camera settings", draw));
  EXPECT_TRUE(read);

  // This reply has no battery entry, an empty white balance list and Kelvin support given as text,
  // so one frame covers the fallback pill, the absent drop-down and the absent Kelvin button.
  reply = json{{"mode", "M"},
               {"iso", 400},
               {"isoOptions", {{{"value", 400}, {"label", "ISO 400"}}}},
               {"whiteBalance", "auto"},
               {"whiteBalanceOptions", json::array()},
               {"kelvinSupported", "true"}};
  gui.frame(draw);
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Pill, "M"));
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Pill, "Battery Unavailable"));
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Text, "ISO: ISO 400"));
  EXPECT_FALSE(ui_test::drawn(ui_test::Kind::Text, "White balance: Current value")) << "no options, no drop-down";
  EXPECT_FALSE(ui_test::drawn(ui_test::Kind::Button, "Apply Kelvin")) << "\"true\" as text is not support";

  (*reply)["kelvinSupported"] = true;
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(gui.click(ui_test::Kind::Button, "Apply Kelvin", draw));
  ASSERT_TRUE(change);
  EXPECT_EQ(change->key, "kelvin");
  // Nobody edited the Kelvin field, so the request carries the 5500 that `kelvin` started with.
  EXPECT_EQ(change->value, 5500);

  enabled = false;
  gui.frame(draw);
  // Disabling greys the buttons but keeps them drawn: `find` still has to return an item for both.
  EXPECT_FALSE(ui_test::find(ui_test::Kind::Button, "Read camera settings")->enabled);
  EXPECT_FALSE(ui_test::find(ui_test::Kind::Button, "Apply Kelvin")->enabled);
}

}  // namespace
