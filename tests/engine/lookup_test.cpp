// Device lookup: the boot-device search, finding a device row's entry again,
// and dropping a device's entry and row.
#include "boot_family/fixture.h"

#include "device_manage/records.h"
#include "device_manage/state.h"
#include "ui_shell/stores.h"
#include "unitys/clean_dev.h"
#include "unitys/find_same_device.h"
#include "upgrade/method/boot_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using device_manage::kModeBoot;
using device_manage::kModeNormal;
using runtime::Wait;
using runtime::WaitKind;
using ui_shell::UiDDev;
using ui_shell::UiDKind;

// The interface of every device below: usage page, usage, interface number.
constexpr std::uint16_t kUsagePage = 0xFF00;
constexpr std::uint16_t kUsage = 1;
constexpr int kInterface = 1;

std::shared_ptr<hid_emu::VirtualDevice> plugged(const std::string& path, std::uint16_t vid, std::uint16_t pid) {
  auto d = std::make_shared<hid_emu::VirtualDevice>(
      hid_emu::DeviceInfo{path, vid, pid, kUsagePage, kUsage, kInterface, L""});
  hid_emu::plug(d);
  return d;
}

// A row as the device list shows a 3151:4026 device (the ids of the entries below).
UiDDev row(const std::string& path, std::int32_t dev_id, UiDKind kind, const char* pid = "4026") {
  UiDDev r;
  r.path = QString::fromStdString(path);
  r.vid = "3151";
  r.pid = pid;
  r.dev_id = dev_id;
  r.kind = kind;
  r.interface_number = kInterface;
  r.usage_page = kUsagePage;
  r.usage = kUsage;
  return r;
}

UiDDev with_interface(UiDDev r, int interface_number) {
  r.interface_number = interface_number;
  return r;
}

class Lookup : public testing::Test {
 protected:
  void SetUp() override { boot_test::reset_world(); }
  void TearDown() override {
    runtime::set_time_factor(0);
    runtime::set_wait_recording(false);
    boot_test::clear_listed();
  }
};

device_manage::PresentInterfaces present_now() { return runtime::block_on(device_manage::present_interfaces()); }

TEST_F(Lookup, BootDeviceIsTheFirstListedWithAllThreeMarks) {
  const device_manage::PresentInterfaces present = present_now();
  EXPECT_FALSE(runtime::block_on(upgrade::method::find_boot_device(present)).has_value());
  EXPECT_EQ(runtime::take_waits(), std::vector<Wait>{});

  boot_test::list_device(*plugged("normal", 0x3151, 0x4026), kModeNormal);
  boot_test::list_device(*plugged("boot-ids-normal-mode", 0x3151, 0x4025), kModeNormal);
  boot_test::list_device(*plugged("boot-mode-other-ids", 0x1234, 0x4025), kModeBoot);
  boot_test::list_device(*plugged("boot-mode-other-pid", 0x3151, 0x4026), kModeBoot);
  EXPECT_FALSE(runtime::block_on(upgrade::method::find_boot_device(present)).has_value());

  boot_test::list_device(*plugged("boot-a", 0x3151, 0x4025), kModeBoot);
  boot_test::list_device(*plugged("boot-b", 0x3151, 0x4025), kModeBoot);
  auto found = runtime::block_on(upgrade::method::find_boot_device(present));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->dev.path, "boot-a");
  // The copy shares the entry's handle.
  EXPECT_EQ(found->handle, boot_test::listed()[4].handle);
}

// What was on the bus at the mark, listed or not, is never taken, however its
// entry comes and goes; a new interface is taken even under an old path.
TEST_F(Lookup, BootDevicePresentAtTheMarkIsPassedOver) {
  auto listed_boot = plugged("boot-listed", 0x3151, 0x4025);
  boot_test::list_device(*listed_boot, kModeBoot);
  auto unlisted = plugged("boot-unlisted", 0x3151, 0x4025);
  auto device = plugged("device-node", 0x3151, 0x4026);
  boot_test::list_device(*device, kModeNormal);
  // Listed but already gone from the bus: still counted as present.
  boot_test::list_device(*plugged("boot-gone", 0x3151, 0x4025), kModeBoot);
  hid_emu::unplug("boot-gone");
  const device_manage::PresentInterfaces present = present_now();
  for (const char* path : {"boot-listed", "boot-unlisted", "device-node", "boot-gone"})
    EXPECT_TRUE(std::any_of(present.begin(), present.end(), [&](const auto& id) { return id.path == path; })) << path;
  EXPECT_FALSE(runtime::block_on(upgrade::method::find_boot_device(present)).has_value());

  // The stale entries are dropped and opened again, the unlisted one opened late.
  boot_test::clear_listed();
  boot_test::list_device(*unlisted, kModeBoot);
  boot_test::list_device(*listed_boot, kModeBoot);
  EXPECT_FALSE(runtime::block_on(upgrade::method::find_boot_device(present)).has_value());

  // The device leaves; its boot loader takes the device's node.
  hid_emu::unplug("device-node");
  boot_test::list_device(*plugged("device-node", 0x3151, 0x4025), kModeBoot);
  auto found = runtime::block_on(upgrade::method::find_boot_device(present));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->dev.path, "device-node");
  EXPECT_EQ(found->dev.pid, 0x4025);
  EXPECT_EQ(found->handle, boot_test::listed()[2].handle);
}

TEST_F(Lookup, RowMatchesEntry) {
  device_manage::UsbDev entry;
  entry.path = "p-new";
  entry.vid = 0x3151;
  entry.pid = 0x4026;
  entry.interface_number = kInterface;
  entry.usage_page = kUsagePage;
  entry.usage = kUsage;
  struct Case {
    const char* what;
    UiDDev row;
    std::uint32_t entry_id;
    bool match;
  };
  const Case cases[] = {
      {"device row, same path", row("p-new", 5, UiDKind::Device), 7, true},
      {"device row, same id under a new path", row("p-old", 0x1234, UiDKind::Device), 0x1234, true},
      {"device row, other id", row("p-old", 0x1234, UiDKind::Device), 0x1235, false},
      {"device row without id does not match by id", row("p-old", 0, UiDKind::Device), 0, false},
      {"device row with the boot id does not match by id", row("p-old", -1, UiDKind::Device), 0xFFFFFFFF, false},
      {"device row with a negative real id", row("p-old", -2, UiDKind::Device), 0xFFFFFFFE, true},
      {"receiver row by path", row("p-new", 9, UiDKind::Dongle), 1, true},
      {"receiver row, same id under a new path", row("p-old", 0x1234, UiDKind::Dongle), 0x1234, false},
      {"boot row by path", row("p-new", 0, UiDKind::Boot), 0, true},
      {"boot row, same id under a new path", row("p-old", 0x1234, UiDKind::Boot), 0x1234, false},
      // The path was handed to another device: the ids tell them apart.
      {"device row, same path, other product", row("p-new", 5, UiDKind::Device, "4025"), 7, false},
      {"device row, same path, other product, same id", row("p-new", 7, UiDKind::Device, "4025"), 7, true},
      {"receiver row, same path, other product", row("p-new", 9, UiDKind::Dongle, "4025"), 1, false},
      {"boot row, same path, other product", row("p-new", 0, UiDKind::Boot, "4025"), 0, false},
      // ... or to another interface of the same device.
      {"device row, same path, other interface", with_interface(row("p-new", 5, UiDKind::Device), 2), 7, false},
      {"device row, same path, other interface, same id", with_interface(row("p-new", 7, UiDKind::Device), 2), 7,
       true},
      {"receiver row, same path, other interface", with_interface(row("p-new", 9, UiDKind::Dongle), 2), 1, false},
      {"boot row, same path, other interface", with_interface(row("p-new", 0, UiDKind::Boot), 2), 0, false},
  };
  for (const auto& c : cases) {
    entry.dev_id = c.entry_id;
    EXPECT_EQ(unitys::row_matches(c.row, entry), c.match) << c.what;
  }
}

TEST_F(Lookup, SameDeviceFoundAtOnceOrByAnEarlierEntryWithItsId) {
  boot_test::list_device(*plugged("first", 0x3151, 0x4026), kModeNormal, 0x42);
  boot_test::list_device(*plugged("second", 0x3151, 0x4026), kModeNormal, 0x42);
  auto by_path = runtime::block_on(unitys::find_same_device(row("second", 0x42, UiDKind::Device)));
  ASSERT_TRUE(by_path.has_value());
  EXPECT_EQ(by_path->dev.path, "first");  // list order decides, not the kind of match
  auto dongle = runtime::block_on(unitys::find_same_device(row("second", 0x42, UiDKind::Dongle)));
  ASSERT_TRUE(dongle.has_value());
  EXPECT_EQ(dongle->dev.path, "second");
  EXPECT_EQ(runtime::take_waits(), std::vector<Wait>{});
}

TEST_F(Lookup, SameDeviceGivesUpAfterTenAttempts) {
  boot_test::list_device(*plugged("other", 0x3151, 0x4026), kModeNormal, 0);
  auto none = runtime::block_on(unitys::find_same_device(row("gone", 0, UiDKind::Device)));
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(runtime::take_waits(), std::vector<Wait>(10, Wait{WaitKind::Async, 1000}));
}

TEST_F(Lookup, SameDeviceFoundAgainAfterThreeMisses) {
  runtime::set_time_factor(0.5);  // a 1 s wait lasts 500 ms: time enough to list the entry
  auto device = plugged("back", 0x3151, 0x4026);
  auto entry = boot_test::open_entry(*device, kModeNormal, 0x77);
  std::thread lister([&] {
    std::vector<Wait> seen;
    for (int i = 0; i < 10000 && seen.size() < 3; ++i) {
      auto w = runtime::take_waits();
      seen.insert(seen.end(), w.begin(), w.end());
      if (seen.size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    boot_test::list_entry(std::move(entry));
  });
  auto found = runtime::block_on(unitys::find_same_device(row("before-reset", 0x77, UiDKind::Device)));
  lister.join();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->dev.path, "back");
  EXPECT_EQ(runtime::take_waits(), std::vector<Wait>{});  // the three waits went to the lister
}

TEST_F(Lookup, CleanDevRemovesTheFirstEntryAndTheRow) {
  boot_test::ProgressWindow window;
  auto a = plugged("path-a", 0x3151, 0x4026);
  boot_test::list_device(*a, kModeNormal, 1);
  boot_test::list_device(*plugged("path-b", 0x3151, 0x4026), kModeNormal, 2);
  boot_test::list_device(*a, kModeNormal, 3);
  window.device_store().set_device_list({row("path-a", 1, UiDKind::Device), row("path-b", 2, UiDKind::Device)});

  runtime::block_on(unitys::clean_dev(window.weak(), "path-a"));
  window.take_values();  // runs the posted jobs
  auto left = boot_test::listed();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].dev.path, "path-b");
  EXPECT_EQ(left[1].dev.dev_id, 3u);  // only the first entry of the path went
  ASSERT_EQ(window.device_store().device_list().size(), 1);
  EXPECT_EQ(window.device_store().device_list()[0].path, "path-b");
  EXPECT_EQ(a->closes(), 1);  // the dropped entry held the last reference to its handle

  // No entry with the path: nothing removed, the row removal is still posted.
  window.device_store().set_device_list({row("path-c", 0, UiDKind::Boot), row("path-b", 2, UiDKind::Device)});
  runtime::block_on(unitys::clean_dev(window.weak(), "path-c"));
  window.take_values();
  EXPECT_EQ(boot_test::listed().size(), 2u);
  ASSERT_EQ(window.device_store().device_list().size(), 1);
  EXPECT_EQ(window.device_store().device_list()[0].path, "path-b");
}

}  // namespace
