// KPX and MOUSE upgrades end to end with the real detection loop: the device
// is opened by a detection pass, leaves the bus on the enter-boot frame, and
// its boot device is opened by a later pass, where the boot-device search
// finds it. Time runs 100 times faster than real time.
#include "fixture.h"
#include "hid_emu/models/boot_family.h"

#include "firmware/builtin_image.h"
#include "upgrade/method/kpx.h"
#include "upgrade/method/mouse.h"
#include "usb_detect/detection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace hid_emu::models::boot_family;
using upgrade::FirmwareBytes;
using upgrade::Progress;
using upgrade::UpgradeResult;

// Image data starts at this offset: the boot device ends up holding only the bytes from here
// onward, and each test's data length is counted past it.
constexpr std::size_t kOffset = 0x10000;
constexpr double kTimeFactor = 0.01;

// The suite's parameter; it picks which routine run_routine starts and which lines expected_lines
// adds.
enum class Family { Kpx, Mouse };

// Both routines get the same entry, image, 5 and progress target; only the namespace called
// differs.
runtime::Task<UpgradeResult> run_routine(Family f, device_manage::OpenDev dev, FirmwareBytes fw, Progress p) {
  if (f == Family::Kpx) return upgrade::method::kpx::upgrade_device(std::move(dev), std::move(fw), 5, p);
  return upgrade::method::mouse::upgrade_device(std::move(dev), std::move(fw), 5, p);
}

// Polls (in real time) until the condition holds or 10 s have passed.
bool eventually(const std::function<bool()>& cond) {
  // The deadline is on steady_clock, so it is 10 real seconds and not scaled by the time factor.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last check after the deadline, so a condition that came true during the final sleep still
  // counts.
  return cond();
}

// Returns a copy of the listed entry whose path matches; nullopt until a detection pass has opened
// that path.
std::optional<device_manage::OpenDev> listed_entry(const std::string& path) {
  for (auto& e : boot_test::listed())
    if (e.dev.path == path) return e;
  return std::nullopt;
}

class Detection : public testing::Environment {
 public:
  // The detection loop is spawned once for the whole test program and keeps running across every
  // test; tests only see it through boot_test::listed().
  void SetUp() override { runtime::spawn(usb_detect::device_detection_loop(ui_shell::MainWindowWeak()), "detection"); }
};
const auto* const kDetection = testing::AddGlobalTestEnvironment(new Detection);

class ThroughDetection : public testing::TestWithParam<Family> {
 protected:
  void SetUp() override {
    // Each case starts from a fresh bus; waiting for an empty list ensures a pass has dropped the
    // previous case's entries before new devices are plugged.
    hid_emu::reset();
    runtime::set_time_factor(kTimeFactor);
    ASSERT_TRUE(eventually([] { return boot_test::listed().empty(); }));
  }
  void TearDown() override { hid_emu::reset(); }

  // Plugs a device and waits until a detection pass has opened it.
  std::shared_ptr<BootFamilyDevice> plug_device(BootFamilyDevice::Options options) {
    // The boot loader gets its own fresh path and is handed to the device, which shows it on the
    // bus once it takes the enter-boot frame.
    auto boot = std::make_shared<BootLoaderDevice>(boot_test::fresh_path("boot"));
    auto d = std::make_shared<BootFamilyDevice>(
        hid_emu::DeviceInfo{boot_test::fresh_path("dev"), 0x3151, 0x4026, kUsagePage, kUsage, 2, L"device"}, boot,
        std::move(options));
    d->set_device_id(0x00C0FFEE);
    hid_emu::plug(d);
    // EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that returns a
    // value; on timeout the later listed_entry in upgrade fails.
    EXPECT_TRUE(eventually([&] { return listed_entry(d->path()).has_value(); }));
    return d;
  }

  struct Outcome {
    UpgradeResult result;
    std::string out;
    std::vector<float> progress;
  };
  // Runs the routine on the entry detection produced, with stdout captured for the whole run and
  // the progress values drained from the window.
  Outcome upgrade(const BootFamilyDevice& d, FirmwareBytes fw) {
    auto entry = listed_entry(d.path());
    EXPECT_TRUE(entry.has_value());
    EXPECT_EQ(entry->dev.dev_id, 0x00C0FFEEu);  // probed by the opener
    boot_test::StdoutCapture capture;
    // block_on runs the routine to its end on this thread while the spawned detection loop keeps
    // making passes.
    auto r = runtime::block_on(run_routine(GetParam(), std::move(*entry), std::move(fw), window.target()));
    return Outcome{std::move(r), capture.take(), window.take_values()};
  }

  boot_test::ProgressWindow window;
};

// The lines of a whole run whose boot device was found at search `found_at` (1..10).
std::string expected_lines(Family f, std::size_t data, int found_at, const std::string& size) {
  // Packets of 64 bytes, rounded up: data 65 gives 2, data 64 gives 1, data 0 gives 0.
  const std::size_t count = (data + 63) / 64;
  std::string s = "发进入boot命令 0x7f , 0x55 , 0xaa , 0x55 , 0xaa, 0x00, 0x00, 0x82\n开始等待\n等待结束\n";
  for (int i = 0; i < found_at; ++i) s += "!!!!!!!!!!!! " + std::to_string(i) + "\n";
  s += "升级文件大小：" + size + "kb\n";
  // Only the MOUSE routine prints the packet total and, further on, the end command.
  if (f == Family::Mouse) s += "发送数据包总数" + std::to_string(count) + "\n";
  s += "bac0res: Some([186, 192, 1";
  for (int i = 3; i < 64; ++i) s += ", 0";
  s += "])\n开始传输+++\n传输结束===\n";
  if (f == Family::Mouse) {
    s += "cmd_ota_end_h: [171, 194, 0, 0, 85";
    for (int i = 5; i < 64; ++i) s += ", 0";
    s += "]\n";
  }
  return s;
}

// Counts the attempt markers in the output; resuming at at + 1 counts each marker once.
int searches_in(const std::string& out) {
  const std::string attempt = "!!!!!!!!!!!! ";
  int n = 0;
  for (std::size_t at = out.find(attempt); at != std::string::npos; at = out.find(attempt, at + 1)) ++n;
  return n;
}

TEST_P(ThroughDetection, ImagesArriveWhole) {
  const FirmwareBytes builtin(firmware::builtin_image_data(),
                              firmware::builtin_image_data() + firmware::builtin_image_size());
  // Lengths around the 64-byte packet boundary (0, 63, 64, 65) plus the whole built-in image, each
  // paired with the size text the routine prints.
  const std::pair<std::size_t, const char*> sizes[] = {{0, "0.0"},          {1, "0.0009765625"},
                                                       {63, "0.061523438"}, {64, "0.0625"},
                                                       {65, "0.06347656"},  {100, "0.09765625"},
                                                       {builtin.size() - kOffset, "303.53125"}};
  for (const auto& [data, size] : sizes) {
    SCOPED_TRACE(data);
    // SetUp is called by hand so each length gets a fresh bus and an empty list; the fixture's own
    // SetUp and TearDown run only once around the loop.
    SetUp();
    auto d = plug_device({});
    // The built-in image is used as is when its length is the one under test; otherwise an image
    // of kOffset + data bytes is generated.
    const FirmwareBytes fw = data == builtin.size() - kOffset ? builtin : boot_test::firmware_of(kOffset + data, 3);
    Outcome o = upgrade(*d, fw);
    ASSERT_TRUE(o.result.ok()) << o.result.error().text();
    EXPECT_TRUE(d->boot()->image() == FirmwareBytes(fw.begin() + kOffset, fw.end()));
    EXPECT_TRUE(d->boot()->end_ok());
    EXPECT_EQ(d->boot()->errors(), std::vector<std::string>{});
    const std::size_t count = (data + 63) / 64;
    // Expected progress: 0, then i/count before each packet, then 1. For data 65 (count 2) that is
    // {0, 0, 0.5, 1}; for data 0 it is {0, 1}.
    std::vector<float> progress{0.0f};
    for (std::size_t i = 0; i < count; ++i) progress.push_back(static_cast<float>(i) / static_cast<float>(count));
    progress.push_back(1.0f);
    EXPECT_EQ(o.progress, progress);
    // How many searches it takes depends on the timing of detection passes, so the count is read
    // from the output and the rest is compared exactly.
    const int found_at = searches_in(o.out);
    EXPECT_GE(found_at, 1);
    EXPECT_EQ(o.out, expected_lines(GetParam(), data, found_at, size));
  }
}

TEST_P(ThroughDetection, BootDeviceThatAppearsLate) {
  BootFamilyDevice::Options late;
  // The boot device shows only after 6 enumerations, so at least one search must miss.
  late.boot_after_enumerations = 6;
  auto d = plug_device(late);
  const FirmwareBytes fw = boot_test::firmware_of(kOffset + 1000);
  Outcome o = upgrade(*d, fw);
  ASSERT_TRUE(o.result.ok()) << o.result.error().text();
  EXPECT_GE(searches_in(o.out), 2);
  EXPECT_TRUE(d->boot()->image() == FirmwareBytes(fw.begin() + kOffset, fw.end()));
}

TEST_P(ThroughDetection, BootDeviceThatNeverAppears) {
  BootFamilyDevice::Options never;
  // With nullopt the boot device never shows: the routine gives up after 10 searches, and progress
  // stays at its initial 0.
  never.boot_after_enumerations = std::nullopt;
  auto d = plug_device(never);
  Outcome o = upgrade(*d, boot_test::firmware_of(kOffset + 100));
  ASSERT_FALSE(o.result.ok());
  EXPECT_EQ(o.result.error().text(), "进入boot失败(Failed to enter boot)");
  EXPECT_EQ(searches_in(o.out), 10);
  EXPECT_EQ(o.progress, std::vector<float>{0.0f});
}

// A boot device that a pass opened before the command belongs to another
// device: it gets nothing, also when the device's own boot loader never shows.
TEST_P(ThroughDetection, StaleBootDeviceIsNeverTaken) {
  // The stale boot loader is plugged and listed before the device gets the command; in both cases
  // it must receive no report.
  for (bool own_appears : {true, false}) {
    SCOPED_TRACE(own_appears ? "own boot loader shows" : "own boot loader never shows");
    SetUp();
    auto stale = std::make_shared<BootLoaderDevice>(boot_test::fresh_path("stale-boot"));
    hid_emu::plug(stale);
    ASSERT_TRUE(eventually([&] { return listed_entry(stale->path()).has_value(); }));
    BootFamilyDevice::Options options;
    if (own_appears)
      options.boot_after_enumerations = 1;
    else
      options.boot_after_enumerations = std::nullopt;
    auto d = plug_device(options);
    const FirmwareBytes fw = boot_test::firmware_of(kOffset + 500);
    Outcome o = upgrade(*d, fw);
    EXPECT_TRUE(stale->sent_reports().empty());
    if (own_appears) {
      ASSERT_TRUE(o.result.ok()) << o.result.error().text();
      EXPECT_TRUE(d->boot()->image() == FirmwareBytes(fw.begin() + kOffset, fw.end()));
    } else {
      ASSERT_FALSE(o.result.ok());
      EXPECT_EQ(o.result.error().text(), "进入boot失败(Failed to enter boot)");
      EXPECT_EQ(searches_in(o.out), 10);
    }
  }
}

TEST_P(ThroughDetection, UnplugMidTransfer) {
  auto d = plug_device({});
  // A 640-byte image is 10 packets. The expected progress {0, 0, 0.1, 0.2, 0.3} and 4 counted
  // packets show the failure comes at the fourth packet, with no final 1.
  d->boot()->set_faults({.unplug_after_packet = 3});
  const FirmwareBytes fw = boot_test::firmware_of(kOffset + 640);
  Outcome o = upgrade(*d, fw);
  ASSERT_FALSE(o.result.ok());
  EXPECT_EQ(o.result.error().text(), "发送升级数据失败");
  EXPECT_EQ(d->boot()->packets(), 4u);
  EXPECT_EQ(o.progress, (std::vector<float>{0.0f, 0.0f, 0.1f, 0.2f, 0.3f}));
  // The next passes drop the entry of the vanished boot device.
  EXPECT_TRUE(eventually([&] { return !listed_entry(d->boot()->path()).has_value(); }));
}

// The test names become KPX and MOUSE instead of index numbers.
INSTANTIATE_TEST_SUITE_P(Families, ThroughDetection, testing::Values(Family::Kpx, Family::Mouse),
                         [](const auto& info) { return info.param == Family::Kpx ? "KPX" : "MOUSE"; });

}  // namespace
