// KPX and MOUSE-family upgrades against the virtual boot-device family: the
// image the boot loader reassembles, the progress posted, the diagnostic lines,
// the wait sequence, and every failure with nothing sent after it.
#include "fixture.h"
#include "hid_emu/models/boot_family.h"

#include "device_manage/records.h"
#include "firmware/builtin_image.h"
#include "upgrade/method/kpx.h"
#include "upgrade/method/mouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace {

using namespace hid_emu::models::boot_family;
using boot_test::ProgressWindow;
using runtime::Wait;
using runtime::WaitKind;
using upgrade::FirmwareBytes;
using upgrade::Progress;
using upgrade::UpgradeResult;

// Data bytes start here: images are compared from this offset on, and each file shorter than it
// that the tests try fails before any frame is sent.
constexpr std::size_t kOffset = 0x10000;
// The entry line prints the same eight bytes that follow the report id in the enter-boot report
// checked on the wire.
constexpr const char* kEntryLine = "发进入boot命令 0x7f , 0x55 , 0xaa , 0x55 , 0xaa, 0x00, 0x00, 0x82\n";
constexpr const char* kEnterBootFailed = "进入boot失败(Failed to enter boot)";
constexpr const char* kReplug =
    "升级失败, 请插拔设备重试(Upgrade failed, please plug and unplug the device and try again)";
// The answered start frame as the routines print it; its first two values, 186 and 192, are 0xBA
// and 0xC0, the head of the start frame checked in MoreThan65535Packets.
constexpr const char* kStartAnswerLine =
    "bac0res: Some([186, 192, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "0])\n";
constexpr const char* kEndAnswerLine =
    "cmd_ota_end_h: [171, 194, 0, 0, 85, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "0, 0]\n";

enum class Family { Kpx, Mouse };

const char* name_of(Family f) { return f == Family::Kpx ? "KPX" : "MOUSE"; }

// Both routines take the same arguments, so each test runs against either family through this one
// call.
runtime::Task<UpgradeResult> run_routine(Family f, device_manage::OpenDev dev, FirmwareBytes fw, std::uint64_t delay,
                                         Progress progress) {
  if (f == Family::Kpx) return upgrade::method::kpx::upgrade_device(std::move(dev), std::move(fw), delay, progress);
  return upgrade::method::mouse::upgrade_device(std::move(dev), std::move(fw), delay, progress);
}

// The normal interface: interface number 2 with the boot-family model's usage page and usage,
// under a path of its own.
hid_emu::DeviceInfo normal_info(const std::string& path) {
  return hid_emu::DeviceInfo{path, 0x3151, 0x4026, kUsagePage, kUsage, 2, L"device"};
}

// A device whose boot loader is listed in normal_devs the moment it takes the
// enter-boot frame (as if a detection pass had run at once), unless
// `listed_late` says otherwise.
struct Rig {
  std::shared_ptr<BootLoaderDevice> boot;
  std::shared_ptr<BootFamilyDevice> device;

  // Both objects get fresh paths, so several rigs in one test never collide. Only the normal
  // device is plugged here; its boot loader reaches the bus only through the options or through
  // the test itself.
  explicit Rig(BootFamilyDevice::Options options = list_at_once()) {
    boot = std::make_shared<BootLoaderDevice>(boot_test::fresh_path("boot"));
    device = std::make_shared<BootFamilyDevice>(normal_info(boot_test::fresh_path("dev")), boot, std::move(options));
    hid_emu::plug(device);
  }
  // on_boot runs inside the device's handler for the enter-boot frame, so the plugging and listing
  // happen there, and listing must work from inside that handler.
  static BootFamilyDevice::Options list_at_once() {
    BootFamilyDevice::Options o;
    o.on_boot = [](std::shared_ptr<BootLoaderDevice> b) {
      hid_emu::plug(b);
      boot_test::list_device(*b, device_manage::kModeBoot);
    };
    return o;
  }
  // With no enumeration count, the boot loader stays off the bus unless a test plugs it, as the
  // empty log in BootDeviceNeverAppears shows.
  static BootFamilyDevice::Options never_appears() {
    BootFamilyDevice::Options o;
    o.boot_after_enumerations = std::nullopt;
    return o;
  }
  // The normal interface in normal mode with id 0x1234, opened but not listed; the routine
  // receives it directly.
  device_manage::OpenDev entry() const { return boot_test::open_entry(*device, device_manage::kModeNormal, 0x1234); }
};

struct Outcome {
  UpgradeResult result;
  std::string out;
  std::vector<float> progress;
  std::vector<Wait> waits;
};

// Output capture and wait recording start before the entry is opened. Progress is read only after
// the output is taken, and the window drains posted jobs first.
Outcome run_upgrade(Family f, const Rig& rig, FirmwareBytes fw, std::uint64_t delay, ProgressWindow& window,
        std::function<Progress()> progress = {}) {
  boot_test::StdoutCapture capture;
  // Discards the waits recorded before this run, so r.waits holds only the routine's own waits.
  runtime::take_waits();
  auto entry = rig.entry();
  // Without a factory, the progress goes to the window's default row target.
  Progress p = progress ? progress() : Progress(window.target());
  UpgradeResult r = runtime::block_on(run_routine(f, std::move(entry), std::move(fw), delay, p));
  std::string out = capture.take();
  return Outcome{std::move(r), std::move(out), window.take_values(), runtime::take_waits()};
}

// Expected size text is the data length divided by 1024, as the routine prints it. For example,
// 100 bytes give 100 / 1024 = 0.09765625, and the built-in image's 376,352 - 65,536 = 310,816
// bytes give 303.53125. A length outside these cases fails the test.
std::string size_text(std::size_t length) {
  switch (length) {
    case 0: return "0.0";
    case 1: return "0.0009765625";
    case 63: return "0.061523438";
    case 64: return "0.0625";
    case 65: return "0.06347656";
    case 100: return "0.09765625";
    case 376352 - kOffset: return "303.53125";
  }
  ADD_FAILURE() << "no size text for " << length;
  return {};
}

std::string expected_lines(Family f, std::size_t data_length) {
  // Packets are 64 bytes, rounded up: 100 data bytes give (100 + 63) / 64 = 2.
  const std::size_t count = (data_length + 63) / 64;
  std::string s = kEntryLine;
  // The boot loader is found at search 0, so there is one pause and one counter line.
  s += "开始等待\n等待结束\n!!!!!!!!!!!! 0\n";
  s += "升级文件大小：" + size_text(data_length) + "kb\n";
  if (f == Family::Mouse) s += "发送数据包总数" + std::to_string(count) + "\n";
  s += kStartAnswerLine;
  s += "开始传输+++\n传输结束===\n";
  if (f == Family::Mouse) s += kEndAnswerLine;
  return s;
}

// Order of waits in a clean run: the 1000 ms pause after enter-boot, one 2000 ms search pause, the
// MOUSE handshake, the start frame's two waits, one precise wait of delay per packet, then the
// family's two end waits.
std::vector<Wait> expected_waits(Family f, std::size_t count, std::uint64_t delay) {
  std::vector<Wait> w{{WaitKind::Async, 1000}, {WaitKind::Async, 2000}};
  if (f == Family::Mouse) w.push_back({WaitKind::Async, 100});  // BA FF, answered at once
  w.push_back({WaitKind::Async, 10});                           // start frame: send, 10 ms, read
  w.push_back({WaitKind::Async, 1000});                         // after the answered start try
  for (std::size_t i = 0; i < count; ++i) w.push_back({WaitKind::Precise, delay});
  if (f == Family::Kpx) {
    w.push_back({WaitKind::Async, 5});
    w.push_back({WaitKind::Async, 10});
  } else {
    w.push_back({WaitKind::Async, 10});
    w.push_back({WaitKind::Async, 100});
  }
  return w;
}

// One 0 before any packet, then i / count as packet i goes out, and 1 only on success; count 2
// gives {0, 0, 0.5, 1}.
std::vector<float> expected_progress(std::size_t count, bool success) {
  std::vector<float> v{0.0f};
  for (std::size_t i = 0; i < count; ++i) v.push_back(static_cast<float>(i) / static_cast<float>(count));
  if (success) v.push_back(1.0f);
  return v;
}

class BootFamilyUpgrade : public testing::TestWithParam<Family> {
 protected:
  void SetUp() override { boot_test::reset_world(); }
  // Recording is switched off again so that it does not carry into other suites.
  void TearDown() override { runtime::set_wait_recording(false); }
  ProgressWindow window;
};

TEST_P(BootFamilyUpgrade, ImageArrivesWholeWithProgressLinesAndWaits) {
  const Family f = GetParam();
  // The built-in file's length is checked so that size_text's last case matches it.
  FirmwareBytes builtin(firmware::builtin_image_data(), firmware::builtin_image_data() + firmware::builtin_image_size());
  ASSERT_EQ(builtin.size(), 376352u);
  std::vector<FirmwareBytes> images;
  // Extras sit around the 64-byte packet size: 0 gives no packet, 63 and 64 give one, 65 and 100
  // give two. Each seed differs, so each image differs.
  for (std::size_t extra : {0, 1, 63, 64, 65, 100}) images.push_back(boot_test::firmware_of(kOffset + extra, extra + 7));
  images.push_back(builtin);

  for (const auto& fw : images) {
    SCOPED_TRACE(std::string(name_of(f)) + " image of " + std::to_string(fw.size()) + " bytes");
    // Each image gets a new rig on a cleared bus and list, so an earlier rig's boot loader is
    // never listed when the next upgrade searches.
    boot_test::reset_world();
    Rig rig;
    const std::size_t data = fw.size() - kOffset;
    const std::size_t count = (data + 63) / 64;
    const std::uint64_t delay = 5;
    Outcome r = run_upgrade(f, rig, fw, delay, window);

    ASSERT_TRUE(r.result.ok()) << r.result.error().text();
    EXPECT_EQ(rig.boot->image(), FirmwareBytes(fw.begin() + kOffset, fw.end()));
    EXPECT_TRUE(rig.boot->end_ok());
    EXPECT_EQ(rig.boot->errors(), std::vector<std::string>{});
    EXPECT_EQ(rig.device->errors(), std::vector<std::string>{});
    EXPECT_EQ(rig.device->enter_boot_frames(), 1);
    EXPECT_EQ(rig.boot->start_frames(), 1);
    EXPECT_EQ(r.progress, expected_progress(count, true));
    EXPECT_EQ(r.out, expected_lines(f, data));
    EXPECT_EQ(r.waits, expected_waits(f, count, delay));
  }
}

TEST_P(BootFamilyUpgrade, EnterBootFrameOnTheWire) {
  Rig rig;
  Outcome r = run_upgrade(GetParam(), rig, boot_test::firmware_of(kOffset + 10), 0, window);
  ASSERT_TRUE(r.result.ok());
  const auto sent = rig.device->sent_reports();
  ASSERT_EQ(sent.size(), 1u);
  // The report is the id byte 0x00 followed by the eight-byte enter-boot frame, padded to 67
  // bytes.
  const hid_emu::Bytes head(sent[0].begin(), sent[0].begin() + 9);
  EXPECT_EQ(head, (hid_emu::Bytes{0x00, 0x7F, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00, 0x82}));
  EXPECT_EQ(sent[0].size(), 67u);
}

TEST_P(BootFamilyUpgrade, RangedProgressFillsItsPartOnly) {
  Rig rig;
  Outcome r = run_upgrade(GetParam(), rig, boot_test::firmware_of(kOffset + 200), 0, window,
              [&] { return Progress(window.ranged(0.25f, 0.25f)); });
  ASSERT_TRUE(r.result.ok());
  std::vector<float> expected{0.25f};
  // 200 data bytes make four packets, so the values step by a quarter of the 0.25 span: 0.25,
  // 0.25, 0.3125, 0.375, 0.4375, then base + span = 0.5.
  for (int i = 0; i < 4; ++i) expected.push_back(0.25f + (static_cast<float>(i) / 4.0f) * 0.25f);
  expected.push_back(0.5f);
  EXPECT_EQ(r.progress, expected);
}

TEST_P(BootFamilyUpgrade, ShortImageFailsBeforeAnythingIsSent) {
  // Each length below the offset must fail before the routine prints, posts, waits or sends
  // anything.
  for (std::size_t length : {std::size_t{0}, std::size_t{100}, kOffset - 1}) {
    boot_test::reset_world();
    Rig rig;
    Outcome r = run_upgrade(GetParam(), rig, boot_test::firmware_of(length), 5, window);
    ASSERT_FALSE(r.result.ok());
    EXPECT_EQ(r.result.error().text(), "升级文件大小错误(Firmware file size is wrong)");
    EXPECT_EQ(rig.device->frames(), 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.progress, std::vector<float>{});
    EXPECT_EQ(r.waits, std::vector<Wait>{});
  }
}

TEST_P(BootFamilyUpgrade, BootDeviceNeverAppears) {
  Rig rig(Rig::never_appears());
  Outcome r = run_upgrade(GetParam(), rig, boot_test::firmware_of(kOffset + 100), 5, window);
  ASSERT_FALSE(r.result.ok());
  EXPECT_EQ(r.result.error().text(), kEnterBootFailed);
  // Ten searches, numbered 0 to 9, each print a counter line after the one entry pause.
  std::string lines = std::string(kEntryLine) + "开始等待\n等待结束\n";
  for (int i = 0; i < 10; ++i) lines += "!!!!!!!!!!!! " + std::to_string(i) + "\n";
  EXPECT_EQ(r.out, lines);
  std::vector<Wait> waits{{WaitKind::Async, 1000}};
  for (int i = 0; i < 10; ++i) waits.push_back({WaitKind::Async, 2000});
  EXPECT_EQ(r.waits, waits);
  EXPECT_EQ(r.progress, std::vector<float>{0.0f});
  // Only the enter-boot frame reached the device, and the never-plugged boot loader logged
  // nothing.
  EXPECT_EQ(rig.device->frames(), 1);
  EXPECT_EQ(rig.boot->log(), std::vector<std::string>{});
}

TEST_P(BootFamilyUpgrade, BootDeviceListedLateIsFoundAtTheNextSearch) {
  Rig rig(Rig::never_appears());
  runtime::set_time_factor(0.25);  // a 2 s search pause lasts 500 ms: time enough to list the boot device
  boot_test::StdoutCapture capture;
  runtime::take_waits();
  std::vector<Wait> waits;
  // The lister thread takes waits while the routine runs, so the waits from both threads are
  // merged here instead of going through run_upgrade.
  std::thread lister([&] {
    // After the third search has begun its pause, the boot device comes up and is opened.
    for (int i = 0; i < 10000; ++i) {
      auto w = runtime::take_waits();
      waits.insert(waits.end(), w.begin(), w.end());
      // Polling stops at the third 2000 ms pause, or after about ten seconds of polls; the lister
      // then plugs and lists the boot loader.
      if (std::count(waits.begin(), waits.end(), Wait{WaitKind::Async, 2000}) == 3) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    hid_emu::plug(rig.boot);
    boot_test::list_device(*rig.boot, device_manage::kModeBoot);
  });
  const FirmwareBytes fw = boot_test::firmware_of(kOffset + 64);
  auto result = runtime::block_on(run_routine(GetParam(), rig.entry(), fw, 0, Progress(window.target())));
  lister.join();
  runtime::set_time_factor(0);
  const std::string out = capture.take();
  auto rest = runtime::take_waits();
  waits.insert(waits.end(), rest.begin(), rest.end());
  ASSERT_TRUE(result.ok()) << result.error().text();
  // Three pauses passed before the plug, and the fourth search (counter 3) found the boot loader,
  // so no counter 4 is printed.
  EXPECT_EQ(std::count(waits.begin(), waits.end(), Wait{WaitKind::Async, 2000}), 4);
  EXPECT_NE(out.find("!!!!!!!!!!!! 3\n"), std::string::npos);
  EXPECT_EQ(out.find("!!!!!!!!!!!! 4\n"), std::string::npos);
  EXPECT_EQ(rig.boot->image(), FirmwareBytes(fw.begin() + kOffset, fw.end()));
  EXPECT_TRUE(rig.boot->end_ok());
}

// Another device left in its boot loader, listed before the command, shares
// the boot device's ids: it is passed over, whether the device's own boot
// loader shows up (found at the first search) or not (the entry fails).
TEST_P(BootFamilyUpgrade, StaleBootDeviceAlreadyListedIsNeverTaken) {
  for (bool own_appears : {true, false}) {
    SCOPED_TRACE(own_appears ? "own boot loader shows" : "own boot loader never shows");
    boot_test::reset_world();
    auto stale = std::make_shared<BootLoaderDevice>(boot_test::fresh_path("stale-boot"));
    hid_emu::plug(stale);
    // The stale loader is listed before the rig exists, so it is already on the list when the
    // enter-boot command goes out.
    boot_test::list_device(*stale, device_manage::kModeBoot);
    Rig rig(own_appears ? Rig::list_at_once() : Rig::never_appears());
    const FirmwareBytes fw = boot_test::firmware_of(kOffset + 130);
    Outcome r = run_upgrade(GetParam(), rig, fw, 0, window);
    EXPECT_EQ(stale->sent_reports().size(), 0u);
    // One pause means the own loader was taken at the first search; ten mean every search passed
    // over the stale loader.
    const auto searches = std::count(r.waits.begin(), r.waits.end(), Wait{WaitKind::Async, 2000});
    if (own_appears) {
      ASSERT_TRUE(r.result.ok()) << r.result.error().text();
      EXPECT_EQ(rig.boot->image(), FirmwareBytes(fw.begin() + kOffset, fw.end()));
      EXPECT_EQ(searches, 1);
    } else {
      ASSERT_FALSE(r.result.ok());
      EXPECT_EQ(r.result.error().text(), kEnterBootFailed);
      EXPECT_EQ(searches, 10);
    }
  }
}

TEST_P(BootFamilyUpgrade, DeviceAlreadyInBootModeIsUsedDirectly) {
  auto boot = std::make_shared<BootLoaderDevice>(boot_test::fresh_path("boot"));
  hid_emu::plug(boot);
  boot_test::StdoutCapture capture;
  runtime::take_waits();
  const FirmwareBytes fw = boot_test::firmware_of(kOffset + 70);
  auto result = runtime::block_on(run_routine(GetParam(), boot_test::open_entry(*boot, device_manage::kModeBoot), fw,
                                              0, Progress(window.target())));
  const std::string out = capture.take();
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(out.find("发进入boot命令"), std::string::npos);
  EXPECT_EQ(out.rfind("升级文件大小：", 0), 0u);  // the transfer's lines come first
  const auto log = boot->log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "start");  // no handshake, whatever the family
  EXPECT_EQ(boot->image(), FirmwareBytes(fw.begin() + kOffset, fw.end()));
  const auto waits = runtime::take_waits();
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits.front(), (Wait{WaitKind::Async, 10}));  // straight to the start frame
}

TEST_P(BootFamilyUpgrade, EnterBootSendFailsAndTheSearchStillRuns) {
  auto stale = std::make_shared<BootLoaderDevice>(boot_test::fresh_path("stale-boot"));
  hid_emu::plug(stale);
  boot_test::list_device(*stale, device_manage::kModeBoot);
  Rig rig(Rig::never_appears());
  auto entry = rig.entry();
  hid_emu::unplug(rig.device->path());  // the device vanished before the command
  boot_test::StdoutCapture capture;
  runtime::take_waits();
  auto result = runtime::block_on(
      run_routine(GetParam(), std::move(entry), boot_test::firmware_of(kOffset + 10), 0, Progress(window.target())));
  const std::string out = capture.take();
  const auto waits = runtime::take_waits();
  // The search runs its course; the boot loader listed before the command is not this device's.
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), kEnterBootFailed);
  // The failed send is printed right after the entry line, and the search pause follows anyway.
  EXPECT_EQ(out.rfind(std::string(kEntryLine) + "Send Msg Error: device disconnected\n开始等待\n", 0), 0u) << out;
  EXPECT_NE(out.find("!!!!!!!!!!!! 9\n"), std::string::npos);
  EXPECT_EQ(std::count(waits.begin(), waits.end(), Wait{WaitKind::Async, 2000}), 10);
  EXPECT_EQ(stale->sent_reports().size(), 0u);
}

TEST_P(BootFamilyUpgrade, StartFrameNeverAnswered) {
  Rig rig;
  // With start_unanswered empty, every start frame goes unanswered: there are ten tries, and
  // "bac0res: None" is printed.
  rig.boot->set_faults({.start_unanswered = std::nullopt});
  Outcome r = run_upgrade(GetParam(), rig, boot_test::firmware_of(kOffset + 100), 5, window);
  ASSERT_FALSE(r.result.ok());
  EXPECT_EQ(r.result.error().text(), "bac0res failed");
  EXPECT_NE(r.out.find("bac0res: None\n"), std::string::npos);
  EXPECT_EQ(r.out.find("开始传输+++"), std::string::npos);
  EXPECT_EQ(rig.boot->start_frames(), 10);
  // MOUSE adds its one handshake entry to the ten start frames.
  EXPECT_EQ(rig.boot->log().size(), GetParam() == Family::Mouse ? 11u : 10u);  // handshake + starts only
  std::vector<Wait> tail;
  for (int i = 0; i < 10; ++i) {
    tail.push_back({WaitKind::Async, 10});
    tail.push_back({WaitKind::Async, 1000});
  }
  ASSERT_GE(r.waits.size(), tail.size());
  // Each of the ten tries waits 10 ms for the answer and 1000 ms after it, so the run ends with
  // these twenty waits.
  EXPECT_EQ(std::vector<Wait>(r.waits.end() - static_cast<std::ptrdiff_t>(tail.size()), r.waits.end()), tail);
  EXPECT_EQ(r.progress, std::vector<float>{0.0f});
}

TEST_P(BootFamilyUpgrade, StartFrameAnsweredAtTheThirdTry) {
  Rig rig;
  // The first two start frames go unanswered; the third is answered and the upgrade completes.
  rig.boot->set_faults({.start_unanswered = 2});
  const FirmwareBytes fw = boot_test::firmware_of(kOffset + 100);
  Outcome r = run_upgrade(GetParam(), rig, fw, 0, window);
  ASSERT_TRUE(r.result.ok()) << r.result.error().text();
  EXPECT_EQ(rig.boot->start_frames(), 3);
  EXPECT_EQ(rig.boot->image(), FirmwareBytes(fw.begin() + kOffset, fw.end()));
  EXPECT_EQ(std::count(r.waits.begin(), r.waits.end(), Wait{WaitKind::Async, 1000}), 4);  // entry + 3 tries
}

TEST_P(BootFamilyUpgrade, DataSendFailsAndNothingMoreIsSent) {
  Rig rig;
  rig.boot->set_faults({.fail_packet = 1});
  Outcome r = run_upgrade(GetParam(), rig, boot_test::firmware_of(kOffset + 100), 5, window);
  ASSERT_FALSE(r.result.ok());
  EXPECT_EQ(r.result.error().text(), "发送升级数据失败");
  EXPECT_EQ(rig.boot->frames_after_failure(), 0);
  EXPECT_EQ(rig.boot->packets(), 1u);
  // The first data packet's send fails, so progress holds only the opening 0 and the 0 / 2 posted
  // for that packet.
  EXPECT_EQ(r.progress, (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(r.out.find("传输结束==="), std::string::npos);
}

TEST_P(BootFamilyUpgrade, UnplugMidTransfer) {
  Rig rig;
  rig.boot->set_faults({.unplug_after_packet = 1});
  const FirmwareBytes fw = boot_test::firmware_of(kOffset + 300);
  Outcome r = run_upgrade(GetParam(), rig, fw, 0, window);
  ASSERT_FALSE(r.result.ok());
  EXPECT_EQ(r.result.error().text(), "发送升级数据失败");
  // 300 data bytes make five packets. Two of them reached the loader (128 bytes), and progress
  // shows 0, 0 / 5 and 1 / 5 before the third send fails.
  EXPECT_EQ(rig.boot->image(), FirmwareBytes(fw.begin() + kOffset, fw.begin() + kOffset + 128));
  EXPECT_EQ(r.progress, (std::vector<float>{0.0f, 0.0f, 0.2f}));
  EXPECT_NE(r.out.find("Send Msg Error: device disconnected\n"), std::string::npos);
}

TEST_P(BootFamilyUpgrade, WrongOrMissingEndAnswerAsksToReplug) {
  struct Case {
    BootLoaderDevice::EndAnswer answer;
    bool mouse_ok;
    bool kpx_ok;
  };
  // AcceptOtherTag is accepted by MOUSE and refused by KPX; Refuse and None fail both families.
  for (const Case c : {Case{BootLoaderDevice::EndAnswer::Refuse, false, false},
                       Case{BootLoaderDevice::EndAnswer::None, false, false},
                       Case{BootLoaderDevice::EndAnswer::AcceptOtherTag, true, false}}) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    boot_test::reset_world();
    Rig rig;
    rig.boot->set_faults({.end_answer = c.answer});
    Outcome r = run_upgrade(GetParam(), rig, boot_test::firmware_of(kOffset + 100), 0, window);
    const bool ok = GetParam() == Family::Mouse ? c.mouse_ok : c.kpx_ok;
    ASSERT_EQ(r.result.ok(), ok);
    if (!ok) {
      EXPECT_EQ(r.result.error().text(), kReplug);
      EXPECT_EQ(r.progress, (std::vector<float>{0.0f, 0.0f, 0.5f}));  // no final 1.0
    }
    // Only MOUSE prints the end answer, and only when one came back.
    const bool end_line = GetParam() == Family::Mouse && c.answer != BootLoaderDevice::EndAnswer::None;
    EXPECT_EQ(r.out.find("cmd_ota_end_h: ") != std::string::npos, end_line);
    // The end frame is the loader's last logged frame in every case, so no frame follows it, even
    // on failure.
    EXPECT_EQ(rig.boot->log().back(), "end");
  }
}

TEST_P(BootFamilyUpgrade, MoreThan65535Packets) {
  Rig rig;
  const std::size_t data = 65536 * 64 + 100;  // 65,538 packets
  const FirmwareBytes fw = boot_test::firmware_of(kOffset + data);
  window.close();  // progress posts go nowhere
  Outcome r = run_upgrade(GetParam(), rig, fw, 0, window);
  ASSERT_TRUE(r.result.ok()) << r.result.error().text();
  EXPECT_EQ(rig.boot->packets(), 65538u);
  EXPECT_EQ(rig.boot->errors(), std::vector<std::string>{});  // count fields carry 65,538 mod 65,536
  EXPECT_TRUE(rig.boot->image() == FirmwareBytes(fw.begin() + kOffset, fw.end()));
  const auto sent = rig.boot->sent_reports();
  // MOUSE sends its handshake first, so the start frame is the second report; the compared bytes 1
  // to 8 skip the report id.
  const auto& start = sent[GetParam() == Family::Mouse ? 1 : 0];
  EXPECT_EQ(hid_emu::Bytes(start.begin() + 1, start.begin() + 9),
            (hid_emu::Bytes{0xBA, 0xC0, 0x02, 0x00, 0x64, 0x00, 0x40, 0x00}));
}

// Each test name gets the family name as its suffix.
INSTANTIATE_TEST_SUITE_P(Families, BootFamilyUpgrade, testing::Values(Family::Kpx, Family::Mouse),
                         [](const auto& info) { return std::string(name_of(info.param)); });

// ---- the BA FF handshake of the MOUSE family --------------------------------------

class MouseHandshake : public testing::Test {
 protected:
  void SetUp() override { boot_test::reset_world(); }
  void TearDown() override { runtime::set_wait_recording(false); }
  ProgressWindow window;
};

TEST_F(MouseHandshake, MissesAreRetriedAfter200ms) {
  Rig rig;
  rig.boot->set_faults({.handshake_misses = 3});
  Outcome r = run_upgrade(Family::Mouse, rig, boot_test::firmware_of(kOffset + 64), 0, window);
  ASSERT_TRUE(r.result.ok()) << r.result.error().text();
  // Each of the three misses costs a 100 ms handshake wait and a 200 ms retry pause. The fourth
  // handshake is answered, and the start frame's 10 ms wait follows.
  const std::vector<Wait> head(r.waits.begin(), r.waits.begin() + 10);
  EXPECT_EQ(head, (std::vector<Wait>{{WaitKind::Async, 1000}, {WaitKind::Async, 2000},
                                     {WaitKind::Async, 100}, {WaitKind::Async, 200},
                                     {WaitKind::Async, 100}, {WaitKind::Async, 200},
                                     {WaitKind::Async, 100}, {WaitKind::Async, 200},
                                     {WaitKind::Async, 100}, {WaitKind::Async, 10}}));
}

TEST_F(MouseHandshake, TenMissesFailTheEntryAndNothingFollows) {
  // Both settings of handshake_silent must end the same way.
  for (bool silent : {false, true}) {
    boot_test::reset_world();
    Rig rig;
    rig.boot->set_faults({.handshake_misses = 10, .handshake_silent = silent});
    Outcome r = run_upgrade(Family::Mouse, rig, boot_test::firmware_of(kOffset + 64), 0, window);
    ASSERT_FALSE(r.result.ok());
    EXPECT_EQ(r.result.error().text(), kEnterBootFailed);
    // Ten handshake frames and no start frame reached the loader.
    EXPECT_EQ(rig.boot->log(), std::vector<std::string>(10, "handshake"));
    EXPECT_EQ(rig.boot->errors(), std::vector<std::string>{});  // BA FF 00 00 00 00 00 46 each time
    EXPECT_EQ(std::count(r.waits.begin(), r.waits.end(), Wait{WaitKind::Async, 200}), 10);
    EXPECT_EQ(r.progress, std::vector<float>{0.0f});
  }
}

TEST_F(MouseHandshake, KpxSendsNoHandshake) {
  Rig rig;
  // The handshake faults set on the loader do not affect KPX, which begins with the start frame.
  rig.boot->set_faults({.handshake_misses = 10});
  Outcome r = run_upgrade(Family::Kpx, rig, boot_test::firmware_of(kOffset + 64), 0, window);
  ASSERT_TRUE(r.result.ok());
  EXPECT_EQ(rig.boot->log().front(), "start");
}

}  // namespace
