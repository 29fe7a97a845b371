/*
 * Checks how UsbDev::from_info turns a hid_device_info enumeration record into a device record,
 * and how OpenDev copies share a handle. The record copies every id field, takes the label, mode,
 * dongle flag and method text as given, and starts with dev_id 0 and every version empty. The path
 * is kept twice: as text with non-UTF-8 bytes replaced by U+FFFD, and as the untouched
 * NUL-terminated bytes used for opening. Copies of an OpenDev point to one DevHandleCell, so the
 * emulated device is closed once, when the last copy lets go.
 */
#include "device_manage/records.h"
#include "hid_emu/hid_emu.h"

#include <gtest/gtest.h>

namespace {

using device_manage::UsbDev;
using upgrade::method::UpgradeMethod;

// Fills only the fields from_info is checked on and leaves the rest zeroed; the path pointer is
// borrowed, so the caller's buffer must outlive the record.
hid_device_info enumeration_record(char* path) {
  hid_device_info info{};
  info.path = path;
  info.vendor_id = 0x3151;
  info.product_id = 0x4026;
  info.usage = 0x0002;
  info.usage_page = 0xFF00;
  info.interface_number = 3;
  return info;
}

TEST(UsbDev, BuiltFromTheEnumerationRecord) {
  char path[] = "/dev/hidraw7";
  const auto info = enumeration_record(path);
  const UsbDev d = UsbDev::from_info(info, device_manage::kModeBoot, "label", device_manage::kDongleTrue, "MOUSE8K");
  EXPECT_EQ(d.path, "/dev/hidraw7");
  EXPECT_EQ(std::string(d.c_path.data()), "/dev/hidraw7");
  // sizeof counts the terminator, so "/dev/hidraw7" gives 12 bytes plus 1: c_path holds the raw
  // bytes and exactly one trailing NUL.
  ASSERT_EQ(d.c_path.size(), sizeof(path));
  EXPECT_EQ(d.c_path.back(), '\0');
  EXPECT_EQ(d.info, "label");
  EXPECT_EQ(d.vid, 0x3151);
  EXPECT_EQ(d.pid, 0x4026);
  EXPECT_EQ(d.usage, 0x0002);
  EXPECT_EQ(d.usage_page, 0xFF00);
  EXPECT_EQ(d.interface_number, 3);
  EXPECT_EQ(d.mode, device_manage::kModeBoot);
  EXPECT_EQ(d.dongle_common, device_manage::kDongleTrue);
  EXPECT_EQ(d.method, UpgradeMethod::MOUSE8K);
  EXPECT_EQ(d.dev_id, 0u);
  for (const auto& v : d.versions) EXPECT_FALSE(v.has_value());
}

TEST(UsbDev, MethodTextIsExact) {
  char path[] = "p";
  const auto info = enumeration_record(path);
  // The match is exact: empty text, lower case and a trailing space all fall back to Unknow, and
  // so does the text "Unknow" itself.
  for (const char* text : {"", "mouse8k", "MOUSE8K ", "Unknow"})
    EXPECT_EQ(UsbDev::from_info(info, 1, "", 2, text).method, UpgradeMethod::Unknow) << text;
  EXPECT_EQ(UsbDev::from_info(info, 1, "", 2, "PAN108").method, UpgradeMethod::PAN108);
}

TEST(UsbDev, PathBytesThatAreNotUtf8) {
  char path[] = "dev\xFFx";
  const auto info = enumeration_record(path);
  const UsbDev d = UsbDev::from_info(info, 0, "", 2, "");
  // 0xFF is not valid UTF-8, so that single byte becomes the three bytes EF BF BD while "dev" and
  // "x" pass through.
  EXPECT_EQ(d.path, "dev\xEF\xBF\xBDx");  // U+FFFD
  // The bytes for opening stay as the enumeration gave them.
  EXPECT_EQ(std::string(d.c_path.data()), "dev\xFFx");
}

TEST(OpenDev, CopiesShareOneHandle) {
  hid_emu::reset();
  auto dev = std::make_shared<hid_emu::VirtualDevice>([] {
    hid_emu::DeviceInfo info;
    info.path = "records/share";
    return info;
  }());
  hid_emu::plug(dev);
  device_manage::OpenDev a;
  a.handle = std::make_shared<device_manage::DevHandleCell>(hid_open_path("records/share"));
  a.dev.path = "records/share";
  {
    device_manage::OpenDev b = a;
    b.dev.path = "changed";
    EXPECT_EQ(a.dev.path, "records/share");
    // The copy gets its own path but the same handle cell, so b's end of scope must not close the
    // device.
    EXPECT_EQ(b.handle.get(), a.handle.get());
  }
  EXPECT_EQ(dev->closes(), 0);
  // Dropping the last owner closes the handle: one open and one close in total.
  a = {};
  EXPECT_EQ(dev->opens(), 1);
  EXPECT_EQ(dev->closes(), 1);
  hid_emu::reset();
}

}  // namespace
