// The upgrades of the device-upgrade page (on_loop_upgrade, on_stop_loop_upgrade)
// against virtual boot devices: the counts, the cycle's whole seconds, the stop
// after the current cycle, single mode, a device that stays away, and two
// loops sharing one flag.
#include "hid_emu/models/boot_family.h"
#include "repeat_loader.h"
#include "runtime/runtime.h"
#include "store/loop_upgrade.h"
#include "store/texts.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using hid_emu::models::boot_family::BootLoaderDevice;
using runtime::Wait;
using runtime::WaitKind;
using store_test::StoreWorld;
using upgrade::method::UpgradeMethod;
using Clock = std::chrono::system_clock;

// The upgrade sends the firmware file from this offset on, so the first 0x10000 file bytes never
// reach the device.
constexpr std::size_t kKpxOffset = 0x10000;
constexpr const char* kPath = "/emu/tasks/loop";
// The last wait a finished single upgrade records is an Async wait of 3000 ms.
const Wait kAfterRun{WaitKind::Async, 3000};
// One missed device lookup records an Async wait of 1000 ms; a failed search leaves ten of them.
const Wait kLookupMiss{WaitKind::Async, 1000};

// Byte i is (i * 7 + 3) modulo 256, for example i = 1 gives 10. A shifted or dropped byte
// therefore changes the image the device receives.
hid_emu::Bytes firmware_file_bytes() {
  hid_emu::Bytes bytes(kKpxOffset + 0x1234);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// The image a boot device should hold after a good cycle: the last 0x1234 bytes of the file.
hid_emu::Bytes expected_image() {
  const auto file = firmware_file_bytes();
  return hid_emu::Bytes(file.begin() + kKpxOffset, file.end());
}

// The request as the upgrade page builds it: method KPX with a 5 ms packet delay; only endless
// varies.
ui_shell::UiDUpgrade page_request(const std::string& path, bool endless) {
  ui_shell::UiDUpgrade r;
  r.path = QString::fromStdString(path);
  r.method = "KPX";
  r.delay = 5;
  r.endless = endless;
  return r;
}

// The row the device list shows for a boot loader at the path, plugged yet or not.
ui_shell::UiDDev boot_row(const std::string& path) {
  namespace boot_family = hid_emu::models::boot_family;
  // Fills in the boot family's interface, usage page and usage, so the row matches a boot loader
  // whether or not one is plugged.
  ui_shell::UiDDev r = store_test::row_for(path, ui_shell::UiDKind::Boot);
  r.interface_number = boot_family::kInterface;
  r.usage_page = boot_family::kUsagePage;
  r.usage = boot_family::kUsage;
  return r;
}

class LoopUpgrade : public ::testing::Test {
 protected:
  void SetUp() override {
    store_test::reset_world();
    // Each test gets a fresh firmware file; its path is what page_request passes on.
    file = store_test::write_file("loop_firmware.bin", firmware_file_bytes());
  }
  void TearDown() override { store_test::reset_world(); }

  // Plugs a device of the given type and lists it in boot mode, so the upgrade task can find it at
  // the path.
  template <class Device>
  std::shared_ptr<Device> plug_listed(const std::string& path) {
    auto dev = std::make_shared<Device>(path);
    hid_emu::plug(dev);
    store_test::list_device(*dev, UpgradeMethod::KPX, device_manage::kModeBoot);
    return dev;
  }

  StoreWorld world;
  std::string file;
  // Built from kPath alone, so tests without a device can still start an upgrade from this row.
  ui_shell::UiDDev row = boot_row(kPath);
};

TEST_F(LoopUpgrade, SingleUpgradeRunsOneCycleAndCountsIt) {
  auto boot = plug_listed<BootLoaderDevice>(kPath);
  // The list holds the row so the test can check that the run empties it.
  world.device().set_device_list({row});
  store_test::StdoutCapture capture;
  world.device().on_loop_upgrade(row, page_request(file, false));
  ASSERT_TRUE(world.wait_upgrade_end());
  const std::string out = capture.take();

  // The printed output starts with the request line: method, delay, endless and file path.
  EXPECT_EQ(out.rfind("KPX 5 false " + file + "\n", 0), 0u) << out;
  EXPECT_EQ(boot->image(), expected_image());
  EXPECT_EQ(boot->start_frames(), 1);
  // The middle field counts the finished cycle; the cycle-time test counts two runs there.
  EXPECT_EQ(world.device().upgrade_count(), (ui_shell::UiUpgradeCount{0, 1, 0}));
  EXPECT_TRUE(world.load_texts().empty());
  const auto progress = world.progress_reports();
  ASSERT_GE(progress.size(), 2u);
  // Progress starts at the device path with 0 and ends with an empty path, so the page is left
  // clear after the run.
  EXPECT_EQ(progress.front(), (ui_shell::UiProgress{kPath, 0.0f}));
  EXPECT_EQ(progress.back(), (ui_shell::UiProgress{"", 0.0f}));
  // Detection is stopped during the run (see the printed line below) and must be back on
  // afterwards.
  EXPECT_TRUE(store_test::detection_on());
  // Both the page list and the listed paths are emptied by the run.
  EXPECT_TRUE(world.device().device_list().isEmpty());
  EXPECT_TRUE(store_test::listed_paths().empty());
  EXPECT_NE(out.find("停止设备识别\n"), std::string::npos);
  EXPECT_EQ(runtime::take_waits().back(), kAfterRun);
}

TEST_F(LoopUpgrade, CycleTimeIsTheDriverRunInWholeSeconds) {
  // Truncates to whole seconds: 2900 ms gives 2 and 3 s gives 3. An end before the start gives 0
  // rather than a wrapped value.
  EXPECT_EQ(store::whole_seconds(Clock::time_point{}, Clock::time_point{} + std::chrono::milliseconds(2900)), 2u);
  EXPECT_EQ(store::whole_seconds(Clock::time_point{}, Clock::time_point{} + std::chrono::seconds(3)), 3u);
  EXPECT_EQ(store::whole_seconds(Clock::time_point{} + std::chrono::seconds(5), Clock::time_point{}), 0u);

  // Two runs timed by a clock that moves 2.9 s and then 7.5 s per driver run:
  // each replaces total_time, neither adds to it.
  auto boot = plug_listed<store_test::RepeatLoader>(kPath);
  for (auto run_ms : {2900, 7500}) {
    // Fresh for each run, so that run's first clock call returns the epoch and later calls return
    // epoch + run_ms. Each run thus measures exactly run_ms.
    auto calls = std::make_shared<int>(0);
    store::LoopUpgradeJob job;
    job.window = world.weak();
    job.row = row;
    job.key = kPath;
    job.method = UpgradeMethod::KPX;
    job.firmware = firmware_file_bytes();
    job.packet_delay_ms = 5;
    job.flag = std::make_shared<store::LoopFlag>(false);
    job.clock = [calls, run_ms] {
      return Clock::time_point{} + std::chrono::milliseconds((*calls)++ == 0 ? 0 : run_ms);
    };
    store_test::StdoutCapture capture;
    // Runs the task to its end on this thread, so the two runs cannot overlap.
    runtime::block_on(store::loop_upgrade_task(std::move(job), std::nullopt));
    // Listed again because a run leaves the device list empty (as the single-upgrade test shows);
    // the second run could not find it otherwise.
    store_test::list_device(*boot, UpgradeMethod::KPX, device_manage::kModeBoot);
  }
  world.load_texts();
  // Two successes, and total time 7: the 7500 ms run truncated, replacing the 2 from the first run
  // rather than adding to give 9.
  EXPECT_EQ(world.device().upgrade_count(), (ui_shell::UiUpgradeCount{0, 2, 7}));
}

TEST_F(LoopUpgrade, EndlessRunsUntilStopAfterTheCurrentCycle) {
  // A stop while no loop runs only says so; the next loop starts normally.
  world.device().on_stop_loop_upgrade();
  ASSERT_TRUE(world.wait_until([&] { return world.load().load_text() == store::texts::kStopAfterCurrent; }));
  // Cleared so that the wait after the second stop sees a new post, not this one.
  world.load().set_load_text("");

  auto boot = plug_listed<store_test::RepeatLoader>(kPath);
  store_test::StdoutCapture capture;
  world.device().on_loop_upgrade(row, page_request(file, true));
  // Waits for two finished images, proving the endless loop started a second cycle.
  ASSERT_TRUE(world.wait_until([&] { return boot->images().size() >= 2; }));
  world.device().on_stop_loop_upgrade();
  // The text is posted once the flag is cleared: from then on only the cycle
  // in progress may complete.
  ASSERT_TRUE(world.wait_until([&] { return world.load().load_text() == store::texts::kStopAfterCurrent; }));
  // Images counted once the stop text is seen; at most the cycle then in progress may add one
  // more.
  const std::size_t at_stop = boot->images().size();
  ASSERT_TRUE(world.wait_upgrade_end());
  (void)capture.take();

  // The cycle in progress is completed and counted; no new one starts.
  const std::size_t done = boot->images().size();
  EXPECT_TRUE(done == at_stop || done == at_stop + 1) << at_stop << " then " << done;
  // Every cycle wrote the full expected image, with no partial image from the stopped run.
  EXPECT_EQ(boot->images(), std::vector<hid_emu::Bytes>(done, expected_image()));
  EXPECT_TRUE(boot->errors().empty()) << boot->errors().front();
  // Each completed image is one success, so the count must equal the image count.
  EXPECT_EQ(world.device().upgrade_count().success, static_cast<int>(done));
  EXPECT_EQ(world.device().upgrade_count().failed, 0);
  EXPECT_EQ(world.load().load_text(), store::texts::kStopAfterCurrent);
  EXPECT_EQ(world.device().progress(), (ui_shell::UiProgress{"", 0.0f}));
  EXPECT_TRUE(store_test::detection_on());
}

// The device fails at packet 2. The loop is endless, yet it must end after this first cycle.
TEST_F(LoopUpgrade, FailingCycleEndsTheEndlessLoop) {
  auto boot = std::make_shared<BootLoaderDevice>(kPath);
  BootLoaderDevice::Faults faults;
  faults.fail_packet = 2;
  boot->set_faults(faults);
  hid_emu::plug(boot);
  store_test::list_device(*boot, UpgradeMethod::KPX, device_manage::kModeBoot);
  store_test::StdoutCapture capture;
  world.device().on_loop_upgrade(row, page_request(file, true));
  ASSERT_TRUE(world.wait_upgrade_end());
  (void)capture.take();

  EXPECT_EQ(boot->start_frames(), 1);
  // Nothing is sent to the device once the failure has happened.
  EXPECT_EQ(boot->frames_after_failure(), 0);
  EXPECT_EQ(world.device().upgrade_count(), (ui_shell::UiUpgradeCount{1, 0, 0}));
  // The failure text is the only text shown, and the count records one failure.
  EXPECT_EQ(world.load_texts(), std::vector<QString>{"发送升级数据失败"});
  EXPECT_EQ(world.device().progress(), (ui_shell::UiProgress{"", 0.0f}));
}

// No device is plugged, so the single upgrade can only miss its lookup.
TEST_F(LoopUpgrade, SingleUpgradeWithoutItsDeviceEndsWithNotFound) {
  (void)runtime::take_waits();
  store_test::StdoutCapture capture;
  world.device().on_loop_upgrade(row, page_request(file, false));
  ASSERT_TRUE(world.wait_upgrade_end());
  (void)capture.take();
  EXPECT_EQ(world.load_texts(), std::vector<QString>{store::texts::kDeviceNotFound});
  EXPECT_EQ(world.device().upgrade_count(), (ui_shell::UiUpgradeCount{}));
  // One search of ten 1000 ms misses, then the run gives up with kDeviceNotFound.
  EXPECT_EQ(runtime::take_waits(), std::vector<Wait>(10, kLookupMiss));
  EXPECT_EQ(world.device().progress(), (ui_shell::UiProgress{"", 0.0f}));
  EXPECT_TRUE(store_test::detection_on());
}

TEST_F(LoopUpgrade, EndlessLoopWithoutItsDeviceKeepsLookingUntilStopped) {
  (void)runtime::take_waits();
  store_test::StdoutCapture capture;
  world.device().on_loop_upgrade(row, page_request(file, true));
  // Let it miss a few cycles (time runs at factor 0, so they come quickly).
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  world.device().on_stop_loop_upgrade();
  ASSERT_TRUE(world.wait_upgrade_end());
  (void)capture.take();

  const auto waits = runtime::take_waits();
  // The endless loop repeats whole searches of ten misses each, so the count is a positive
  // multiple of ten.
  ASSERT_GE(waits.size(), 10u);
  EXPECT_EQ(waits.size() % 10, 0u);
  EXPECT_EQ(waits, std::vector<Wait>(waits.size(), kLookupMiss));
  EXPECT_EQ(world.device().upgrade_count(), (ui_shell::UiUpgradeCount{}));
  // No not-found text appears for the endless loop; only the stop text is shown.
  EXPECT_EQ(world.load_texts(), std::vector<QString>{store::texts::kStopAfterCurrent});
}

TEST_F(LoopUpgrade, TwoLoopsShareOneFlag) {
  // The page allows one upgrade at a time, but the tasks themselves share the
  // flag: one stop ends every loop after its current cycle.
  const std::string other = "/emu/tasks/loop-2";
  auto first = plug_listed<store_test::RepeatLoader>(kPath);
  auto second = plug_listed<store_test::RepeatLoader>(other);
  auto flag = std::make_shared<store::LoopFlag>(false);
  // Raised by each wrapper coroutine once its loop task has returned.
  std::atomic<int> ended{0};
  auto start = [&](const std::string& path) {
    store::LoopUpgradeJob job;
    job.window = world.weak();
    job.row = store_test::row_for(path, ui_shell::UiDKind::Boot);
    job.key = path;
    job.method = UpgradeMethod::KPX;
    job.firmware = firmware_file_bytes();
    job.packet_delay_ms = 5;
    job.endless = true;
    job.flag = flag;
    // The coroutine takes the job by value and ended by reference. ended outlives both tasks
    // because the test waits for it to reach 2 before returning.
    runtime::spawn([](store::LoopUpgradeJob job, std::atomic<int>& ended) -> runtime::Task<void> {
      co_await store::loop_upgrade_task(std::move(job), std::nullopt);
      ++ended;
    }(std::move(job), ended));
  };
  store_test::StdoutCapture capture;
  start(kPath);
  start(other);
  ASSERT_TRUE(world.wait_until([&] { return first->images().size() >= 1 && second->images().size() >= 1; }));
  // One stop on the shared flag must end both loops.
  runtime::block_on(store::stop_loop_upgrade_task(world.weak(), flag));
  ASSERT_TRUE(world.wait_until([&] { return ended == 2; }));
  (void)capture.take();
  EXPECT_TRUE(first->errors().empty());
  EXPECT_TRUE(second->errors().empty());
  // Every image written by either device counts as one success in the shared count.
  EXPECT_EQ(world.device().upgrade_count().success, static_cast<int>(first->images().size() + second->images().size()));
}

}  // namespace
