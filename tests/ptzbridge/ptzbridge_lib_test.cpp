// The pieces of ptzbridge_lib where a table of cases catches more than a whole run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands.h"
#include "reply.h"
#include "test_support.h"
#include "usb_device_id.h"
#include "uvc/v4l2_sysfs.h"
#include "uvc/xu.h"

namespace {

namespace fs = std::filesystem;

TEST(PtzbridgeLib, JsonQuote) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\n\t\r", R"("\u000a\u0009\u000d")"},
      {std::string("\0\x1f", 2), R"("\u0000\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"\xc3\xa9\xff", "\"\xc3\xa9\xff\""},  // bytes from 0x80 up pass unchanged, valid or not
      {"/", R"("/")"},
  };
  for (const auto& c : cases) EXPECT_EQ(ptzbridge::json_quote(c.in), c.out) << c.out;
}

TEST(PtzbridgeLib, PercentageText) {
  struct Case {
    std::string text;
    std::optional<int> value;
  };
  const std::vector<Case> cases = {{"0", 0},     {"7", 7},    {"007", 7},      {"100", 100}, {"101", {}}, {"1000", {}},
                                   {"0100", {}}, {"", {}},    {"-5", {}},      {"+5", {}},   {"5a", {}},  {" 5", {}},
                                   {"5 ", {}},   {"999", {}}, {"\xd9\xa5", {}}};  // an Arabic-Indic digit
  for (const auto& c : cases) EXPECT_EQ(ptzbridge::parse_percentage(c.text), c.value) << c.text;
}

TEST(PtzbridgeLib, RangeMappingStaysOnTheStepGrid) {
  struct Case {
    int32_t min, max, step;
    int percent;
    int32_t target;
  };
  const std::vector<Case> cases = {
      {0, 10, 3, 0, 0},
      {0, 10, 3, 50, 6},   // 5 / 3 rounds to 2
      {0, 10, 3, 100, 9},  // 10 is off the grid
      {100, 500, 1, 33, 232},
      {0, 100, 1, 50, 50},
      {0, 3, 2, 50, 2},   // 0.75 rounds up to one step
      {0, 4, 8, 100, 0},  // no step fits: min
      {-100, 100, 10, 25, -50},
      {-100, 100, 10, 0, -100},
      {INT32_MIN, INT32_MAX, 1, 100, INT32_MAX},
      {INT32_MIN, INT32_MAX, 1, 0, INT32_MIN},
      {2800, 6500, 100, 50, 4700},  // 18.5 steps round away from zero
  };
  for (const auto& c : cases) {
    uvc::CameraControlInfo range{c.min, c.max, c.step, 0};
    EXPECT_EQ(ptzbridge::map_percentage(c.percent, range), c.target)
        << c.min << ".." << c.max << "/" << c.step << " at " << c.percent;
  }
}

TEST(PtzbridgeLib, RangeUsability) {
  using R = uvc::CameraControlInfo;
  EXPECT_TRUE(ptzbridge::zoom_range_usable(R{-5, 5, 1, 0}));
  EXPECT_FALSE(ptzbridge::zoom_range_usable(R{5, 5, 1, 0}));
  EXPECT_FALSE(ptzbridge::zoom_range_usable(R{0, 5, 0, 0}));
  EXPECT_FALSE(ptzbridge::zoom_range_usable(R{0, 5, -1, 0}));
  EXPECT_TRUE(ptzbridge::white_balance_range_usable(R{0, 65535, 1, 0}));
  EXPECT_FALSE(ptzbridge::white_balance_range_usable(R{0, 65536, 1, 0}));
  EXPECT_FALSE(ptzbridge::white_balance_range_usable(R{-1, 6500, 1, 0}));
  EXPECT_FALSE(ptzbridge::white_balance_range_usable(R{2800, 2800, 1, 0}));
}

TEST(PtzbridgeLib, CommandTable) {
  using Args = std::vector<std::string_view>;
  struct Case {
    std::string_view command;
    Args args;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"list", {}, true},
      {"list", {"a", "b", "c"}, true},
      {"zoom", {"id", "abc"}, true},  // the percentage is the command's own check
      {"zoom", {"id"}, false},
      {"white-balance", {"id", "auto", "x"}, false},
      {"ai-zoom", {"id", "1"}, true},
      {"mirror", {"id", "0"}, true},
      {"gestures", {"id", "01"}, false},
      {"auto-framing", {"id", " 1"}, false},
      {"auto-framing-live", {"id", "true"}, false},
      {"auto-framing-status", {"id"}, true},
      {"auto-framing-status", {"id", "1"}, false},
  };
  for (const auto& c : cases) {
    const auto* entry = ptzbridge::find_command(c.command);
    ASSERT_NE(entry, nullptr) << c.command;
    EXPECT_EQ(ptzbridge::arguments_fit(*entry, c.args), c.fits) << c.command;
  }
  for (std::string_view unknown : {"LIST", "list ", "", "Zoom", "auto_framing"})
    EXPECT_EQ(ptzbridge::find_command(unknown), nullptr) << unknown;
}

// ---- device ids shared with the webcam list ----

// The USB key the desktop derives from a camera id to pair a webcam with its PTZ camera.
std::string usb_key(std::string id) {
  for (char& c : id) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '#') c = '\\';
  }
  auto at = id.find("usb\\vid_");
  if (at == std::string::npos) return "";
  auto start = at + 4;
  auto end = id.find('\\', start);
  return "usb\\" + id.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(UsbDeviceId, FormatParseAndTheUsbKey) {
  usb_device_id::UsbIdentity a{0x2E1A, 0x4C01, 0, "1-2.3"};
  std::string id = usb_device_id::format(a);
  EXPECT_EQ(id, R"(\\?\usb#vid_2e1a&pid_4c01&mi_00#1-2.3#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)");
  EXPECT_EQ(usb_device_id::parse(id), a);
  EXPECT_EQ(usb_key(id), R"(usb\vid_2e1a&pid_4c01&mi_00)");

  // Upper-case forms parse too; instance bytes that would break the form are replaced.
  EXPECT_EQ(
      usb_device_id::parse(R"(\\?\USB#VID_2E1A&PID_4C01&MI_02#3-1#{E5323777-F976-4F5B-9B55-B94699C46E44}\GLOBAL)"),
      (usb_device_id::UsbIdentity{0x2e1a, 0x4c01, 2, "3-1"}));
  EXPECT_EQ(usb_device_id::format({1, 2, 3, "a#b\\c\n"}),
            R"(\\?\usb#vid_0001&pid_0002&mi_03#a_b_c_#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)");

  for (std::string bad :
       {"", "video0", R"(\\?\usb#vid_2e1a&pid_4c01&mi_00##{e5323777-f976-4f5b-9b55-b94699c46e44}\global)",
        R"(\\?\usb#vid_2e1g&pid_4c01&mi_00#1-2#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)",
        R"(\\?\usb#vid_2e1a&pid_4c01&mi_0#1-2#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)",
        R"(\\?\usb#vid_2e1a&pid_4c01&mi_00#1-2#3#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)",
        R"(\\?\usb#vid_2e1a&pid_4c01&mi_00#1-2)"})
    EXPECT_FALSE(usb_device_id::parse(bad).has_value()) << bad;
}

// A fake sysfs: one USB camera with a capture and a metadata node, a webcam of another maker,
// and a node that is not on USB.
class FakeSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    add_usb("1-2", "2e1a", "4c01", "01", {"video4", "video5"}, "Insta360 Link");
    add_usb("1-1.4", "046d", "0825", "00", {"video0"}, "Webcam C270");
    fs::create_directories(root() / "class" / "video4linux" / "video9");
    std::ofstream(root() / "class" / "video4linux" / "video9" / "name") << "virtual\n";
  }
  void add_usb(const std::string& port, const std::string& vendor, const std::string& product,
               const std::string& interface_number, const std::vector<std::string>& nodes, const std::string& name) {
    fs::path device = root() / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / port;
    fs::path interface = device / (port + ":1.0");
    fs::create_directories(interface);
    std::ofstream(device / "idVendor") << vendor << "\n";
    std::ofstream(device / "idProduct") << product << "\n";
    std::ofstream(device / "product") << name << "\n";
    std::ofstream(interface / "bInterfaceNumber") << interface_number << "\n";
    int index = 0;
    for (const auto& node : nodes) {
      fs::path dir = root() / "class" / "video4linux" / node;
      fs::create_directories(dir);
      fs::create_symlink(fs::relative(interface, dir), dir / "device");
      std::ofstream(dir / "name") << name << "\n";
      std::ofstream(dir / "index") << index++ << "\n";
    }
  }
  fs::path root() const { return dir_.path() / "sys"; }
  test_support::TempDir dir_;
};

TEST_F(FakeSysfs, IdentityOfAVideoNode) {
  EXPECT_EQ(usb_device_id::identity_for_video_node(root(), "video4"),
            (usb_device_id::UsbIdentity{0x2e1a, 0x4c01, 1, "1-2"}));
  EXPECT_EQ(usb_device_id::device_id_for_video_node(root(), "video0"),
            R"(\\?\usb#vid_046d&pid_0825&mi_00#1-1.4#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)");
  EXPECT_EQ(usb_device_id::usb_device_dir_for_video_node(root(), "video5"),
            fs::canonical(root() / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / "1-2"));
  for (std::string node : {"video9", "video7", "", "..", "../video4", "video4/device"})
    EXPECT_FALSE(usb_device_id::identity_for_video_node(root(), node).has_value()) << node;
}

TEST_F(FakeSysfs, EnumerationKeepsTheCaptureNodesOfTheVendor) {
  add_usb("2-1", "2e1a", "4c02", "00", {"video10", "video11"}, "Insta360 Link 2");
  uvc::v4l2::Roots roots{root(), dir_.path() / "dev"};
  auto nodes = uvc::v4l2::enumerate(roots);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].node, "video4");  // numeric order: 4 before 10
  EXPECT_EQ(nodes[0].name, "Insta360 Link");
  EXPECT_EQ(nodes[0].device_id, usb_device_id::format({0x2e1a, 0x4c01, 1, "1-2"}));
  EXPECT_EQ(nodes[1].node, "video10");
  EXPECT_EQ(nodes[1].usb_dir.filename(), "2-1");

  EXPECT_EQ(uvc::v4l2::enumerate(roots, 0x046d).size(), 1u);
  EXPECT_TRUE(uvc::v4l2::enumerate({dir_.path() / "nothing", dir_.path()}).empty());
}

// ---- the vendor extension unit in the descriptors ----

std::vector<uint8_t> interface_descriptor(uint8_t number, uint8_t cls, uint8_t subclass) {
  return {9, 0x04, number, 0, 0, cls, subclass, 0, 0};
}
std::vector<uint8_t> extension_unit(uint8_t id, uint8_t first_guid_byte) {
  std::vector<uint8_t> d = {26, 0x24, 0x06, id};
  for (int i = 0; i < 16; ++i) d.push_back(static_cast<uint8_t>(first_guid_byte + i));
  for (uint8_t b : {8, 1, 2, 2, 0xff, 0}) d.push_back(b);
  return d;
}

TEST(UvcExtensionUnit, FoundInTheControlInterfaceOnly) {
  std::vector<uint8_t> d = {18, 0x01, 0, 2, 0xef, 2, 1, 64, 0x1a, 0x2e, 0x01, 0x4c, 0, 1, 1, 2, 3, 1};  // device
  auto append = [&](const std::vector<uint8_t>& part) { d.insert(d.end(), part.begin(), part.end()); };
  append({9, 0x02, 0, 0, 2, 1, 0, 0x80, 250});                   // configuration
  append(interface_descriptor(0, 0x0e, 0x01));                   // video control
  append({13, 0x24, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 1, 1});  // VC header
  append(extension_unit(4, 0x10));
  append(extension_unit(9, 0x40));
  append(interface_descriptor(1, 0x0e, 0x02));  // video streaming: not where units live
  append(extension_unit(12, 0x70));

  auto units = uvc::xu::extension_units(d, 0);
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].unit_id, 4);
  EXPECT_EQ(units[0].guid[0], 0x10);
  EXPECT_EQ(units[0].guid[15], 0x1f);
  EXPECT_EQ(units[1].unit_id, 9);
  EXPECT_TRUE(uvc::xu::extension_units(d, 1).empty());

  // A descriptor running past the end stops the walk instead of reading beyond it.
  std::vector<uint8_t> truncated(d.begin(), d.begin() + 18 + 9 + 9 + 13 + 10);
  EXPECT_TRUE(uvc::xu::extension_units(truncated, 0).empty());
  std::vector<uint8_t> zero_length = {0, 0x24, 0x06};
  EXPECT_TRUE(uvc::xu::extension_units(zero_length, 0).empty());

  uvc::xu::Layout layout;
  layout.guid = units[1].guid;
  std::vector<uvc::xu::Layout> layouts{layout};
  auto match = uvc::xu::find_layout(units, layouts);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->unit_id, 9);
  EXPECT_FALSE(uvc::xu::find_layout(units, uvc::xu::known_layouts()).has_value());
}

TEST(UvcExtensionUnit, FieldBytes) {
  std::vector<uint8_t> value = {1, 2, 3};
  uvc::xu::Field field{5, 2, 1, 0};
  EXPECT_EQ(uvc::xu::read_byte(value, field), 3);
  EXPECT_EQ(uvc::xu::with_byte(value, field, 9), (std::vector<uint8_t>{1, 2, 9}));
  field.offset = 3;
  EXPECT_FALSE(uvc::xu::read_byte(value, field).has_value());
  EXPECT_FALSE(uvc::xu::with_byte(value, field, 9).has_value());
}

}  // namespace
