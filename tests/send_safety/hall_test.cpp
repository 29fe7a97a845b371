// The Hall keyboard's simulation and calibration starts show as started only
// when their frames went out; a failed send shows the failure text, leaves the
// state off and sends nothing more. The stops show as stopped whatever the
// send did, so the user can always get out.
#include "fail_nth_send.h"
#include "store_fixture.h"

#include "hid_emu/models/access_models.h"
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using hid_emu::Bytes;
using hid_emu::models::CommandDevice;
using runtime::Wait;
using runtime::WaitKind;
using send_safety::FailNthSend;
using store_test::StoreWorld;

// The emulated device is plugged under this path and its UI row is looked up by it.
constexpr const char* kPath = "/emu/send_safety/hall";
const QString kOld = "old";

// Each expected frame is 66 bytes: the given head, then zeros.
Bytes frame(std::vector<std::uint8_t> head) {
  Bytes f(66, 0);
  std::copy(head.begin(), head.end(), f.begin());
  return f;
}

// In each head the last byte brings the eight bytes to a sum of 0xFF, e.g. 0x1B + 0x01 + 0xE3 =
// 0xFF.
const Bytes kSimulationOn = frame({0x1B, 0x01, 0, 0, 0, 0, 0, 0xE3});
const Bytes kSimulationOff = frame({0x1B, 0x00, 0, 0, 0, 0, 0, 0xE4});
const Bytes kCalibration1 = frame({0x1C, 0x01, 0, 0, 0, 0, 0, 0xE2});
const Bytes kCalibration2 = frame({0x1C, 0x00, 0, 0, 0, 0, 0, 0xE3});
const Bytes kCalibration3 = frame({0x1E, 0x01, 0, 0, 0, 0, 0, 0xE0});
const Bytes kCalibrationStop = frame({0x1E, 0x00, 0, 0, 0, 0, 0, 0xE1});

// failing_send of -1 arms no failure. frames lists only what reached the device, waits the async
// pauses recorded, and the last three fields the state expected afterwards.
struct Case {
  const char* name;
  const char* busy;
  std::function<void(ui_shell::HallStore&, const ui_shell::UiDDev&)> invoke;
  int failing_send;         // counting from 0
  ui_shell::UiKeyTravel key_travel_before;
  bool calibrating_before;
  std::vector<Bytes> frames;  // the frames that reached the device
  std::vector<std::uint64_t> waits;
  QString status;
  ui_shell::UiKeyTravel key_travel;
  bool calibrating;
};

const std::vector<Case>& cases() {
  const auto start_report = [](ui_shell::HallStore& h, const ui_shell::UiDDev& r) { h.on_start_report(r); };
  const auto stop_report = [](ui_shell::HallStore& h, const ui_shell::UiDDev& r) { h.on_stop_report(r); };
  const auto calibrate = [](ui_shell::HallStore& h, const ui_shell::UiDDev& r) { h.on_calibrate_travel(r, true); };
  const auto stop_calibration = [](ui_shell::HallStore& h, const ui_shell::UiDDev& r) {
    h.on_calibrate_travel(r, false);
  };
  const ui_shell::UiKeyTravel off{};
  const ui_shell::UiKeyTravel on{0.5f, true};
  // For "calibration step 3 not sent", failing_send 2 lets sends 0 and 1 reach the device with a
  // 2000 ms wait after each, then the third fails, so calibration stays off. The stop cases expect
  // the same end state whether or not their frame went out.
  static const std::vector<Case> all = {
      {"simulation on not sent", "on_start_report", start_report, 0, off, false, {}, {}, "行程模拟开始失败", off,
       false},
      {"calibration step 1 not sent", "on_calibrate_travel", calibrate, 0, off, false, {}, {}, "行程校准开始失败", off,
       false},
      {"calibration step 2 not sent", "on_calibrate_travel", calibrate, 1, off, false, {kCalibration1}, {2000},
       "行程校准开始失败", off, false},
      {"calibration step 3 not sent", "on_calibrate_travel", calibrate, 2, off, false, {kCalibration1, kCalibration2},
       {2000, 2000}, "行程校准开始失败", off, false},
      // Stops: shown as stopped although the device did not get the frame.
      {"simulation off not sent", "on_stop_report", stop_report, 0, on, false, {}, {}, "", {0.0f, false}, false},
      {"calibration stop not sent", "on_calibrate_travel", stop_calibration, 0, off, true, {}, {500}, "", off, false},
      // The same commands whose sends succeed, for contrast.
      {"simulation on", "on_start_report", start_report, -1, off, false, {kSimulationOn}, {},
       "按键行程模拟开始, 不使用请程序!!!", {0.0f, true}, false},
      {"simulation off", "on_stop_report", stop_report, -1, on, false, {kSimulationOff}, {}, "", {0.0f, false}, false},
      {"calibration start", "on_calibrate_travel", calibrate, -1, off, false,
       {kCalibration1, kCalibration2, kCalibration3}, {2000, 2000}, "行程校准开始, 请将所有按键摁到底", off, true},
      {"calibration stop", "on_calibrate_travel", stop_calibration, -1, off, true, {kCalibrationStop}, {500}, "", off,
       false},
  };
  return all;
}

// Turns plain millisecond counts into Async Wait records so they compare directly with
// runtime::take_waits().
std::vector<Wait> async_waits(const std::vector<std::uint64_t>& ms) {
  std::vector<Wait> w;
  for (auto m : ms) w.push_back({WaitKind::Async, m});
  return w;
}

class HallSendSafety : public ::testing::Test {
 protected:
  void SetUp() override { store_test::reset_world(); }
  void TearDown() override { store_test::reset_world(); }
};

// The world is reset for each case, so no plugged device or store state carries over from the case
// before.
TEST_F(HallSendSafety, StartsShowOnlyWhatWasSentStopsAlwaysStop) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    store_test::reset_world();
    StoreWorld w;
    w.hall().set_status_text(kOld);
    w.hall().set_key_travel(c.key_travel_before);
    w.hall().set_calibrating(c.calibrating_before);
    // FailNthSend makes send number failing_send fail on the bus, after every earlier report was
    // taken by the model.
    auto dev = std::make_shared<FailNthSend<CommandDevice>>(hid_emu::models::shown_device(kPath));
    if (c.failing_send >= 0) dev->fail_send(c.failing_send);
    hid_emu::plug(dev);
    // Listing the device makes row_for(kPath) resolve to it; waits from this setup are then
    // discarded so only the command's waits are compared.
    store_test::list_device(*dev, upgrade::method::UpgradeMethod::KPX);
    (void)runtime::take_waits();
    store_test::StdoutCapture capture;

    c.invoke(w.hall(), store_test::row_for(kPath));
    // The task marks itself busy under its callback's name and clears the mark at its end, which
    // gives the load lists {busy} then {}.
    ASSERT_TRUE(w.wait_busy_cycle());
    const std::string out = capture.take();

    EXPECT_EQ(w.load_lists(), (std::vector<QStringList>{{c.busy}, {}}));
    EXPECT_EQ(dev->frames(), c.frames);  // nothing after a failed send
    // Counting sent reports as well as frames shows that the failed report never reached the model
    // and that nothing was sent after it.
    EXPECT_EQ(dev->sent_reports().size(), c.frames.size());
    EXPECT_EQ(runtime::take_waits(), async_waits(c.waits));
    EXPECT_EQ(w.hall().status_text(), c.status);
    EXPECT_EQ(w.hall().key_travel(), c.key_travel);
    EXPECT_EQ(w.hall().calibrating(), c.calibrating);
    // The send error line is printed exactly when a failure was injected, for starts and stops
    // alike.
    EXPECT_EQ(out.find("Send Msg Error: ") != std::string::npos, c.failing_send >= 0);
  }
}

}  // namespace
