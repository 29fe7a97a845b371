// The Hall-keyboard commands through their callbacks: every frame byte for
// byte, the waits, the texts and properties shown, a failed send, and a device
// that is not found.
#include "hid_emu/models/access_models.h"
#include "runtime/runtime.h"
#include "store/hall_tasks.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace {

using hid_emu::Bytes;
using hid_emu::models::CommandDevice;
using runtime::Wait;
using runtime::WaitKind;
using store_test::StoreWorld;

constexpr const char* kPath = "/emu/tasks/hall";

// Builds a 66-byte frame: the head bytes first, then zeros. In every expected frame below, the
// first eight bytes add up to 0xFF modulo 256. For example, 0x1A + 0x24 + 0x01 + 0xC0 = 0xFF, so
// the eighth byte of each head follows from the seven before it.
Bytes frame(std::vector<std::uint8_t> head) {
  Bytes f(66, 0);
  std::copy(head.begin(), head.end(), f.begin());
  return f;
}

// Turns a list of milliseconds into Async waits in the same order. An empty list gives no waits,
// which is what the cases with no waits expect from runtime::take_waits.
std::vector<Wait> async_waits(std::vector<std::uint64_t> ms) {
  std::vector<Wait> w;
  for (auto m : ms) w.push_back({WaitKind::Async, m});
  return w;
}

// One Hall command case. busy is the name expected in the busy list while the task runs. invoke
// calls the callback under test. failing_sends is how many sends the device rejects. frames and
// waits are what must be recorded. key_travel and calibrating are the store values expected
// afterwards.
struct HallCase {
  const char* name;
  const char* busy;
  std::function<void(ui_shell::HallStore&, const ui_shell::UiDDev&)> invoke;
  int failing_sends;
  std::vector<Bytes> frames;
  std::vector<std::uint64_t> waits;
  QString status;  // status_text afterwards (it starts as "old")
  ui_shell::UiKeyTravel key_travel;
  bool calibrating;
};

// Set as the status text before each run, so a case that expects kOld shows that its callback left
// the text alone.
const QString kOld = "old";

// Built once and shared by both tests; the second test replays every command against a missing
// device. Half-transparent red gives the same frame as red, so alpha plays no part. A colour
// outside the four named ones still sends index 0 but shows no text. A travel of 36 goes out as
// 0x24 and is shown as 3.8 mm. Calibration start sends three frames with two 2000 ms waits between
// them.
const std::vector<HallCase>& hall_cases() {
  static const std::vector<HallCase> cases = {
      {"red",
       "on_set_color",
       [](auto& h, auto& r) { h.on_set_color(r, QColor(255, 0, 0)); },
       0,
       {frame({0x42, 0x00, 0, 0, 0, 0, 0, 0xBD})},
       {},
       "设备灯光颜色设置为红色",
       {},
       false},
      {"half-transparent red",
       "on_set_color",
       [](auto& h, auto& r) { h.on_set_color(r, QColor(255, 0, 0, 128)); },
       0,
       {frame({0x42, 0x00, 0, 0, 0, 0, 0, 0xBD})},
       {},
       "设备灯光颜色设置为红色",
       {},
       false},
      {"green",
       "on_set_color",
       [](auto& h, auto& r) { h.on_set_color(r, QColor(0, 255, 0)); },
       0,
       {frame({0x42, 0x01, 0, 0, 0, 0, 0, 0xBC})},
       {},
       "设备灯光颜色设置为绿色",
       {},
       false},
      {"blue",
       "on_set_color",
       [](auto& h, auto& r) { h.on_set_color(r, QColor(0, 0, 255)); },
       0,
       {frame({0x42, 0x02, 0, 0, 0, 0, 0, 0xBB})},
       {},
       "设备灯光颜色设置为蓝色",
       {},
       false},
      {"white",
       "on_set_color",
       [](auto& h, auto& r) { h.on_set_color(r, QColor(255, 255, 255)); },
       0,
       {frame({0x42, 0x03, 0, 0, 0, 0, 0, 0xBA})},
       {},
       "设备灯光颜色设置为白色",
       {},
       false},
      {"another colour",
       "on_set_color",
       [](auto& h, auto& r) { h.on_set_color(r, QColor(0x12, 0x34, 0x56)); },
       0,
       {frame({0x42, 0x00, 0, 0, 0, 0, 0, 0xBD})},
       {},
       "",
       {},
       false},
      {"colour not sent",
       "on_set_color",
       [](auto& h, auto& r) { h.on_set_color(r, QColor(255, 0, 0)); },
       1,
       {},
       {},
       "设备灯光颜色设置失败",
       {},
       false},
      {"travel 36",
       "on_set_travel",
       [](auto& h, auto& r) { h.on_set_travel(r, 36); },
       0,
       {frame({0x1A, 0, 0, 0, 0x24, 0x01, 0, 0xC0})},
       {},
       "行程已设置成3.8mm, 请进入按键测试",
       {},
       false},
      {"travel 0",
       "on_set_travel",
       [](auto& h, auto& r) { h.on_set_travel(r, 0); },
       0,
       {frame({0x1A, 0, 0, 0, 0x00, 0x01, 0, 0xE4})},
       {},
       "行程已设置成0.2mm, 请进入按键测试",
       {},
       false},
      {"travel 48",
       "on_set_travel",
       [](auto& h, auto& r) { h.on_set_travel(r, 48); },
       0,
       {frame({0x1A, 0, 0, 0, 0x30, 0x01, 0, 0xB4})},
       {},
       "行程已设置成5.0mm, 请进入按键测试",
       {},
       false},
      {"travel not sent",
       "on_set_travel",
       [](auto& h, auto& r) { h.on_set_travel(r, 36); },
       1,
       {},
       {},
       "行程设置失败",
       {},
       false},
      {"simulation on",
       "on_start_report",
       [](auto& h, auto& r) { h.on_start_report(r); },
       0,
       {frame({0x1B, 0x01, 0, 0, 0, 0, 0, 0xE3})},
       {},
       "按键行程模拟开始, 不使用请程序!!!",
       {0.0f, true},
       false},
      {"simulation on, not sent",
       "on_start_report",
       [](auto& h, auto& r) { h.on_start_report(r); },
       1,
       {},
       {},
       "行程模拟开始失败",
       {},
       false},
      {"simulation off",
       "on_stop_report",
       [](auto& h, auto& r) { h.on_stop_report(r); },
       0,
       {frame({0x1B, 0x00, 0, 0, 0, 0, 0, 0xE4})},
       {},
       "",
       {0.0f, false},
       false},
      {"restore defaults",
       "on_set_reset",
       [](auto& h, auto& r) { h.on_set_reset(r); },
       0,
       {frame({0x02, 0, 0, 0, 0, 0, 0, 0xFD})},
       {5000},
       kOld,
       {},
       false},
      {"calibration start",
       "on_calibrate_travel",
       [](auto& h, auto& r) { h.on_calibrate_travel(r, true); },
       0,
       {frame({0x1C, 0x01, 0, 0, 0, 0, 0, 0xE2}), frame({0x1C, 0x00, 0, 0, 0, 0, 0, 0xE3}),
        frame({0x1E, 0x01, 0, 0, 0, 0, 0, 0xE0})},
       {2000, 2000},
       "行程校准开始, 请将所有按键摁到底",
       {},
       true},
      {"calibration stop",
       "on_calibrate_travel",
       [](auto& h, auto& r) { h.on_calibrate_travel(r, false); },
       0,
       {frame({0x1E, 0x00, 0, 0, 0, 0, 0, 0xE1})},
       {500},
       "",
       {},
       false},
  };
  return cases;
}

// The world is reset before and after each test so that no device, wait or text carries over
// between tests.
class HallTasks : public ::testing::Test {
 protected:
  void SetUp() override { store_test::reset_world(); }
  void TearDown() override { store_test::reset_world(); }
};

TEST_F(HallTasks, FramesWaitsAndTexts) {
  for (const auto& c : hall_cases()) {
    SCOPED_TRACE(c.name);
    // Reset for each case as well, since every case plugs a device at the same path.
    store_test::reset_world();
    StoreWorld w;
    // A known starting text lets a case tell "left unchanged" (kOld) apart from "cleared" (empty).
    w.hall().set_status_text(kOld);
    // Cases that expect calibrating to be true start it at false, so the expectation proves the
    // callback set it.
    if (c.calibrating) w.hall().set_calibrating(false);
    auto dev = std::make_shared<CommandDevice>(hid_emu::models::shown_device(kPath));
    hid_emu::plug(dev);
    // Listing the device lets the row built by row_for resolve to it. Without this, the run would
    // take the not-found path of the second test.
    store_test::list_device(*dev, upgrade::method::UpgradeMethod::KPX);
    // With one failing send, the single command frame is rejected: no frame is recorded, and the
    // failure text is expected instead of the success text.
    if (c.failing_sends) dev->fail_sends(c.failing_sends);
    (void)runtime::take_waits();
    store_test::StdoutCapture capture;

    c.invoke(w.hall(), store_test::row_for(kPath));
    ASSERT_TRUE(w.wait_busy_cycle());
    (void)capture.take();

    // Two snapshots of the busy list: the callback's name while it runs, then empty once it has
    // finished.
    EXPECT_EQ(w.load_lists(), (std::vector<QStringList>{{c.busy}, {}}));
    EXPECT_EQ(dev->frames(), c.frames);
    EXPECT_EQ(runtime::take_waits(), async_waits(c.waits));
    EXPECT_EQ(w.hall().status_text(), c.status);
    EXPECT_EQ(w.hall().key_travel(), c.key_travel);
    EXPECT_EQ(w.hall().calibrating(), c.calibrating);
  }
}

// The device is never plugged, so every lookup of the row misses.
TEST_F(HallTasks, DeviceNotFoundSendsNothingAndChangesNothing) {
  for (const auto& c : hall_cases()) {
    SCOPED_TRACE(c.name);
    StoreWorld w;
    w.hall().set_status_text(kOld);
    (void)runtime::take_waits();
    c.invoke(w.hall(), store_test::row_for(kPath));
    ASSERT_TRUE(w.wait_busy_cycle());
    EXPECT_EQ(w.load_lists(), (std::vector<QStringList>{{c.busy}, {}}));
    // A miss records ten Async waits of 1000 ms, whichever command was asked for. Nothing is sent
    // and no store value moves.
    EXPECT_EQ(runtime::take_waits(), std::vector<Wait>(10, {WaitKind::Async, 1000}));
    EXPECT_EQ(w.hall().status_text(), kOld);
    EXPECT_EQ(w.hall().key_travel(), ui_shell::UiKeyTravel{});
    EXPECT_FALSE(w.hall().calibrating());
  }
}

TEST_F(HallTasks, ColourMappingAndTravelText) {
  // Alpha is dropped: (0x12, 0x34, 0x56, alpha 0x20) gives 0x123456.
  EXPECT_EQ(store::color_to_rgb(QColor(0x12, 0x34, 0x56, 0x20)), 0x123456u);
  EXPECT_EQ(store::hall_color(0xFFFFFF).index, 3);
  // 0xFF0001 is one step from pure red yet is not matched. It falls back to index 0 with empty
  // text, like the "another colour" case.
  EXPECT_EQ(store::hall_color(0xFF0001).index, 0);
  EXPECT_EQ(store::hall_color(0xFF0001).text, "");
  // The shown travel is (value + 2) / 10 mm with one decimal. So 36 gives 3.8, -2 gives 0.0 and
  // 253 gives 25.5; the case table agrees (0 gives 0.2, 48 gives 5.0).
  EXPECT_EQ(store::travel_mm_text(36), "3.8");
  EXPECT_EQ(store::travel_mm_text(-2), "0.0");
  EXPECT_EQ(store::travel_mm_text(253), "25.5");
}

}  // namespace
