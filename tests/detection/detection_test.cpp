// The detection pass and loop against virtual devices: matching, opening,
// dropping, the rows posted to DeviceStore and the detection switch.

#include "access_fixture.h"
#include "device_manage/state.h"
#include "hid_emu/models/access_models.h"
#include "runtime/runtime.h"
#include "support/test_support.h"
#include "ui_shell/stores.h"
#include "usb_detect/detection.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using hid_emu::models::CommandDevice;
using ui_shell::UiDDev;
using ui_shell::UiDKind;

class Detection : public testing::Test {
 protected:
  void SetUp() override {
    runtime::set_time_factor(0);
    window_state_ = ui_shell::make_window_state();
    window_ = ui_shell::MainWindowWeak(window_state_);
    QObject::connect(window_state_->device_store, &ui_shell::DeviceStore::device_list_changed,
                     [this] { ++list_writes_; });
  }
  void TearDown() override {
    access_test::capture_stdout([] { runtime::block_on(device_manage::set_detect_enabled(true)); });
    access_test::reset_state();
    test_support::drain_ui_jobs();
    window_state_.reset();
  }

  // One pass, its openers finished, and the posted jobs run.
  void pass() {
    runtime::block_on(usb_detect::detection_pass(window_));
    settle();
  }
  void settle() {
    auto& state = device_manage::device_manage();
    ASSERT_TRUE(access_test::wait_until(
        [&] { return state.opening_normal.size() == 0 && state.opening_vendor.size() == 0; }));
    test_support::drain_ui_jobs();
  }
  // Passes until the rows are stable: openers finish in one pass, the post in the next.
  void passes(int n = 2) {
    for (int i = 0; i < n; ++i) pass();
  }

  QList<UiDDev> rows() const { return window_state_->device_store->device_list(); }
  std::vector<std::string> row_paths() const {
    std::vector<std::string> out;
    for (const auto& r : rows()) out.push_back(r.path.toStdString());
    return out;
  }

  std::shared_ptr<CommandDevice> plug(const hid_emu::DeviceInfo& info, std::uint32_t id = 0) {
    auto d = std::make_shared<CommandDevice>(info);
    if (id) d->set_device_id(id);
    hid_emu::plug(d);
    return d;
  }

  std::shared_ptr<ui_shell::WindowState> window_state_;
  ui_shell::MainWindowWeak window_;
  int list_writes_ = 0;
};

TEST_F(Detection, ShownRowsInOpeningOrder) {
  // Enumeration order: slow shown device, hidden product, receiver, unsupported, boot device.
  auto shown = plug(hid_emu::models::shown_device("/emu/det/shown"), 0x00ABCDEF);
  shown->answer(0xAD, {0xAD, 0x05, 0x01});
  shown->set_id_delay(std::chrono::milliseconds(50));
  auto hidden = plug(hid_emu::models::hidden_device("/emu/det/hidden"), 0x11);
  auto receiver = plug(hid_emu::models::receiver_device("/emu/det/receiver"));
  auto unsupported = plug(hid_emu::models::unsupported_device("/emu/det/unsupported"));
  auto boot = plug(hid_emu::models::boot_device("/emu/det/boot"));

  pass();  // opens; the boot device (no probe) is appended before the slow shown device
  pass();  // posts

  EXPECT_EQ(access_test::paths_of(access_test::normal_devs()).size(), 4u);
  EXPECT_EQ(unsupported->opens(), 0);
  ASSERT_EQ(row_paths(), (std::vector<std::string>{"/emu/det/boot", "/emu/det/shown"}));
  const UiDDev b = rows()[0];
  EXPECT_EQ(b.kind, UiDKind::Boot);
  EXPECT_EQ(b.vid, "3151");
  EXPECT_EQ(b.pid, "4025");
  EXPECT_EQ(b.method, "MOUSE8K");
  EXPECT_EQ(b.dev_id, 0);
  const UiDDev s = rows()[1];
  EXPECT_EQ(s.kind, UiDKind::Device);
  EXPECT_EQ(s.pid, "4026");
  EXPECT_EQ(s.dev_id, 0x00ABCDEF);
  EXPECT_EQ(s.info, "USBV105");  // the first version query's value is in the first row shown
  EXPECT_EQ(s.label, "");
  EXPECT_EQ(hidden->open_handles(), 1);
  EXPECT_EQ(receiver->open_handles(), 1);
}

TEST_F(Detection, UnplugDropsReplugAtNewPathReturns) {
  auto a = plug(hid_emu::models::shown_device("/emu/det/a1"), 0x21);
  passes();
  ASSERT_EQ(row_paths(), std::vector<std::string>{"/emu/det/a1"});

  // A task still holds a copy of the entry, as an upgrade would.
  auto holder = access_test::normal_devs();
  hid_emu::unplug("/emu/det/a1");
  pass();
  EXPECT_TRUE(access_test::normal_devs().empty());
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_EQ(a->closes(), 0);
  holder.clear();
  EXPECT_EQ(a->closes(), 1);

  auto again = plug(hid_emu::models::shown_device("/emu/det/a2"), 0x21);
  passes();
  EXPECT_EQ(row_paths(), std::vector<std::string>{"/emu/det/a2"});
  EXPECT_EQ(again->opens(), 1);
}

// Linux hands a freed node to the next interface: one that takes a listed path
// between two passes is a departure and an arrival in one pass, in both lists.
TEST_F(Detection, PathTakenOverBetweenPassesIsReplaced) {
  auto shown = plug(hid_emu::models::shown_device("/emu/det/t1"), 0x31);
  auto vendor = plug(hid_emu::models::vendor_interface("/emu/det/t2", 0x1111, 0x2222));
  passes();
  ASSERT_EQ(row_paths(), std::vector<std::string>{"/emu/det/t1"});
  ASSERT_EQ(access_test::paths_of(access_test::vendor_devs()), std::vector<std::string>{"/emu/det/t2"});

  // Each plug replaces the interface at that path on the bus at once.
  auto taker = plug(hid_emu::models::boot_device("/emu/det/t1"));
  auto vendor_taker = plug(hid_emu::models::vendor_interface("/emu/det/t2", 0x1111, 0x3333));
  passes();
  EXPECT_EQ(shown->open_handles(), 0);
  EXPECT_EQ(taker->opens(), 1);
  const auto normal = access_test::normal_devs();
  ASSERT_EQ(normal.size(), 1u);
  EXPECT_EQ(normal[0].dev.pid, 0x4025);
  EXPECT_EQ(normal[0].dev.mode, device_manage::kModeBoot);
  ASSERT_EQ(rows().size(), 1);
  EXPECT_EQ(rows()[0].path, "/emu/det/t1");
  EXPECT_EQ(rows()[0].pid, "4025");
  EXPECT_EQ(rows()[0].kind, UiDKind::Boot);

  EXPECT_TRUE(access_test::wait_until([&] { return vendor->open_handles() == 0; }));
  EXPECT_EQ(vendor_taker->opens(), 1);
  const auto vendors = access_test::vendor_devs();
  ASSERT_EQ(vendors.size(), 1u);
  EXPECT_EQ(vendors[0].dev.pid, 0x3333);
}

TEST_F(Detection, NothingMatchingEmptiesListsAndRows) {
  plug(hid_emu::models::shown_device("/emu/det/e1"), 0x5);
  plug(hid_emu::models::vendor_interface("/emu/det/e2"));
  passes();
  ASSERT_EQ(rows().size(), 1);
  ASSERT_EQ(access_test::vendor_devs().size(), 1u);
  hid_emu::unplug_all();
  plug(hid_emu::models::unsupported_device("/emu/det/e3"));
  pass();
  EXPECT_TRUE(access_test::normal_devs().empty());
  EXPECT_TRUE(access_test::vendor_devs().empty());
  EXPECT_TRUE(rows().isEmpty());
}

TEST_F(Detection, SamePathsChangeNothing) {
  plug(hid_emu::models::shown_device("/emu/det/s1"), 0x5);
  passes();
  const int writes = list_writes_;
  passes(3);
  EXPECT_EQ(list_writes_, writes);
}

TEST_F(Detection, MatchingRules) {
  auto twice = plug(hid_emu::models::twice_listed_device("/emu/det/twice"));
  auto boot_ids = plug(hid_emu::models::boot_ids_device("/emu/det/bootids"));
  auto combined = plug(hid_emu::models::combined_interface("/emu/det/combined"), 0x9);
  auto foreign_vendor = plug(hid_emu::models::vendor_interface("/emu/det/foreign", 0x046D, 0xC33F));
  passes();

  const auto normal = access_test::normal_devs();
  auto find = [&](const std::string& path) {
    for (const auto& e : normal)
      if (e.dev.path == path) return e.dev;
    ADD_FAILURE() << path << " not open";
    return device_manage::UsbDev{};
  };
  // The boot entry comes first in the filters: its method, and mode 2.
  EXPECT_EQ(find("/emu/det/twice").method, upgrade::method::UpgradeMethod::BK100);
  EXPECT_EQ(find("/emu/det/twice").mode, device_manage::kModeBoot);
  // Matched by a support entry, but its ids are in the boot list.
  EXPECT_EQ(find("/emu/det/bootids").method, upgrade::method::UpgradeMethod::KEYBOARD8K);
  EXPECT_EQ(find("/emu/det/bootids").mode, device_manage::kModeBoot);
  EXPECT_EQ(find("/emu/det/bootids").dongle_common, device_manage::kDongleNotGiven);
  // Support and vender: both lists, two handles.
  EXPECT_EQ(find("/emu/det/combined").dev_id, 0x9u);
  // Openers run side by side: the list is in the order they finished.
  auto vendor = access_test::paths_of(access_test::vendor_devs());
  std::sort(vendor.begin(), vendor.end());
  EXPECT_EQ(vendor, (std::vector<std::string>{"/emu/det/combined", "/emu/det/foreign"}));
  EXPECT_EQ(combined->open_handles(), 2);
  EXPECT_EQ(foreign_vendor->open_handles(), 1);
  for (const auto& e : access_test::vendor_devs()) {
    EXPECT_EQ(e.dev.mode, device_manage::kModeVendor);
    EXPECT_EQ(e.dev.method, upgrade::method::UpgradeMethod::Unknow);
  }
  // Rows: both boot-mode devices and the shown product, in opening order.
  std::vector<std::string> shown = row_paths();
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"/emu/det/bootids", "/emu/det/combined", "/emu/det/twice"}));
}

TEST_F(Detection, DetectionOffKeepsListsCurrentAndPostsNothing) {
  plug(hid_emu::models::shown_device("/emu/det/off1"), 0x31);
  passes();
  ASSERT_EQ(row_paths(), std::vector<std::string>{"/emu/det/off1"});

  std::string out = access_test::capture_stdout([] { runtime::block_on(device_manage::set_detect_enabled(false)); });
  EXPECT_EQ(out, "停止设备识别\n");
  const int writes = list_writes_;
  hid_emu::unplug("/emu/det/off1");
  auto fresh = plug(hid_emu::models::shown_device("/emu/det/off2"), 0x32);
  fresh->answer(0xAD, {0xAD, 0x01, 0x00});
  passes();
  // The lists follow the bus ...
  const auto normal = access_test::normal_devs();
  ASSERT_EQ(access_test::paths_of(normal), std::vector<std::string>{"/emu/det/off2"});
  // ... the new device is probed but not queried ...
  EXPECT_EQ(normal[0].dev.dev_id, 0x32u);
  EXPECT_EQ(fresh->count(0xAD), 0);
  EXPECT_FALSE(normal[0].dev.versions[device_manage::kVersionUsb].has_value());
  // ... and the UI keeps what it showed.
  EXPECT_EQ(list_writes_, writes);
  EXPECT_EQ(row_paths(), std::vector<std::string>{"/emu/det/off1"});

  out = access_test::capture_stdout([] { runtime::block_on(device_manage::set_detect_enabled(true)); });
  EXPECT_EQ(out, "开启设备识别\n");
  pass();
  EXPECT_EQ(row_paths(), std::vector<std::string>{"/emu/det/off2"});
  EXPECT_EQ(rows()[0].info, "");  // opened without its query
}

TEST_F(Detection, FailingOpenIsRetriedSilentlyEveryPass) {
  auto d = plug(hid_emu::models::shown_device("/emu/det/fail"), 0x41);
  d->set_fail_open(true);
  auto v = plug(hid_emu::models::vendor_interface("/emu/det/vfail"));
  v->set_fail_open(true);
  // Each pass starts one new opener for each interface, and each opener tries once.
  std::string out;
  for (int i = 1; i <= 3; ++i) {
    out += access_test::capture_stdout([&] { pass(); });
    EXPECT_EQ(d->open_attempts(), i);
    EXPECT_EQ(v->open_attempts(), i);
  }
  EXPECT_EQ(out, "");
  EXPECT_TRUE(access_test::normal_devs().empty());
  EXPECT_TRUE(access_test::vendor_devs().empty());
  EXPECT_TRUE(rows().isEmpty());
  d->set_fail_open(false);
  v->set_fail_open(false);
  passes();
  EXPECT_EQ(row_paths(), std::vector<std::string>{"/emu/det/fail"});
  EXPECT_EQ(access_test::vendor_devs().size(), 1u);
  // Once open, no further opener.
  EXPECT_EQ(d->open_attempts(), 4);
  EXPECT_EQ(v->open_attempts(), 4);
}

TEST_F(Detection, FailedEnumerationCountsAsNoInterfaces) {
  plug(hid_emu::models::shown_device("/emu/det/enum"), 0x51);
  passes();
  ASSERT_EQ(rows().size(), 1);
  hid_emu::fail_enumerations(1);
  pass();
  EXPECT_TRUE(rows().isEmpty());
  passes();
  EXPECT_EQ(rows().size(), 1);
}

TEST_F(Detection, SlowOpenerIsStartedOnceAndListedOnce) {
  auto slow = plug(hid_emu::models::shown_device("/emu/det/slow"), 0x61);
  slow->set_id_delay(std::chrono::milliseconds(300));
  runtime::set_time_factor(0.002);  // a pass every 2 ms
  const int before = hid_emu::enumerations();
  {
    access_test::DetectionLoop loop(window_);
    ASSERT_TRUE(access_test::wait_until([&] { return access_test::normal_devs().size() == 1; }));
    // Many passes ran while the probe was held.
    EXPECT_GE(hid_emu::enumerations() - before, 5);
    ASSERT_TRUE(access_test::wait_until([&] { return rows().size() == 1; }));
    const int now = hid_emu::enumerations();
    ASSERT_TRUE(access_test::wait_until([&] { return hid_emu::enumerations() >= now + 5; }));
  }
  runtime::set_time_factor(0);
  EXPECT_EQ(slow->opens(), 1);
  EXPECT_EQ(slow->count(0x8F), 1);
  EXPECT_EQ(access_test::normal_devs().size(), 1u);
  EXPECT_EQ(row_paths(), std::vector<std::string>{"/emu/det/slow"});
}

TEST_F(Detection, LoopRunsFirstPassAtOnceThenSleepsOneSecond) {
  runtime::set_time_factor(0.001);
  runtime::set_wait_recording(true);
  std::atomic<int> waits_at_first_pass{-1};
  hid_emu::on_enumerate([&] {
    if (waits_at_first_pass.load() < 0) waits_at_first_pass = static_cast<int>(runtime::take_waits().size());
  });
  const int before = hid_emu::enumerations();
  {
    access_test::DetectionLoop loop(window_);
    ASSERT_TRUE(access_test::wait_until([&] { return hid_emu::enumerations() >= before + 5; }));
  }
  hid_emu::on_enumerate(nullptr);
  const auto waits = runtime::take_waits();
  runtime::set_wait_recording(false);
  runtime::set_time_factor(0);
  EXPECT_EQ(waits_at_first_pass.load(), 0);
  ASSERT_FALSE(waits.empty());
  for (const auto& w : waits) EXPECT_EQ(w, (runtime::Wait{runtime::WaitKind::Async, 1000}));
}

TEST(DetectionFilters, KeepTheirInputOrder) {
  auto rec = [](std::string path, std::uint16_t pid, std::uint8_t mode) {
    device_manage::UsbDev d;
    d.path = std::move(path);
    d.vid = 0x3151;
    d.pid = pid;
    d.mode = mode;
    return d;
  };
  auto entry = [](device_manage::UsbDev d) { return device_manage::OpenDev{std::move(d), nullptr}; };
  const std::vector<device_manage::UsbDev> records = {rec("c", 0x4026, 1), rec("a", 0x4026, 1), rec("b", 0x4026, 1)};
  const std::vector<device_manage::OpenDev> open = {entry(rec("b", 0x4026, 1)), entry(rec("x", 0x4026, 1)),
                                                    entry(rec("c", 0x4026, 1))};
  std::vector<std::string> kept;
  for (const auto& r : usb_detect::keep_new_devices(records, open)) kept.push_back(r.path);
  EXPECT_EQ(kept, std::vector<std::string>{"a"});
  EXPECT_EQ(access_test::paths_of(usb_detect::keep_entries_listed_in(open, records)),
            (std::vector<std::string>{"b", "c"}));
  // Paths compare exactly.
  EXPECT_EQ(usb_detect::keep_new_devices({rec("b ", 0x4026, 1)}, open).size(), 1u);

  // An interface is its path with every enumeration field: any other field
  // under a listed path makes a new record and drops the listed entry.
  const struct {
    const char* field;
    void (*change)(device_manage::UsbDev&);
  } others[] = {
      {"vid", [](device_manage::UsbDev& d) { d.vid = 0x1234; }},
      {"pid", [](device_manage::UsbDev& d) { d.pid = 0x4025; }},
      {"interface number", [](device_manage::UsbDev& d) { d.interface_number = 3; }},
      {"usage page", [](device_manage::UsbDev& d) { d.usage_page = 0xFF60; }},
      {"usage", [](device_manage::UsbDev& d) { d.usage = 0x61; }},
  };
  for (const auto& o : others) {
    SCOPED_TRACE(o.field);
    device_manage::UsbDev taker = rec("b", 0x4026, 1);
    o.change(taker);
    EXPECT_EQ(usb_detect::keep_new_devices({taker}, open).size(), 1u);
    EXPECT_EQ(access_test::paths_of(usb_detect::keep_entries_listed_in(open, {taker})), std::vector<std::string>{});
  }
  // What the support lists do not match on (mode, method, id) is not identity.
  device_manage::UsbDev same = rec("b", 0x4026, 2);
  same.dev_id = 77;
  EXPECT_TRUE(usb_detect::keep_new_devices({same}, open).empty());

  const std::vector<device_manage::OpenDev> mixed = {
      entry(rec("p1", 0x4027, 1)), entry(rec("p2", 0x4026, 1)), entry(rec("p3", 0x4027, 2)),
      entry(rec("p4", 0x4026, 0))};
  std::vector<std::string> shown;
  for (const auto& r : usb_detect::keep_ui_devices(mixed)) shown.push_back(r.path);
  EXPECT_EQ(shown, (std::vector<std::string>{"p2", "p3", "p4"}));
}

}  // namespace
