// Choosing the methods for a device: per firmware part, for a set of parts,
// and by default. The boot list is the one of the access tests' support list
// (3151:4030 BK100, 3151:4025 MOUSE8K, 3151:4040 MOUSE8KRF).

#include "upgrade/method/choice.h"

#include <gtest/gtest.h>

namespace {

using device_manage::UsbDev;
using upgrade::method::FirmwareCategory;
using upgrade::method::UpgradeMethod;
using M = UpgradeMethod;

// Builds a record with only method, mode, vid and pid set. The default ids 3151:4026 are not on
// the boot list named above, so a boot-mode case that keeps them is off the list.
UsbDev device(UpgradeMethod method, std::uint8_t mode = device_manage::kModeNormal, std::uint16_t vid = 0x3151,
              std::uint16_t pid = 0x4026) {
  UsbDev d;
  d.method = method;
  d.mode = mode;
  d.vid = vid;
  d.pid = pid;
  return d;
}

// Rows: the device's method; columns: the part values 0..7
// (USB, RF, NORDIC, MLED, OLED, TOUCHSCREEN, FLASH, no part).
struct ChoiceRow {
  UpgradeMethod method;
  UpgradeMethod by_part[8];
};

// Read across a row: part 0 gives the device's own method. Part 1 gives the receiver variant where
// the method has one and Unknow otherwise. Parts 2 to 6 give a fixed method for any known device,
// and part 7 gives Unknow. An Unknow device gets Unknow for every part.
const ChoiceRow kChoiceTable[] = {
    {M::KPX, {M::KPX, M::Unknow, M::NORDICKEYBOARD, M::MLED, M::OLED, M::TOUCHSCREEN, M::FLASH, M::Unknow}},
    {M::MOUSE8K,
     {M::MOUSE8K, M::MOUSE8KRF, M::NORDICKEYBOARD, M::MLED, M::OLED, M::TOUCHSCREEN, M::FLASH, M::Unknow}},
    {M::MOUSE8KRF,
     {M::MOUSE8KRF, M::Unknow, M::NORDICKEYBOARD, M::MLED, M::OLED, M::TOUCHSCREEN, M::FLASH, M::Unknow}},
    {M::DANGLE4K,
     {M::DANGLE4K, M::DANGLE4KRF, M::NORDICKEYBOARD, M::MLED, M::OLED, M::TOUCHSCREEN, M::FLASH, M::Unknow}},
    {M::KEYBOARD8K,
     {M::KEYBOARD8K, M::KEYBOARD8KRF, M::NORDICKEYBOARD, M::MLED, M::OLED, M::TOUCHSCREEN, M::FLASH, M::Unknow}},
    {M::DANGLE1K,
     {M::DANGLE1K, M::Unknow, M::NORDICKEYBOARD, M::MLED, M::OLED, M::TOUCHSCREEN, M::FLASH, M::Unknow}},
    {M::OLED, {M::OLED, M::Unknow, M::NORDICKEYBOARD, M::MLED, M::OLED, M::TOUCHSCREEN, M::FLASH, M::Unknow}},
    {M::Unknow, {M::Unknow, M::Unknow, M::Unknow, M::Unknow, M::Unknow, M::Unknow, M::Unknow, M::Unknow}},
};

TEST(ChooseMethod, ByPartAndDeviceMethod) {
  for (const auto& row : kChoiceTable) {
    // Walks every value 0..7 for every row, 64 lookups in all; a failure message names the row's
    // method and the part.
    for (FirmwareCategory part = 0; part < 8; ++part) {
      EXPECT_EQ(upgrade::method::choose_method(part, device(row.method)), row.by_part[part])
          << upgrade::method::method_name(row.method) << " part " << int(part);
    }
  }
  // Any byte beyond the parts names nothing.
  EXPECT_EQ(upgrade::method::choose_method(200, device(M::KPX)), M::Unknow);
  // The device's mode does not matter here.
  EXPECT_EQ(upgrade::method::choose_method(0, device(M::BK100, device_manage::kModeBoot)), M::BK100);
}

// One call of methods_for_device: the parts as given, and the whole list expected back, compared
// including its order.
struct ForDeviceCase {
  const char* name;
  UpgradeMethod method;
  std::vector<FirmwareCategory> parts;
  std::vector<UpgradeMethod> expected;
};

// Results come back in one fixed order (own method, receiver variant, NORDICKEYBOARD, MLED, OLED,
// TOUCHSCREEN, FLASH) whatever order the parts arrive in, and a repeated part gives one entry. An
// RF part with no variant adds nothing, and neither do values 7 and up. The USB part of an Unknow
// device still adds Unknow. Unlike choose_method, whose Unknow row is all Unknow, an Unknow device
// here still gets NORDICKEYBOARD and the other fixed methods.
const ForDeviceCase kForDeviceCases[] = {
    {"NORDIC of an Unknow device", M::Unknow, {2}, {M::NORDICKEYBOARD}},
    {"RF of a KPX device adds nothing", M::KPX, {1}, {}},
    {"no parts", M::MOUSE8K, {}, {}},
    {"OLED, RF, USB of a DANGLE4K device", M::DANGLE4K, {4, 1, 0}, {M::DANGLE4K, M::DANGLE4KRF, M::OLED}},
    {"FLASH, USB, USB of a MOUSE8K device", M::MOUSE8K, {6, 0, 0}, {M::MOUSE8K, M::FLASH}},
    {"USB alone", M::PAN108, {0}, {M::PAN108}},
    {"USB of an Unknow device", M::Unknow, {0}, {M::Unknow}},
    {"values outside the parts are ignored", M::KPX, {7, 9, 255, 0}, {M::KPX}},
    {"every part of a KEYBOARD8K device",
     M::KEYBOARD8K,
     {6, 5, 4, 3, 2, 1, 0},
     {M::KEYBOARD8K, M::KEYBOARD8KRF, M::NORDICKEYBOARD, M::MLED, M::OLED, M::TOUCHSCREEN, M::FLASH}},
    {"every part of an Unknow device",
     M::Unknow,
     {0, 1, 2, 3, 4, 5, 6},
     {M::Unknow, M::NORDICKEYBOARD, M::MLED, M::OLED, M::TOUCHSCREEN, M::FLASH}},
    {"RF of a receiver variant adds nothing", M::MOUSE8KRF, {1, 0}, {M::MOUSE8KRF}},
};

TEST(MethodsForDevice, FixedOrderOncePerPart) {
  for (const auto& c : kForDeviceCases)
    EXPECT_EQ(upgrade::method::methods_for_device(c.parts, device(c.method)), c.expected) << c.name;
}

struct DefaultCase {
  const char* name;
  UsbDev dev;
  UpgradeMethod expected;
};

// In the cases named boot mode (mode 2), a vid and pid both on the boot list keep the device's own
// method, even one other than the listed device's. Off the list, including a vendor id one off,
// the receiver variant is chosen, and Unknow when there is none (BK100). Normal and vendor modes
// keep the own method whatever the ids.
TEST(DefaultMethods, BootListDecidesForBootModeDevices) {
  const DefaultCase cases[] = {
      {"boot-listed device with a receiver variant", device(M::MOUSE8KRF, 2, 0x3151, 0x4040), M::MOUSE8KRF},
      {"boot-listed device", device(M::MOUSE8K, 2, 0x3151, 0x4025), M::MOUSE8K},
      {"boot-listed ids, any usage", device(M::KEYBOARD8K, 2, 0x3151, 0x4025), M::KEYBOARD8K},
      {"boot mode by its id, MOUSE8K", device(M::MOUSE8K, 2, 0x3151, 0x4026), M::MOUSE8KRF},
      {"boot mode by its id, DANGLE4K", device(M::DANGLE4K, 2, 0x3151, 0x4026), M::DANGLE4KRF},
      {"boot mode by its id, KEYBOARD8K", device(M::KEYBOARD8K, 2, 0x3151, 0x4026), M::KEYBOARD8KRF},
      {"boot mode by its id, BK100", device(M::BK100, 2, 0x3151, 0x4026), M::Unknow},
      {"boot mode, vendor id differs from the list", device(M::MOUSE8K, 2, 0x3152, 0x4025), M::MOUSE8KRF},
      {"normal mode", device(M::MOUSE8K, 1, 0x3151, 0x4025), M::MOUSE8K},
      {"normal mode, Unknow", device(M::Unknow, 1), M::Unknow},
      {"vendor mode", device(M::KPX, 0), M::KPX},
  };
  // default_methods must return exactly one method for each of these devices.
  for (const auto& c : cases)
    EXPECT_EQ(upgrade::method::default_methods(c.dev), std::vector<UpgradeMethod>{c.expected}) << c.name;
}

}  // namespace
