// V4L2 device naming against a sysfs tree of our own, and the stream format choice.
#include <gtest/gtest.h>

#include <fstream>

#include "camera/camera.h"
#include "camera/camera_helper.h"
#include "platform/v4l2.h"

namespace fs = std::filesystem;
using platform::v4l2::Fourcc;

// The vendor and product files sit in the device folder and the interface number one level below
// it, so `node_id` has to collect the name from two levels of the tree.
TEST(V4l2, UsbNodesAreNamedByVendorProductAndInterface) {
  // A random folder name keeps parallel runs from sharing a tree.
  fs::path sysfs = fs::temp_directory_path() / ("sysfs-" + camera::random_uuid());
  fs::path usb_dev = sysfs / "devices" / "pci0000:00" / "usb1" / "1-2.3";
  fs::path iface = usb_dev / "1-2.3:1.0";
  fs::create_directories(iface);
  std::ofstream(usb_dev / "idVendor") << "2e1a\n";
  std::ofstream(usb_dev / "idProduct") << "4c01\n";
  std::ofstream(iface / "bInterfaceNumber") << "00\n";
  fs::create_directories(sysfs / "class" / "video4linux" / "video0");
  // The `device` link leads to the interface folder, whose parent holds the vendor and product
  // files.
  fs::create_directory_symlink(iface, sysfs / "class" / "video4linux" / "video0" / "device");
  fs::create_directories(sysfs / "class" / "video4linux" / "video7");
  // This device has no USB files, so its id falls back to the plain node path, which yields no USB
  // key.
  fs::create_directories(sysfs / "devices" / "platform" / "vivid");
  fs::create_directory_symlink(sysfs / "devices" / "platform" / "vivid",
                               sysfs / "class" / "video4linux" / "video7" / "device");

  auto id = platform::v4l2::node_id(sysfs, "/dev/video0");
  EXPECT_EQ(camera::usb_device_key(id), "usb\\vid_2e1a&pid_4c01&mi_00");
  EXPECT_NE(id.find("1-2.3"), std::string::npos);  // two cameras of one model differ by port
  EXPECT_EQ(platform::v4l2::node_id(sysfs, "/dev/video7"), "/dev/video7");
  EXPECT_FALSE(camera::usb_device_key("/dev/video7").has_value());
  fs::remove_all(sysfs);
}

// The first case lists YUYV ahead of MJPEG, so the choice follows preference, not list order. An
// empty list gives `Other`.
TEST(V4l2, MotionJpegIsPreferredOverYuyv) {
  EXPECT_EQ(platform::v4l2::choose_format({Fourcc::Yuyv, Fourcc::Mjpeg}), Fourcc::Mjpeg);
  EXPECT_EQ(platform::v4l2::choose_format({Fourcc::Yuyv}), Fourcc::Yuyv);
  EXPECT_EQ(platform::v4l2::choose_format({Fourcc::Other}), Fourcc::Other);
  EXPECT_EQ(platform::v4l2::choose_format({}), Fourcc::Other);
}

TEST(V4l2, ListingWithoutDevicesIsEmpty) {
  fs::path dev = fs::temp_directory_path() / ("dev-" + camera::random_uuid());
  fs::create_directories(dev);
  // A regular file with a camera-like name has to be left out of the listing without failing it.
  std::ofstream(dev / "video0") << "not a device";
  EXPECT_TRUE(platform::v4l2::list_nodes(dev, dev).empty());
  fs::remove_all(dev);
}
