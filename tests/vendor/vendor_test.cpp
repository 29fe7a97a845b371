// Vendor interfaces: report kinds, the 32 bytes kept of a report, the readers
// that queue reports, the forwarder that passes key travel to HallStore, and
// the end of a reader when its device goes.

#include "access_fixture.h"
#include "device_manage/hid_verder.h"
#include "device_manage/state.h"
#include "hid_emu/models/access_models.h"
#include "runtime/runtime.h"
#include "support/test_support.h"
#include "ui_shell/stores.h"
#include "usb_detect/detection.h"

#include <gtest/gtest.h>

namespace {

using device_manage::hid_verder::make_vendor_report;
using device_manage::hid_verder::VendorReport;
using hid_emu::Bytes;

struct KindCase {
  Bytes report;
  std::uint8_t kind;
};

TEST(VendorReportKinds, ByTheFirstFourBytes) {
  const KindCase cases[] = {
      {{0x05, 0x0F, 0x01, 0x00}, 0}, {{0x05, 0x0F, 0x00, 0x00}, 1}, {{0x05, 0x1B, 0x22, 0x00}, 2},
      {{0x05, 0x1B, 0xFF, 0x7F}, 2}, {{0x05, 0x1B}, 2},               {{0x05, 0x0F, 0x01, 0x01}, 3},
      {{0x05, 0x0F, 0x02, 0x00}, 3}, {{0x05, 0x00}, 3},               {{0x06, 0x1B}, 3},
      {{0x05, 0x0F}, 1},  // missing bytes count as zero
      {{}, 3},
  };
  for (const auto& c : cases) {
    std::string name;
    for (auto b : c.report) name += std::to_string(b) + " ";
    EXPECT_EQ(device_manage::hid_verder::report_kind(c.report), c.kind) << name;
  }
}

TEST(VendorReportKinds, DataIsAlwaysThirtyTwoBytes) {
  Bytes eight = {0x05, 0x1B, 0x10, 1, 2, 3, 4, 5};
  VendorReport r = make_vendor_report(eight);
  Bytes expected(32, 0);
  std::copy(eight.begin(), eight.end(), expected.begin());
  EXPECT_EQ(r.kind, 2);
  EXPECT_EQ(r.data, expected);

  Bytes long_report(65);
  for (std::size_t i = 0; i < long_report.size(); ++i) long_report[i] = static_cast<std::uint8_t>(i + 1);
  r = make_vendor_report(long_report);
  EXPECT_EQ(r.data, Bytes(long_report.begin(), long_report.begin() + 32));
}

// One forwarder for the whole program, as at start-up, with its own stores.
class ForwarderEnv : public testing::Environment {
 public:
  void SetUp() override {
    state = ui_shell::make_window_state();
    runtime::spawn(device_manage::hid_verder::report_forwarder(ui_shell::MainWindowWeak(state)), "report_forwarder");
  }
  void TearDown() override {
    test_support::drain_ui_jobs();
    state.reset();
  }
  static inline std::shared_ptr<ui_shell::WindowState> state;
};
[[maybe_unused]] testing::Environment* const kForwarderEnv = testing::AddGlobalTestEnvironment(new ForwarderEnv);

class VendorReports : public testing::Test {
 protected:
  void SetUp() override {
    runtime::set_time_factor(0);
    hall()->set_key_travel(ui_shell::UiKeyTravel{});
  }
  void TearDown() override {
    access_test::reset_state();
    test_support::drain_ui_jobs();
  }

  static ui_shell::HallStore* hall() { return ForwarderEnv::state->hall_store; }
  static ui_shell::MainWindowWeak window() { return ui_shell::MainWindowWeak(ForwarderEnv::state); }

  // Plugs a vendor interface and opens it with a pass.
  std::shared_ptr<hid_emu::VirtualDevice> plug_vendor(const std::string& path) {
    auto v = std::make_shared<hid_emu::VirtualDevice>(hid_emu::models::vendor_interface(path));
    hid_emu::plug(v);
    runtime::block_on(usb_detect::detection_pass(window()));
    auto& s = device_manage::device_manage();
    EXPECT_TRUE(access_test::wait_until([&] { return s.opening_vendor.size() == 0; }));
    return v;
  }

  static std::size_t count_reads(const std::shared_ptr<hid_emu::VirtualDevice>& v) {
    std::size_t n = 0;
    for (const auto& e : v->events()) n += e.kind == hid_emu::EventKind::Read;
    return n;
  }
};

TEST_F(VendorReports, KeyTravelReachesHallStoreOnlyWhileActive) {
  auto v = plug_vendor("/emu/vendor/kb");
  ASSERT_EQ(access_test::vendor_devs().size(), 1u);
  std::vector<float> seen;
  auto conn = QObject::connect(hall(), &ui_shell::HallStore::key_travel_changed,
                               [&] { seen.push_back(hall()->key_travel().value); });

  hall()->set_key_travel(ui_shell::UiKeyTravel{0.0f, true});
  v->push_input({0x05, 0x1B, 0x22});
  ASSERT_TRUE(access_test::wait_until([&] { return hall()->key_travel().value == 1.0f; }));
  EXPECT_TRUE(hall()->key_travel().active);

  v->push_input({0x05, 0x1B, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00});
  ASSERT_TRUE(access_test::wait_until([&] { return hall()->key_travel().value == 7.5f; }));

  // A short report after a long one: a fresh zero buffer, so byte 2 is 0.
  v->push_input({0x05, 0x1B});
  ASSERT_TRUE(access_test::wait_until([&] { return hall()->key_travel().value == 0.0f; }));

  // The other kinds have no effect: a key-travel report after them comes out
  // of the queue last, and nothing changed before it.
  seen.clear();
  for (Bytes r : {Bytes{0x05, 0x0F, 0x01, 0x00}, Bytes{0x05, 0x0F, 0x00, 0x00}, Bytes{0x05, 0x0F, 0x01, 0x01},
                  Bytes{0x06, 0x1B, 0x22}, Bytes{0x05, 0x00, 0x22}})
    v->push_input(r);
  v->push_input({0x05, 0x1B, 0x11});
  ASSERT_TRUE(access_test::wait_until([&] { return hall()->key_travel().value == 0.5f; }));
  EXPECT_EQ(seen, std::vector<float>{0.5f});

  // Simulation off: the UI changes nothing.
  hall()->set_key_travel(ui_shell::UiKeyTravel{0.25f, false});
  seen.clear();
  const auto reads = count_reads(v);
  v->push_input({0x05, 0x1B, 0x44});
  ASSERT_TRUE(access_test::wait_until([&] { return count_reads(v) == reads + 1; }));
  EXPECT_FALSE(access_test::wait_until([&] { return !seen.empty(); }, std::chrono::milliseconds(200)));
  EXPECT_EQ(hall()->key_travel(), (ui_shell::UiKeyTravel{0.25f, false}));
  QObject::disconnect(conn);
}

TEST_F(VendorReports, TwoKeyboardsReportingAtOnceLoseNothing) {
  auto a = plug_vendor("/emu/vendor/a");
  auto b = plug_vendor("/emu/vendor/b");
  ASSERT_EQ(access_test::vendor_devs().size(), 2u);
  hall()->set_key_travel(ui_shell::UiKeyTravel{0.0f, true});

  std::vector<float> seen;
  auto conn = QObject::connect(hall(), &ui_shell::HallStore::key_travel_changed,
                               [&] { seen.push_back(hall()->key_travel().value); });
  // Odd values from one keyboard, even values from the other: every report
  // changes the value, so each one shows as one change.
  constexpr int kPerKeyboard = 60;
  std::thread pa([&] {
    for (int i = 0; i < kPerKeyboard; ++i) a->push_input({0x05, 0x1B, static_cast<std::uint8_t>(2 * i + 1)});
  });
  std::thread pb([&] {
    for (int i = 0; i < kPerKeyboard; ++i) b->push_input({0x05, 0x1B, static_cast<std::uint8_t>(2 * i + 2)});
  });
  pa.join();
  pb.join();
  ASSERT_TRUE(access_test::wait_until([&] { return seen.size() >= 2 * kPerKeyboard; }))
      << "changes seen: " << seen.size();
  QObject::disconnect(conn);

  EXPECT_EQ(seen.size(), 2u * kPerKeyboard);
  std::vector<int> odd, even;
  for (float f : seen) {
    const int raw = static_cast<int>(f * 34.0f + 0.5f);
    (raw % 2 ? odd : even).push_back(raw);
  }
  std::vector<int> expected_odd, expected_even;
  for (int i = 0; i < kPerKeyboard; ++i) {
    expected_odd.push_back(2 * i + 1);
    expected_even.push_back(2 * i + 2);
  }
  // Each keyboard's reports arrive complete and in order.
  EXPECT_EQ(odd, expected_odd);
  EXPECT_EQ(even, expected_even);
}

TEST_F(VendorReports, UnplugEndsTheReaderAndTheNextPassDropsTheEntry) {
  auto v = plug_vendor("/emu/vendor/gone");
  auto entries = access_test::vendor_devs();
  ASSERT_EQ(entries.size(), 1u);
  const device_manage::DevHandle handle = entries[0].handle;
  entries.clear();
  // The list's entry, the reader's copy, and ours.
  ASSERT_TRUE(access_test::wait_until([&] { return handle.use_count() == 3; }));

  hid_emu::unplug("/emu/vendor/gone");
  // The reader ends on its failed read and lets go of its copy.
  ASSERT_TRUE(access_test::wait_until([&] { return handle.use_count() == 2; }));
  EXPECT_EQ(v->closes(), 0);
  EXPECT_EQ(access_test::vendor_devs().size(), 1u);  // still listed until a pass

  const std::string out = access_test::capture_stdout([&] { runtime::block_on(usb_detect::detection_pass(window())); });
  EXPECT_EQ(out, "");
  EXPECT_TRUE(access_test::vendor_devs().empty());
}

TEST_F(VendorReports, FailedReadWhileAttachedEndsTheReaderForGood) {
  auto v = plug_vendor("/emu/vendor/failread");
  auto entries = access_test::vendor_devs();
  ASSERT_EQ(entries.size(), 1u);
  const device_manage::DevHandle handle = entries[0].handle;
  entries.clear();
  ASSERT_TRUE(access_test::wait_until([&] { return handle.use_count() == 3; }));

  // The read fails while the device stays on the bus: the reader ends
  // silently and lets go of its copy.
  std::string out = access_test::capture_stdout([&] {
    v->fail_reads(1);
    EXPECT_TRUE(access_test::wait_until([&] { return handle.use_count() == 2; }));
  });
  EXPECT_EQ(out, "");
  ASSERT_TRUE(v->plugged());

  // Later passes still see the interface: its entry stays, and it gets neither
  // a new opener nor a new reader.
  out = access_test::capture_stdout([&] {
    for (int i = 0; i < 3; ++i) runtime::block_on(usb_detect::detection_pass(window()));
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(access_test::paths_of(access_test::vendor_devs()), std::vector<std::string>{"/emu/vendor/failread"});
  EXPECT_EQ(v->open_attempts(), 1);
  EXPECT_EQ(v->closes(), 0);
  EXPECT_EQ(handle.use_count(), 2);  // the list's entry and ours

  // Nobody reads its reports any more.
  hall()->set_key_travel(ui_shell::UiKeyTravel{0.0f, true});
  const auto reads = count_reads(v);
  v->push_input({0x05, 0x1B, 0x44});
  EXPECT_FALSE(access_test::wait_until([&] { return count_reads(v) > reads; }, std::chrono::milliseconds(200)));
  EXPECT_EQ(hall()->key_travel().value, 0.0f);
}

TEST_F(VendorReports, ClosedOnceEveryHolderIsGone) {
  auto v = plug_vendor("/emu/vendor/close");
  ASSERT_EQ(access_test::vendor_devs().size(), 1u);
  hid_emu::unplug("/emu/vendor/close");
  runtime::block_on(usb_detect::detection_pass(window()));
  ASSERT_TRUE(access_test::wait_until([&] { return v->closes() == 1; }));
  EXPECT_EQ(v->opens(), 1);
}

TEST_F(VendorReports, ReplugGetsANewReader) {
  auto v = plug_vendor("/emu/vendor/again");
  hid_emu::unplug("/emu/vendor/again");
  runtime::block_on(usb_detect::detection_pass(window()));
  ASSERT_TRUE(access_test::wait_until([&] { return v->closes() == 1; }));

  auto w = plug_vendor("/emu/vendor/again");
  ASSERT_EQ(access_test::vendor_devs().size(), 1u);
  hall()->set_key_travel(ui_shell::UiKeyTravel{0.0f, true});
  w->push_input({0x05, 0x1B, 0x44});
  ASSERT_TRUE(access_test::wait_until([&] { return hall()->key_travel().value == 2.0f; }));
}

}  // namespace
