// The detection pass and loop against virtual devices: matching, opening,
// dropping, the rows posted to DeviceStore and the detection switch.

#include "access_fixture.h"
#include "device_manage/state.h"
#include "hid_emu/models/access_models.h"
#include "runtime/runtime.h"
#include "store/query_tasks.h"
#include "unitys/find_same_device.h"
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

// hidapi's hidraw back end lists a node once per top-level usage, every record
// with the same path. However many of them match, the node has one entry per
// list (the first matching record in enumeration order), one handle per entry
// and one row, pass after pass.
TEST_F(Detection, NodeListedUnderSeveralUsagesHasOneEntryPerList) {
  using Usage = std::pair<std::uint16_t, std::uint16_t>;
  const struct {
    const char* what;
    hid_emu::DeviceInfo info;
    std::vector<Usage> more;
    std::size_t normal, vendor;
    Usage listed;  // the usage of the entries
    upgrade::method::UpgradeMethod method;
  } cases[] = {
      {"two usages, each matched by a support filter and a vender filter", hid_emu::models::combined_interface(""),
       {{0xFF60, 0x0062}}, 1, 1, {0xFF60, 0x0061}, upgrade::method::UpgradeMethod::MOUSE8K},
      {"the same usages in the other order",
       [] {
         auto i = hid_emu::models::combined_interface("");
         i.usage = 0x0062;
         return i;
       }(),
       {{0xFF60, 0x0061}}, 1, 1, {0xFF60, 0x0062}, upgrade::method::UpgradeMethod::KPX},
      {"a first usage that matches nothing", [] {
         auto i = hid_emu::models::combined_interface("");
         i.usage = 0x0063;
         return i;
       }(),
       {{0xFF60, 0x0061}, {0xFF60, 0x0062}}, 1, 1, {0xFF60, 0x0061}, upgrade::method::UpgradeMethod::MOUSE8K},
      {"a vendor interface under two vender filters", hid_emu::models::vendor_interface(""), {{0xFF60, 0x0062}}, 0,
       1, {0xFF60, 0x0061}, upgrade::method::UpgradeMethod::Unknow},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hid_emu::DeviceInfo info = c.info;
    info.path = "/emu/det/usages" + std::to_string(++n);
    info.more_usages = c.more;
    auto node = plug(info, 0x71);
    for (int i = 0; i < 4; ++i) {
      pass();
      const auto normal = access_test::normal_devs();
      const auto vendor = access_test::vendor_devs();
      ASSERT_EQ(normal.size(), c.normal);
      ASSERT_EQ(vendor.size(), c.vendor);
      for (const auto& list : {normal, vendor}) {
        for (const auto& e : list) {
          EXPECT_EQ(e.dev.path, info.path);
          EXPECT_EQ(Usage(e.dev.usage_page, e.dev.usage), c.listed);
        }
      }
      if (!normal.empty()) {
        EXPECT_EQ(normal[0].dev.method, c.method);
      }
      EXPECT_EQ(node->opens(), static_cast<int>(c.normal + c.vendor));
      EXPECT_EQ(node->open_handles(), static_cast<int>(c.normal + c.vendor));
      if (i > 0) {  // the first pass posts before its openers end
        EXPECT_EQ(rows().size(), static_cast<qsizetype>(c.normal));
      }
    }
    hid_emu::unplug(info.path);
    pass();
    ASSERT_TRUE(access_test::wait_until([&] { return node->open_handles() == 0; }));
  }
}

// The node's listed usage goes while another stays: the entry leaves and the
// node is opened under the usage that stays, in the same pass.
TEST_F(Detection, NodeThatLosesItsListedUsageIsOpenedUnderTheOther) {
  hid_emu::DeviceInfo both = hid_emu::models::combined_interface("/emu/det/lose");
  both.more_usages = {{0xFF60, 0x0062}};
  auto first = plug(both, 0x72);
  passes();
  ASSERT_EQ(access_test::normal_devs().size(), 1u);
  ASSERT_EQ(access_test::normal_devs()[0].dev.usage, 0x0061);

  hid_emu::DeviceInfo second_only = both;
  second_only.usage = 0x0062;
  second_only.more_usages = {};
  auto second = plug(second_only, 0x72);  // replaces the node on the bus at once
  pass();
  const auto normal = access_test::normal_devs();
  ASSERT_EQ(normal.size(), 1u);
  EXPECT_EQ(normal[0].dev.usage, 0x0062);
  EXPECT_EQ(normal[0].dev.method, upgrade::method::UpgradeMethod::KPX);
  const auto vendor = access_test::vendor_devs();
  ASSERT_EQ(vendor.size(), 1u);
  EXPECT_EQ(vendor[0].dev.usage, 0x0062);
  EXPECT_TRUE(access_test::wait_until([&] { return first->open_handles() == 0; }));
  EXPECT_EQ(second->opens(), 2);
}

// During an upgrade nothing is posted. When another interface of the same
// device (same ids, another interface number and usage) takes a shown node
// meanwhile, the first post after detection is back on shows the new interface,
// whether the pass or the new interface's opener came first; and nothing
// looked up from the old row reaches the new interface.
TEST_F(Detection, NodeTakenOverWhilePostingIsOffShowsTheNewInterface) {
  for (const bool opener_first : {true, false}) {
    SCOPED_TRACE(opener_first ? "the opener appends before the post" : "a pass posts before the opener appends");
    const std::string path = opener_first ? "/emu/det/over1" : "/emu/det/over2";
    auto shown = plug(hid_emu::models::shown_device(path), 0x31);
    shown->answer(0xAD, {0xAD, 0x05, 0x01});
    passes();
    ASSERT_EQ(rows().size(), 1);
    const UiDDev old_row = rows()[0];
    ASSERT_EQ(old_row.dev_id, 0x31);
    ASSERT_EQ(old_row.info, "USBV105");

    access_test::capture_stdout([] { runtime::block_on(device_manage::set_detect_enabled(false)); });
    hid_emu::DeviceInfo other = hid_emu::models::combined_interface(path);  // interface 3 of 3151:4026
    auto taker = plug(other, 0x32);
    if (!opener_first) taker->set_id_delay(std::chrono::milliseconds(200));
    if (opener_first) pass();
    access_test::capture_stdout([] { runtime::block_on(device_manage::set_detect_enabled(true)); });
    if (!opener_first) {
      runtime::block_on(usb_detect::detection_pass(window_));  // posts while the opener still probes
      test_support::drain_ui_jobs();
      EXPECT_TRUE(rows().isEmpty());
      settle();
    }
    pass();
    ASSERT_EQ(rows().size(), 1);
    const UiDDev new_row = rows()[0];
    EXPECT_EQ(new_row.path.toStdString(), path);
    EXPECT_EQ(new_row.dev_id, 0x32);
    // Opened while detection was off, it was not queried; opened after, it was.
    EXPECT_EQ(new_row.info, opener_first ? "" : "USBV0");
    EXPECT_EQ(new_row.interface_number, 3);
    EXPECT_EQ(new_row.usage_page, 0xFF60);
    EXPECT_EQ(new_row.usage, 0x0061);

    // Lookups from the old row: none finds the new interface, none sends to it.
    const std::vector<std::uint8_t> opened_with = taker->commands();
    EXPECT_FALSE(runtime::block_on(unitys::find_same_device(old_row)).has_value());
    runtime::block_on(store::get_verison_task(window_, old_row, upgrade::method::UpgradeMethod::MOUSE8K));
    runtime::block_on(store::get_pair_address_task(window_, old_row));
    test_support::drain_ui_jobs();
    EXPECT_EQ(taker->commands(), opened_with);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0], new_row);
    // The new row leads to the new interface.
    const auto found = runtime::block_on(unitys::find_same_device(new_row));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->dev.interface_number, 3);

    hid_emu::unplug(path);
    pass();
  }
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
  // One entry per path: a listed node enumerated under another usage as well
  // is not opened again while its entry stays; of a new node's records only
  // the first is opened.
  device_manage::UsbDev second_usage = rec("b", 0x4026, 1);
  second_usage.usage = 0x62;
  EXPECT_TRUE(usb_detect::keep_new_devices({rec("b", 0x4026, 1), second_usage}, open).empty());
  EXPECT_TRUE(usb_detect::keep_new_devices({second_usage, rec("b", 0x4026, 1)}, open).empty());
  device_manage::UsbDev new_first = rec("n", 0x4026, 1);
  new_first.usage = 0x62;
  const auto new_node = usb_detect::keep_new_devices({new_first, rec("n", 0x4026, 1), rec("a", 0x4026, 1)}, open);
  ASSERT_EQ(new_node.size(), 2u);
  EXPECT_EQ(new_node[0].path, "n");
  EXPECT_EQ(new_node[0].usage, 0x62);
  EXPECT_EQ(new_node[1].path, "a");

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
