// The camera helper protocol against the fake helper: request lines byte for byte, replies, the
// success rule, deadlines, line limits, returned files, and that no helper process outlives a call.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>

#include "camera/camera.h"
#include "camera/camera_helper.h"
#include "camera_test_support.h"

using camera::CameraHelperKind;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Every call makes a new directory with a random name, so the cases of one loop do not see each
// other's files. The caller removes it when done.
fs::path scratch_root() {
  auto tmp = camera::camera_temp_dir();
  EXPECT_TRUE(tmp.has_value());
  auto root = *tmp / ("test-root-" + camera::random_uuid());
  fs::create_directories(root);
  return root;
}

}  // namespace

// Follows one listing from end to end. The entries passed in come first, then the Canon helper's,
// then the Nikon helper's, and each helper is asked by its own short-lived process that gets a
// status line followed by a shutdown line.
TEST(CameraHelper, StatusListsBothHelpersAndEndsThem) {
  camera_test::FakeHelpers fake;
  // The second body has no name at all and is listed under the maker's name, as "Canon (Canon
  // USB)".
  fake.script({{"cameras", json::array({{{"id", "body-1"}, {"name", "Studio Body"}}, {{"id", "body-2"}}})}});
  // An empty name is not the same as an absent one: it is kept, so the label is just the suffix
  // with its leading space, " (Nikon USB)". The id holds a colon of its own and is still kept
  // whole behind the prefix, as "nikon:z:1".
  fake.script({{"cameras", json::array({{{"id", "z:1"}, {"name", ""}}})}}, CameraHelperKind::Nikon);
  auto list = camera::list_cameras_from({{"\\\\?\\usb#vid_1234&pid_0001&mi_00#1-1#{x}\\global", "Webcam"}});
  ASSERT_EQ(list.cameras.size(), 4u);
  EXPECT_EQ(list.cameras[0].name, "Webcam");
  EXPECT_EQ(list.cameras[1], (camera::CameraEntry{"canon:body-1", "Studio Body (Canon USB)"}));
  EXPECT_EQ(list.cameras[2], (camera::CameraEntry{"canon:body-2", "Canon (Canon USB)"}));
  EXPECT_EQ(list.cameras[3], (camera::CameraEntry{"nikon:z:1", " (Nikon USB)"}));
  EXPECT_FALSE(list.warning.has_value());

  auto log = fake.log();
  // The log opens with the line of the helper's start, which names its media root, and the request
  // lines follow in the order they were written. The size is asserted because the next checks
  // index the first three lines.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[1], "{\"command\":\"status\"}");
  EXPECT_EQ(log[2], "{\"command\":\"shutdown\"}");
  EXPECT_NE(log[0].find("root=" + (camera::camera_temp_dir().value() / "Brivantis" / "canon-status").string()),
            std::string::npos);
  // Each maker has its own status directory, so the two helpers do not share a media root.
  EXPECT_NE(fake.log(CameraHelperKind::Nikon)[0].find("nikon-status"), std::string::npos);
  EXPECT_FALSE(fake.any_alive());
  EXPECT_FALSE(fake.any_alive(CameraHelperKind::Nikon));
}

// Each camera is labelled by how it is reached, as its helper says: a PTP/IP body on the network
// beside one on USB; a helper that does not say (an older one) lists USB cameras only.
TEST(CameraHelper, CamerasAreLabelledByHowTheyAreReached) {
  camera_test::FakeHelpers fake;
  // The text "network" gives the network label. The text "usb", a missing key, the unknown text
  // "bluetooth" and the value true, which is not text, all end as USB, and none of them drops the
  // camera or raises a warning.
  fake.script({{"cameras", json::array({{{"id", "SIM0001"}, {"name", "EOS R6"}, {"connection", "network"}},
                                        {{"id", "usb:001,004"}, {"name", "EOS 5D"}, {"connection", "usb"}},
                                        {{"id", "old-1"}, {"name", "EOS 80D"}},
                                        {{"id", "odd-1"}, {"connection", "bluetooth"}},
                                        {{"id", "odd-2"}, {"connection", true}}})}});
  fake.script({{"cameras", json::array({{{"id", "z:1"}, {"name", "Z 6"}, {"connection", "network"}}})}},
              CameraHelperKind::Nikon);
  auto list = camera::list_cameras_from({});
  const std::vector<camera::CameraEntry> expected = {
      {"canon:SIM0001", "EOS R6 (Canon network)"}, {"canon:usb:001,004", "EOS 5D (Canon USB)"},
      {"canon:old-1", "EOS 80D (Canon USB)"},      {"canon:odd-1", "Canon (Canon USB)"},
      {"canon:odd-2", "Canon (Canon USB)"},        {"nikon:z:1", "Z 6 (Nikon network)"},
  };
  EXPECT_EQ(list.cameras, expected);
  EXPECT_FALSE(list.warning.has_value());
}

// A camera a helper sees but this user may not open stays in the list, and the listing says why.
TEST(CameraHelper, CamerasRefusedForPermissionAreListedWithANotice) {
  camera_test::FakeHelpers fake;
  // The reason "permission" gives a notice. The other reason here leaves a plain entry, equal to
  // one built without a notice.
  fake.script({{"cameras", json::array({{{"id", "usb:001,004"}, {"name", "Studio Body"}, {"cannotOpen", "permission"}},
                                        {{"id", "body-2"}, {"cannotOpen", "unknown reason"}}})}});
  fake.script({{"cameras", json::array({{{"id", "usb:002,009"}, {"name", ""}, {"cannotOpen", "permission"}}})}},
              CameraHelperKind::Nikon);
  auto list = camera::list_cameras_from({});
  const std::string why =
      " cannot be opened: this user may not use its USB device (add the user to the plugdev group, or log in at the "
      "seat)";
  ASSERT_EQ(list.cameras.size(), 3u);
  EXPECT_EQ(list.cameras[0],
            (camera::CameraEntry{"canon:usb:001,004", "Studio Body (Canon USB)", "Studio Body" + why}));
  EXPECT_EQ(list.cameras[1], (camera::CameraEntry{"canon:body-2", "Canon (Canon USB)"}));
  // In the notice an empty name gives way to the maker's name, unlike in the label of the status
  // test, where it stays empty.
  EXPECT_EQ(list.cameras[2].notice, "Nikon" + why);
  // The warning joins the notices of both helpers in listing order, with a middle dot between
  // them.
  EXPECT_EQ(list.warning.value_or(""), "Studio Body" + why + " \u00b7 Nikon" + why);
}

// A helper that is not installed is a normal state and stays silent, while one that runs and fails
// must be named in the warning. In both cases the listing itself still returns.
TEST(CameraHelper, MissingHelpersListNothingAndFailingOnesWarn) {
  camera_test::FakeHelpers fake;
  fake.remove(CameraHelperKind::Canon);
  fake.remove(CameraHelperKind::Nikon);
  auto none = camera::list_cameras_from({{"cam", "Webcam"}});
  EXPECT_EQ(none.cameras.size(), 1u);
  EXPECT_FALSE(none.warning.has_value());

  camera_test::FakeHelpers failing;
  failing.script({{"steps", {{"status", json::array({{{"ok", false}, {"error", "EDSDK busy"}}})}}}});
  // The reply is a success by its "ok" but holds an object where the list of cameras belongs. The
  // shape is therefore checked after the success rule, and a wrong one is reported like a failure
  // instead of being read as no cameras.
  failing.script({{"steps", {{"status", json::array({{{"raw", "{\"ok\":true,\"cameras\":{}}"}}})}}}},
                 CameraHelperKind::Nikon);
  auto warned = camera::list_cameras_from({});
  EXPECT_TRUE(warned.cameras.empty());
  EXPECT_EQ(warned.warning.value_or(""),
            "Canon USB unavailable: EDSDK busy \u00b7 Nikon USB unavailable: Invalid Canon device list");
}

TEST(CameraHelper, HelperItemsAreCheckedBeforeListing) {
  // The limit counts the prefix too: "canon:" is 6 bytes and 6 + 1018 = 1024, so one more letter
  // is refused.
  std::string at_limit(1018, 'a');
  // Besides the length, an id must be non-empty text without control characters. U+0085 lies
  // outside ASCII but is a control character and is refused, while U+00E9 is a letter and is kept.
  // The last item is a bare string instead of an object.
  struct Case {
    json item;
    bool kept;
  } cases[] = {
      {{{"id", at_limit}}, true}, {{{"id", at_limit + "a"}}, false}, {{{"id", ""}}, false},      {{{"id", 7}}, false},
      {{{"id", "a\tb"}}, false},  {{{"id", "a\u0085b"}}, false},     {{{"id", "\u00e9"}}, true}, {json("id"), false},
  };
  for (const auto& c : cases) {
    auto e = camera::helper_camera_entry(CameraHelperKind::Canon, c.item);
    EXPECT_EQ(e.has_value(), c.kept) << c.item.dump();
  }
  EXPECT_EQ(camera::helper_camera_entry(CameraHelperKind::Canon, {{"id", at_limit}})->id.size(), 1024u);
}

// Every fault of the script against one one-shot command: the error text, whether the shutdown
// line was written, and that the helper is gone afterwards.
TEST(CameraHelper, OneShotFaultsGiveTheirTextsAndLeaveNoProcess) {
  // In every row the shutdown line goes with success: a helper that failed, stayed silent or broke
  // the line rules is ended without being asked.
  struct Case {
    const char* name;
    json script;
    std::string error;  // empty: success
    bool shutdown_sent;
  };
  const std::string long_ok(131071, 'x');
  // Success needs the JSON value true, so the number 1 fails, and an error that is not text falls
  // back to the general message. A complete JSON object without its newline is not yet a reply.
  // The length limit is tried from both sides: 131071 passes and 131072, which is 128 × 1024,
  // fails.
  Case cases[] = {
      {"ok", json::object(), "", true},
      {"failed with text",
       {{"steps", {{"status", json::array({{{"ok", false}, {"error", "Card full"}}})}}}},
       "Card full",
       false},
      {"failed without text", {{"steps", {{"status", json::array({{{"ok", false}}})}}}}, "Canon request failed", false},
      {"ok is 1", {{"steps", {{"status", json::array({{{"raw", "{\"ok\":1}"}}})}}}}, "Canon request failed", false},
      {"error not text",
       {{"steps", {{"status", json::array({{{"raw", "{\"ok\":false,\"error\":5}"}}})}}}},
       "Canon request failed",
       false},
      {"silent exit",
       {{"steps", {{"status", json::array({{{"silent_exit", true}}})}}}},
       "Canon helper did not respond",
       false},
      {"no reply in time",
       {{"steps", {{"status", json::array({{{"hang", true}}})}}}},
       "Canon helper did not respond",
       false},
      {"unterminated line",
       {{"steps", {{"status", json::array({{{"raw", "{\"ok\":true}"}, {"no_newline", true}}})}}}},
       "Canon helper did not respond",
       false},
      {"longest line", {{"steps", {{"status", json::array({{{"long_line", 131071}}})}}}}, "", true},
      {"line too long",
       {{"steps", {{"status", json::array({{{"long_line", 131072}}})}}}},
       "Canon helper did not respond",
       false},
      {"slow but in time", {{"steps", {{"status", json::array({{{"delay_ms", 100}}})}}}}, "", true},
      {"too slow",
       {{"steps", {{"status", json::array({{{"delay_ms", 6000}}})}}}},
       "Canon helper did not respond",
       false},
      {"ok but never exits", {{"never_exit", true}}, "", true},
      {"ok but ignores shutdown", {{"ignore_shutdown", true}}, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    camera_test::FakeHelpers fake;
    // Set before the command runs, because the call below reads its deadline back from the
    // configuration. With 1500 ms the 100 ms delay fits, the 6000 ms delay does not, and the
    // hanging row costs a second and a half.
    fake.configure([](camera::HelperConfig& cfg) { cfg.status_timeout = std::chrono::milliseconds(1500); });
    fake.script(c.script);
    auto root = scratch_root();
    auto reply = camera::run_helper_command({{"command", "status"}}, root, camera::helper_config().status_timeout,
                                            CameraHelperKind::Canon);
    if (c.error.empty()) {
      ASSERT_TRUE(reply.has_value()) << reply.error().text;
      // The caller gets the whole reply object, "ok" included, not just its payload.
      EXPECT_EQ((*reply)["ok"], true);
    } else {
      ASSERT_FALSE(reply.has_value());
      EXPECT_EQ(reply.error().text, c.error);
    }
    auto log = fake.log();
    bool shutdown = std::find(log.begin(), log.end(), "{\"command\":\"shutdown\"}") != log.end();
    EXPECT_EQ(shutdown, c.shutdown_sent);
    // This matters most for the rows that never exit or ignore the shutdown line: their reply was
    // good, yet the call has to end the process itself before it returns.
    EXPECT_FALSE(fake.any_alive());
    fs::remove_all(root);
  }
}

// The table above cannot tell an early end from a timeout, since both give the same text. Here the
// deadline is 60 s and the call must be back within 30 s, so it has to notice that the helper's
// output closed.
TEST(CameraHelper, SilentExitFailsWithoutWaitingForTheDeadline) {
  camera_test::FakeHelpers fake;
  fake.script({{"steps", {{"status", json::array({{{"silent_exit", true}}})}}}});
  auto root = scratch_root();
  auto t0 = std::chrono::steady_clock::now();
  auto reply =
      camera::run_helper_command({{"command", "status"}}, root, std::chrono::seconds(60), CameraHelperKind::Canon);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().text, "Canon helper did not respond");
  fs::remove_all(root);
}

TEST(CameraHelper, NonJsonReplyFailsWithTheParserMessage) {
  camera_test::FakeHelpers fake;
  fake.script({{"steps", {{"status", json::array({{{"raw", "Hello from the helper"}}})}}}}, CameraHelperKind::Nikon);
  auto root = scratch_root();
  auto reply =
      camera::run_helper_command({{"command", "status"}}, root, std::chrono::seconds(5), CameraHelperKind::Nikon);
  ASSERT_FALSE(reply.has_value());
  // Only a part of the text is compared, because the JSON library adds the position and details of
  // the fault to its message.
  EXPECT_NE(reply.error().text.find("parse error"), std::string::npos) << reply.error().text;
  EXPECT_FALSE(fake.any_alive(CameraHelperKind::Nikon));
  // The Nikon helper got its own media-root variable.
  EXPECT_NE(fake.log(CameraHelperKind::Nikon)[0].find("zbridge root=" + root.string()), std::string::npos);
  fs::remove_all(root);
}

// The helper reads one request per line, so a newline inside a value has to be escaped and the
// only raw one ends the request. Letters outside ASCII go out as plain UTF-8. The keys are sorted
// whatever order the request was built in.
TEST(CameraHelper, RequestLinesAreCompactWithSortedKeys) {
  json request = {
      {"command", "studio-capture"}, {"camera", "a\"b\\c\u00e9\n"}, {"captureFormat", "jpeg"}, {"autoFocus", true}};
  EXPECT_EQ(camera::request_line(request).value(),
            "{\"autoFocus\":true,\"camera\":\"a\\\"b\\\\c\u00e9\\n\",\"captureFormat\":\"jpeg\",\"command\":\"studio-"
            "capture\"}\n");
  // The object takes 22 bytes and the closing newline makes 23.
  EXPECT_EQ(camera::request_line({{"command", "shutdown"}}).value().size(), 23u);
}

TEST(CameraHelper, ReturnedFilesMustLieDirectlyInTheMediaRoot) {
  // The root is resolved first because accepted files are compared with a path built from it, and
  // a symbolic link in the temporary directory's own path would make the two differ.
  auto root = fs::canonical(scratch_root());
  // A sibling of the root, so a check that merely looked for the shared parent directory would let
  // its file through.
  auto outside_dir = root.parent_path() / ("outside-" + camera::random_uuid());
  fs::create_directories(root / "sub");
  fs::create_directories(outside_dir);
  std::ofstream(root / "frame.jpg") << "x";
  std::ofstream(root / "sub" / "frame.jpg") << "x";
  std::ofstream(outside_dir / "frame.jpg") << "x";
  // The link itself lies in the root but its target does not. It must be refused, so a path counts
  // by where it leads.
  fs::create_symlink(outside_dir / "frame.jpg", root / "link.jpg");
  // The path with ".." leads back into the root and is accepted. A file one level deeper is
  // refused although it is below the root, and so is the directory "sub", which lies directly in
  // it but is no file. A value that is not text counts as a missing one.
  struct Case {
    json reply;
    std::string error;
  } cases[] = {
      {{{"path", (root / "frame.jpg").string()}}, ""},
      {{{"path", (root / "sub" / ".." / "frame.jpg").string()}}, ""},
      {{{"path", (root / "sub" / "frame.jpg").string()}}, "Invalid file from camera helper"},
      {{{"path", (outside_dir / "frame.jpg").string()}}, "Invalid file from camera helper"},
      {{{"path", (root / "link.jpg").string()}}, "Invalid file from camera helper"},
      {{{"path", (root / "sub").string()}}, "Invalid file from camera helper"},
      {{{"path", 42}}, "Camera helper did not return path"},
      {json::object(), "Camera helper did not return path"},
  };
  for (const auto& c : cases) {
    auto file = camera::check_helper_file(c.reply, "path", root);
    if (c.error.empty()) {
      ASSERT_TRUE(file.has_value()) << c.reply.dump() << file.error().text;
      // Both accepted spellings give the same resolved path, without the detour through "sub".
      EXPECT_EQ(*file, root / "frame.jpg");
    } else {
      ASSERT_FALSE(file.has_value()) << c.reply.dump();
      EXPECT_EQ(file.error().text, c.error);
    }
  }
  // A file that does not exist is an error as well, but its wording is left open and only has to
  // be non-empty.
  auto missing = camera::check_helper_file({{"path", (root / "none.jpg").string()}}, "path", root);
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().text.empty());
  fs::remove_all(root);
  fs::remove_all(outside_dir);
}

TEST(CameraHelper, RunningHelperRequestsTimeOutOrSeeTheEnd) {
  camera_test::FakeHelpers fake;
  // The first request also waits for the helper to start, which takes a sanitized program well over
  // a second on a loaded machine; only the hanging request should ever reach the deadline.
  fake.configure([](camera::HelperConfig& c) { c.request_timeout = std::chrono::seconds(3); });
  fake.script(
      {{"steps", {{"live-frame", json::array({{{"hang", true}}})}, {"live-start", json::array({{{"ok", false}}})}}}});
  auto root = scratch_root();
  auto process = camera::spawn_camera_helper(root, CameraHelperKind::Canon);
  ASSERT_TRUE(process.has_value());
  // The reader takes over the helper's output, so from here on requests are written through the
  // process and their replies arrive through `lines`.
  auto lines = camera::start_line_reader(*process->take_stdout());
  // A refusal without a text of its own gets the preview message here, not the "Canon request
  // failed" of one-shot commands.
  auto failed = camera::helper_request(*process, lines, {{"camera", "x"}, {"command", "live-start"}});
  EXPECT_EQ(failed.error().text, "Canon preview failed");
  auto timed_out = camera::helper_request(*process, lines, {{"command", "live-frame"}});
  EXPECT_EQ(timed_out.error().text, "timed out waiting on channel");
  // The helper still hangs on the last request. It has to be gone before the next one, which would
  // otherwise run into the deadline again instead of meeting a closed helper.
  process->kill_and_wait();
  auto closed = camera::helper_request(*process, lines, {{"command", "live-frame"}});
  ASSERT_FALSE(closed.has_value());
  fs::remove_all(root);
}

TEST(CameraHelper, LineReaderStopsAtBadLines) {
  // Lines through a real pipe: the helper prints them from its script.
  struct Case {
    // What the helper answers to successive live-frame requests. The first row has a single step
    // for three requests, so the last step serves again once the list is used up.
    json steps;
    // A bad line ends the reader for good: in the second and third rows the valid reply after it
    // is not delivered, which leaves a count of 1.
    int delivered;  // replies the reader forwards before it stops
  } cases[] = {
      {json::array({{{"raw", "{\"ok\":true}"}}}), 3},
      // {"ok":"<FF>"} is not UTF-8.
      {json::array({{{"raw", "{\"ok\":true}"}}, {{"raw_hex", "7b226f6b223a22ff227d"}}, {{"raw", "{\"ok\":true}"}}}), 1},
      {json::array({{{"long_line", 131071}}, {{"long_line", 131072}}, {{"raw", "{\"ok\":true}"}}}), 1},
  };
  for (const auto& c : cases) {
    camera_test::FakeHelpers fake;
    fake.configure([](camera::HelperConfig& cfg) { cfg.request_timeout = std::chrono::milliseconds(1500); });
    fake.script({{"steps", {{"live-frame", c.steps}}}});
    auto root = scratch_root();
    auto process = camera::spawn_camera_helper(root, CameraHelperKind::Canon);
    ASSERT_TRUE(process.has_value());
    auto lines = camera::start_line_reader(*process->take_stdout());
    int ok = 0;
    for (int i = 0; i < 3; ++i) {
      auto r = camera::helper_request(*process, lines, {{"command", "live-frame"}});
      if (!r) {
        // The text tells a stopped reader from a slow helper. A reader that merely skipped the bad
        // line would leave this request waiting until its deadline, with the timeout message
        // instead.
        EXPECT_EQ(r.error().text, "channel is empty and sending half is closed");
        break;
      }
      ++ok;
    }
    EXPECT_EQ(ok, c.delivered) << c.steps.dump().substr(0, 80);
    // A helper started this way keeps running between requests, so each case ends its own before
    // the media root is removed.
    process->kill_and_wait();
    fs::remove_all(root);
  }
}
