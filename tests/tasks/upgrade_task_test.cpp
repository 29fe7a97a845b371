// The control-panel upgrade (on_start_upgrade) against virtual boot devices
// through the upgrade driver: the image the device receives, the progress
// sequence over one, two and three methods, detection switched off around the
// transfers, every failure with its text (or silence), the device found again
// by detection afterwards, and one upgrade at a time.
#include "access_fixture.h"
#include "firmware/builtin_image.h"
#include "hid_emu/models/boot_family.h"
#include "repeat_loader.h"
#include "runtime/runtime.h"
#include "store/texts.h"
#include "store/upgrade_task.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>

namespace {

using hid_emu::models::boot_family::BootLoaderDevice;
using runtime::Wait;
using runtime::WaitKind;
using store_test::StoreWorld;
using upgrade::method::UpgradeMethod;
using M = UpgradeMethod;

constexpr std::size_t kKpxOffset = 0x10000;  // where the KPX boot loader's image starts in the file
constexpr const char* kPath = "/emu/tasks/boot";
constexpr const char* kDetectOff = "停止设备识别\n";
constexpr const char* kDetectOn = "开启设备识别\n";
constexpr const char* kSendDataFailed = "发送升级数据失败";

const Wait kAfterRun{WaitKind::Async, 3000};
const Wait kLookupMiss{WaitKind::Async, 1000};

hid_emu::Bytes builtin_kpx_image() {
  const auto* data = firmware::builtin_image_data();
  return hid_emu::Bytes(data + kKpxOffset, data + firmware::builtin_image_size());
}

ui_shell::UiDUpgrade panel_request(const QString& part) {
  ui_shell::UiDUpgrade r;
  r.name = part;
  r.delay = -1;
  return r;
}

// Fails when one of the lines is missing or out of order.
void expect_in_order(const std::string& out, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const auto& line : lines) {
    const std::size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << out;
    at = found + line.size();
  }
}

std::size_t occurrences(const std::string& out, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
  return n;
}

class UpgradeTask : public ::testing::Test {
 protected:
  void SetUp() override { store_test::reset_world(); }
  void TearDown() override { store_test::reset_world(); }

  StoreWorld world;
};

TEST_F(UpgradeTask, UsbPartUpgradesWithTheBuiltInImage) {
  auto boot = std::make_shared<BootLoaderDevice>(kPath);
  hid_emu::plug(boot);
  store_test::list_device(*boot, M::KPX, device_manage::kModeBoot);
  const auto row = store_test::row_for(kPath, ui_shell::UiDKind::Boot);
  world.device().set_device_list({row});
  (void)runtime::take_waits();

  store_test::StdoutCapture capture;
  world.device().on_start_upgrade(row, panel_request("USB"));
  ASSERT_TRUE(world.wait_upgrade_end());
  const std::string out = capture.take();

  EXPECT_EQ(boot->image(), builtin_kpx_image());
  EXPECT_TRUE(boot->end_ok());
  EXPECT_TRUE(boot->errors().empty()) << boot->errors().front();
  // Detection is off from before the first transfer until everything else is done.
  expect_in_order(out, {"Methods [KPX]\n", kDetectOff, "开始传输+++", kDetectOn});
  EXPECT_EQ(out.substr(out.size() - std::string(kDetectOn).size()), kDetectOn);
  EXPECT_TRUE(store_test::detection_on());

  const auto progress = world.progress_reports();
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), (ui_shell::UiProgress{kPath, 0.0f}));
  EXPECT_EQ(progress[progress.size() - 2], (ui_shell::UiProgress{kPath, 1.0f}));
  EXPECT_EQ(progress.back(), (ui_shell::UiProgress{"", 0.0f}));
  // Success shows no text; the row and the open entry are dropped for detection to rebuild.
  EXPECT_TRUE(world.load_texts().empty());
  EXPECT_TRUE(world.device().device_list().isEmpty());
  EXPECT_TRUE(store_test::listed_paths().empty());
  const auto waits = runtime::take_waits();
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits.back(), kAfterRun);
}

TEST_F(UpgradeTask, EmptyPartNameRunsTheDefaultMethods) {
  struct Case {
    const char* name;
    std::uint16_t pid;
    UpgradeMethod own;
    const char* methods_line;
    const char* text;  // null: success
  };
  // 3151:4025 stands in the boot list of the tests' support list; 3151:4099 does not.
  const Case cases[] = {
      {"boot device of the boot list", 0x4025, M::KPX, "Methods [KPX]\n", nullptr},
      {"boot device outside the boot list", 0x4099, M::MOUSE8K, "Methods [MOUSE8KRF]\n",
       "当前MOUSE8KRF升级文件为空(The current MOUSE8KRF upgrade file is empty)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_test::reset_world();
    StoreWorld w;
    auto info = hid_emu::models::boot_family::boot_device_info(kPath);
    info.pid = c.pid;
    auto boot = std::make_shared<BootLoaderDevice>(info);
    hid_emu::plug(boot);
    store_test::list_device(*boot, c.own, device_manage::kModeBoot);
    store_test::StdoutCapture capture;
    w.device().on_start_upgrade(store_test::row_for(kPath, ui_shell::UiDKind::Boot), panel_request(""));
    ASSERT_TRUE(w.wait_upgrade_end());
    EXPECT_NE(capture.take().find(c.methods_line), std::string::npos);
    if (c.text) {
      EXPECT_EQ(w.load_texts(), std::vector<QString>{QString::fromUtf8(c.text)});
      EXPECT_TRUE(boot->sent_reports().empty());
    } else {
      EXPECT_TRUE(w.load_texts().empty());
      EXPECT_EQ(boot->image(), builtin_kpx_image());
    }
  }
}

struct FailureCase {
  const char* name;
  bool listed;           // the device is in the open list
  UpgradeMethod method;  // the device's own method
  const char* part;
  bool failing_packet;  // the boot loader fails the send of packet 3
  const char* text;     // null: nothing shown
  bool started;         // detection went off and on again, progress marked the row
  bool device_reached;  // a frame reached the device
};

const FailureCase kFailures[] = {
    {"device gone at the start", false, M::KPX, "USB", false, nullptr, false, false},
    {"part name in lower case", true, M::KPX, "usb", false, store::texts::kNoControlUpgrade, false, false},
    {"no firmware for the method", true, M::MOUSE8K, "RF", false,
     "当前MOUSE8KRF升级文件为空(The current MOUSE8KRF upgrade file is empty)", true, false},
    {"no upgrade channel", true, M::Unknow, "USB", false,
     "无法找到当前设备的升级通道(Unable to find the upgrade channel for the current device)", true, false},
    {"the driver fails", true, M::KPX, "USB", true, kSendDataFailed, true, true},
};

TEST_F(UpgradeTask, FailuresShowTheirTextAndRestoreDetection) {
  for (const auto& c : kFailures) {
    SCOPED_TRACE(c.name);
    store_test::reset_world();
    StoreWorld w;
    auto boot = std::make_shared<BootLoaderDevice>(kPath);
    if (c.failing_packet) {
      BootLoaderDevice::Faults f;
      f.fail_packet = 3;
      boot->set_faults(f);
    }
    hid_emu::plug(boot);
    if (c.listed) store_test::list_device(*boot, c.method, device_manage::kModeBoot);
    const auto row = store_test::row_for(kPath, ui_shell::UiDKind::Boot);
    w.device().set_device_list({row});
    (void)runtime::take_waits();

    store_test::StdoutCapture capture;
    w.device().on_start_upgrade(row, panel_request(c.part));
    ASSERT_TRUE(w.wait_upgrade_end());
    const std::string out = capture.take();
    const auto waits = runtime::take_waits();

    if (c.text) {
      EXPECT_EQ(w.load_texts(), std::vector<QString>{QString::fromUtf8(c.text)});
    } else {
      EXPECT_TRUE(w.load_texts().empty());
    }
    EXPECT_EQ(occurrences(out, kDetectOff), c.started ? 1u : 0u) << out;
    EXPECT_EQ(occurrences(out, kDetectOn), c.started ? 1u : 0u) << out;
    EXPECT_TRUE(store_test::detection_on());
    EXPECT_EQ(w.device().device_list().isEmpty(), c.started);
    EXPECT_EQ(!boot->sent_reports().empty(), c.device_reached);
    EXPECT_EQ(boot->frames_after_failure(), 0);
    if (c.started) {
      // Progress marked the row and was given back; the text came after the 3 s pause.
      const auto progress = w.progress_reports();
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.front(), (ui_shell::UiProgress{kPath, 0.0f}));
      EXPECT_EQ(progress.back(), (ui_shell::UiProgress{"", 0.0f}));
      ASSERT_FALSE(waits.empty());
      EXPECT_EQ(waits.back(), kAfterRun);
    } else {
      EXPECT_TRUE(w.progress_reports().empty());
    }
    if (!c.listed) {
      EXPECT_EQ(waits, std::vector<Wait>(10, kLookupMiss));
      EXPECT_EQ(out, "");
    }
  }
}

TEST_F(UpgradeTask, DeviceGoneBeforeAMethodShowsNotFoundWithoutThePause) {
  (void)runtime::take_waits();
  store_test::StdoutCapture capture;
  runtime::block_on(
      store::run_upgrade_methods(world.weak(), store_test::row_for(kPath, ui_shell::UiDKind::Boot), kPath, {M::KPX}));
  const std::string out = capture.take();
  EXPECT_EQ(runtime::take_waits(), std::vector<Wait>(10, kLookupMiss));
  EXPECT_EQ(world.load_texts(), std::vector<QString>{store::texts::kDeviceNotFound});
  EXPECT_EQ(out, std::string(kDetectOff) + kDetectOn);
  EXPECT_EQ(world.progress_reports(), (std::vector<ui_shell::UiProgress>{{kPath, 0.0f}, {"", 0.0f}}));
  EXPECT_TRUE(store_test::detection_on());
}

TEST_F(UpgradeTask, ProgressFillsTheBarInOrderOverOneTwoAndThreeMethods) {
  for (std::size_t count = 1; count <= 3; ++count) {
    SCOPED_TRACE(count);
    store_test::reset_world();
    StoreWorld w;
    auto boot = std::make_shared<store_test::RepeatLoader>(kPath);
    hid_emu::plug(boot);
    store_test::list_device(*boot, M::KPX, device_manage::kModeBoot);
    (void)runtime::take_waits();
    store_test::StdoutCapture capture;
    runtime::block_on(store::run_upgrade_methods(w.weak(), store_test::row_for(kPath, ui_shell::UiDKind::Boot), kPath,
                                                 std::vector<UpgradeMethod>(count, M::KPX)));
    (void)capture.take();

    EXPECT_EQ(boot->images(), std::vector<hid_emu::Bytes>(count, builtin_kpx_image()));
    EXPECT_TRUE(boot->errors().empty()) << boot->errors().front();
    EXPECT_TRUE(w.load_texts().empty());

    auto progress = w.progress_reports();
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), (ui_shell::UiProgress{"", 0.0f}));
    progress.pop_back();
    // Every report carries the row's key and the bar never goes back; method
    // i starts at i / n and reaches (i + 1) / n.
    float last = 0.0f;
    for (const auto& p : progress) {
      EXPECT_EQ(p.key, kPath);
      EXPECT_GE(p.value, last);
      last = p.value;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const float base = static_cast<float>(i) / static_cast<float>(count);
      const float top = base + 1.0f / static_cast<float>(count);
      EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [&](const auto& p) { return p.value == base; }))
          << "base " << base;
      EXPECT_TRUE(
          std::any_of(progress.begin(), progress.end(), [&](const auto& p) { return std::abs(p.value - top) < 1e-6f; }))
          << "top " << top;
    }
    EXPECT_FLOAT_EQ(progress.back().value, 1.0f);
    // One 3 s pause after every method.
    const auto waits = runtime::take_waits();
    EXPECT_EQ(std::count(waits.begin(), waits.end(), kAfterRun), static_cast<long>(count));
  }
}

// A boot loader that holds every frame until the test lets it go, so that
// requests made meanwhile certainly meet a running upgrade.
class HeldLoader : public BootLoaderDevice {
 public:
  using BootLoaderDevice::BootLoaderDevice;
  void let_go() { released_.set_value(); }
  int on_send_feature(std::span<const std::uint8_t> report) override {
    gate_.wait();
    return BootLoaderDevice::on_send_feature(report);
  }

 private:
  std::promise<void> released_;
  std::shared_future<void> gate_ = released_.get_future().share();
};

TEST_F(UpgradeTask, OneUpgradeAtATime) {
  auto boot = std::make_shared<HeldLoader>(kPath);
  hid_emu::plug(boot);
  store_test::list_device(*boot, M::KPX, device_manage::kModeBoot);
  const auto row = store_test::row_for(kPath, ui_shell::UiDKind::Boot);
  const std::string file = store_test::write_file("loop.bin", hid_emu::Bytes(0x20000, 0x5A));
  ui_shell::UiDUpgrade loop;
  loop.path = QString::fromStdString(file);
  loop.method = "KPX";
  loop.delay = 5;

  store_test::StdoutCapture capture;
  world.device().on_start_upgrade(row, panel_request("USB"));
  // A double click and a loop request while the first runs start nothing.
  world.device().on_start_upgrade(row, panel_request("USB"));
  world.device().on_loop_upgrade(row, loop);
  boot->let_go();
  ASSERT_TRUE(world.wait_upgrade_end());
  const std::string out = capture.take();

  EXPECT_EQ(boot->start_frames(), 1);
  EXPECT_EQ(occurrences(out, "Methods "), 1u);
  EXPECT_EQ(out.find("KPX 5 false"), std::string::npos) << "the loop request was not ignored";
  EXPECT_EQ(boot->image(), builtin_kpx_image());

  // Once it has ended, a new request is served again.
  const std::string other = "/emu/tasks/boot-2";
  auto again = std::make_shared<BootLoaderDevice>(other);
  hid_emu::plug(again);
  store_test::list_device(*again, M::KPX, device_manage::kModeBoot);
  store_test::StdoutCapture second;
  world.device().on_start_upgrade(store_test::row_for(other, ui_shell::UiDKind::Boot), panel_request("USB"));
  ASSERT_TRUE(world.wait_upgrade_end());
  (void)second.take();
  EXPECT_EQ(again->image(), builtin_kpx_image());
}

TEST_F(UpgradeTask, DetectionFindsTheDeviceAgainAfterwards) {
  // The real detection loop opens the boot device; after the upgrade its row and
  // entry are dropped and the loop opens it afresh.
  runtime::set_time_factor(0.001);
  auto boot = std::make_shared<BootLoaderDevice>(kPath);
  hid_emu::plug(boot);
  store_test::StdoutCapture capture;
  access_test::DetectionLoop loop(world.weak());
  ASSERT_TRUE(world.wait_until([&] { return world.device().device_list().size() == 1; }));
  const ui_shell::UiDDev row = world.device().device_list().front();
  ASSERT_EQ(row.path.toStdString(), kPath);
  ASSERT_EQ(store_test::listed_paths(), std::vector<std::string>{kPath});
  const auto first_handle = access_test::normal_devs().front().handle;

  world.device().on_start_upgrade(row, panel_request(""));
  ASSERT_TRUE(world.wait_upgrade_end());
  EXPECT_EQ(boot->image(), builtin_kpx_image());
  ASSERT_TRUE(world.wait_until([&] {
    const auto entries = access_test::normal_devs();
    return entries.size() == 1 && entries.front().handle != first_handle && world.device().device_list().size() == 1;
  }));
  loop.stop();
  const std::string out = capture.take();
  expect_in_order(out, {"Methods [KPX]\n", kDetectOff, kDetectOn});
}

}  // namespace
