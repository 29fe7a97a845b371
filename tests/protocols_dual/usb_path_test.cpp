// The USB path of the dual-path families (DANGLE4K, KEYBOARD8K) against the
// virtual boot-device family: enter-boot frame, boot device, transfer of the
// file from 0x5000 on; the length rules, progress, lines, waits and failures.
#include "expect.h"
#include "fixture.h"
#include "hid_emu/models/boot_family.h"

#include "device_manage/records.h"
#include "firmware/builtin_image.h"
#include "upgrade/method/dangle4k.h"
#include "upgrade/method/keyboard8k.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using dual_test::Waits;
using hid_emu::models::boot_family::BootFamilyDevice;
using hid_emu::models::boot_family::BootLoaderDevice;
using upgrade::FirmwareBytes;
using upgrade::Progress;
using upgrade::UpgradeResult;
using Log = std::vector<std::string>;

// The USB path transfers the file from this offset on; data = length - 0x5000, and shorter files
// are refused.
constexpr std::size_t kUsbOffset = 0x5000;
// The longest file the USB path accepts; kSplit - 0x5000 = 133120 data bytes, 2080 packets of 64
// bytes, and kSplit + 1 is refused.
constexpr std::size_t kSplit = 0x25800;
constexpr std::uint64_t kDelay = 10;

// Printed once, when the enter-boot frame is sent to the USB-side device.
constexpr const char* kEntryLine = "发进入boot命令 0x7f , 0x55 , 0xaa , 0x55 , 0xaa, 0x00, 0x00, 0x82\n";
constexpr const char* kStartLine = "开始传输+++\n";
constexpr const char* kEndLine = "传输结束===\n";
constexpr const char* kReadError = "Read Msg Error: get failed\n";
constexpr const char* kSendError = "Send Msg Error: send failed\n";
// Returned for any length outside [kUsbOffset, kSplit], before any frame is sent.
constexpr const char* kUsbFileError = "现在为usb升级 bin文件不正确";
constexpr const char* kReplug =
    "升级失败, 请插拔设备重试(Upgrade failed, please plug and unplug the device and try again)";

enum class Family { Dangle4k, Keyboard8k };
std::string name_of(Family f) { return f == Family::Dangle4k ? "DANGLE4K" : "KEYBOARD8K"; }

struct Outcome {
  UpgradeResult result;
  std::string out;
  std::vector<float> progress;
  std::vector<runtime::Wait> waits;
};

// A USB-side device whose boot loader is listed the moment it takes the
// enter-boot frame (as if a detection pass ran at once), or never shows.
struct Rig {
  std::shared_ptr<BootLoaderDevice> boot;
  std::shared_ptr<BootFamilyDevice> device;

  // With boot_shows, on_boot plugs the boot loader and lists it in boot mode as soon as the frame
  // arrives; otherwise boot_after_enumerations = nullopt keeps it from ever being listed.
  explicit Rig(bool boot_shows = true) {
    boot = std::make_shared<BootLoaderDevice>(boot_test::fresh_path("usb-boot"));
    BootFamilyDevice::Options o;
    if (boot_shows) {
      o.on_boot = [](std::shared_ptr<BootLoaderDevice> b) {
        hid_emu::plug(b);
        boot_test::list_device(*b, device_manage::kModeBoot);
      };
    } else {
      o.boot_after_enumerations = std::nullopt;
    }
    device = std::make_shared<BootFamilyDevice>(
        hid_emu::DeviceInfo{boot_test::fresh_path("usb-side"), 0x3151, 0x4026, 0xFF00, 0x01, 2, L"usb side"}, boot,
        std::move(o));
    hid_emu::plug(device);
  }
};

class UsbPath : public ::testing::Test {
 protected:
  void SetUp() override { boot_test::reset_world(); }
  void TearDown() override {
    boot_test::reset_world();
    runtime::set_wait_recording(false);
  }

  // Same capture order as the RF file's run: setup waits are discarded, stdout is captured while
  // block_on runs, then progress and waits are drained; fw is moved into the chosen upgrade_device
  // task.
  Outcome upgrade(Family f, const hid_emu::VirtualDevice& target, std::uint8_t mode, FirmwareBytes fw) {
    auto dev = boot_test::open_entry(target, mode);
    Progress p(window.target());
    (void)runtime::take_waits();
    boot_test::StdoutCapture capture;
    auto task = f == Family::Dangle4k ? upgrade::method::dangle4k::upgrade_device(dev, std::move(fw), kDelay, p)
                                      : upgrade::method::keyboard8k::upgrade_device(dev, std::move(fw), kDelay, p);
    Outcome r{runtime::block_on(std::move(task)), {}, {}, {}};
    r.out = capture.take();
    r.progress = window.take_values();
    r.waits = runtime::take_waits();
    return r;
  }

  boot_test::ProgressWindow window;
};

// 1000 ms after the enter-boot frame, then one 2000 ms wait per attempt at finding the boot
// device, 10 when it never shows.
Waits entry(int attempts) { return Waits().async(1000).async(2000, attempts); }

// Same shape as on the RF path: start tries of exchange plus 1000 ms, one kDelay wait per packet,
// then 10 ms and 100 ms.
Waits transfer(std::uint32_t count, int start_tries = 1) {
  Waits w;
  for (int i = 0; i < start_tries; ++i) w.exchange().async(1000);
  return w.precise(kDelay, static_cast<int>(count)).async(10).async(100);
}

std::string transfer_lines(std::size_t data) {
  return dual_test::size_line(data) + dual_test::count_line(dual_test::packet_count(data)) + kStartLine + kEndLine;
}

class UsbUpgrade : public UsbPath, public ::testing::WithParamInterface<std::tuple<Family, std::size_t>> {};

TEST_P(UsbUpgrade, ImageProgressLinesAndWaits) {
  const auto [family, length] = GetParam();
  Rig rig;
  const FirmwareBytes fw = boot_test::firmware_of(length, static_cast<std::uint32_t>(length) + 7);
  // For kUsbOffset + 100 this is 100 bytes, two packets of 64 and 36.
  const std::size_t data = length - kUsbOffset;
  const std::uint32_t count = dual_test::packet_count(data);

  const Outcome r = upgrade(family, *rig.device, device_manage::kModeNormal, fw);

  ASSERT_TRUE(r.result.ok()) << r.result.error().text();
  EXPECT_EQ(rig.boot->image(), FirmwareBytes(fw.begin() + kUsbOffset, fw.end()));
  EXPECT_TRUE(rig.boot->end_ok());
  EXPECT_TRUE(rig.boot->errors().empty());
  EXPECT_TRUE(rig.device->errors().empty());
  // Exactly one enter-boot frame, since the boot loader is listed after the first.
  EXPECT_EQ(rig.device->enter_boot_frames(), 1);
  EXPECT_EQ(r.progress, dual_test::concat(dual_test::concat({0.0f}, dual_test::packet_fractions(count)), {1.0f}));
  EXPECT_EQ(r.out, kEntryLine + transfer_lines(data));
  // The USB path has no status check after the transfer, so the waits end with the transfer.
  EXPECT_EQ(r.waits, entry(1).then(transfer(count)).list());
}

INSTANTIATE_TEST_SUITE_P(Lengths, UsbUpgrade,
                         ::testing::Combine(::testing::Values(Family::Dangle4k, Family::Keyboard8k),
                                            // no data, 1 byte, one full packet, odd, the longest file (2080 packets)
                                            ::testing::Values(kUsbOffset, kUsbOffset + 1, kUsbOffset + 64,
                                                              kUsbOffset + 100, kSplit)),
                         [](const auto& info) {
                           return name_of(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
                         });

// Zero data bytes still give a start and an end frame, with count and length left zero, and
// progress 0.0 then 1.0.
TEST_F(UsbPath, NoDataGivesEmptyFrames) {
  Rig rig;
  const Outcome r = upgrade(Family::Dangle4k, *rig.device, device_manage::kModeNormal, boot_test::firmware_of(kUsbOffset));
  ASSERT_TRUE(r.result.ok());
  EXPECT_EQ(r.out, std::string(kEntryLine) + "升级文件大小：0.0kb\n发送数据包总数0\n" + kStartLine + kEndLine);
  const auto sent = rig.boot->sent_reports();
  ASSERT_EQ(sent.size(), 2u);
  hid_emu::Bytes start(67, 0);
  start[1] = 0xBA;
  start[2] = 0xC0;
  hid_emu::Bytes end(67, 0);
  end[1] = 0xBA;
  end[2] = 0xC2;
  EXPECT_EQ(sent[0], start);
  EXPECT_EQ(sent[1], end);
  EXPECT_EQ(r.progress, (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(UsbPath, LengthOutsideTheUsbRangeIsRefusedBeforeAnything) {
  const std::size_t builtin = firmware::builtin_image_size();
  // The built-in image is 376352 bytes, above kSplit, so the USB path must refuse it too.
  ASSERT_EQ(builtin, 376352u);
  for (Family family : {Family::Dangle4k, Family::Keyboard8k}) {
    // One byte outside each end of the accepted range, plus empty and the built-in image.
    for (std::size_t length : {std::size_t{0}, kUsbOffset - 1, kSplit + 1, builtin}) {
      SCOPED_TRACE(name_of(family) + " " + std::to_string(length));
      boot_test::reset_world();
      Rig rig;
      FirmwareBytes fw = length == builtin
                             ? FirmwareBytes(firmware::builtin_image_data(), firmware::builtin_image_data() + builtin)
                             : boot_test::firmware_of(length);
      const Outcome r = upgrade(family, *rig.device, device_manage::kModeNormal, std::move(fw));
      ASSERT_FALSE(r.result.ok());
      EXPECT_EQ(r.result.error().text(), kUsbFileError);
      // Not even the enter-boot frame reaches the device.
      EXPECT_EQ(rig.device->frames(), 0);
      EXPECT_TRUE(r.progress.empty());
      EXPECT_TRUE(r.waits.empty());
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST_F(UsbPath, DeviceAlreadyInBootModeIsUsedDirectly) {
  Rig rig;
  hid_emu::plug(rig.boot);
  const FirmwareBytes fw = boot_test::firmware_of(kUsbOffset + 100);
  // Opened in boot mode, the boot loader is used as is: no entry line or entry waits, and 100 data
  // bytes give transfer(2).
  const Outcome r = upgrade(Family::Keyboard8k, *rig.boot, device_manage::kModeBoot, fw);
  ASSERT_TRUE(r.result.ok());
  EXPECT_EQ(rig.boot->image(), FirmwareBytes(fw.begin() + kUsbOffset, fw.end()));
  EXPECT_EQ(r.out, transfer_lines(100));
  EXPECT_EQ(r.waits, transfer(2).list());
}

TEST_F(UsbPath, BootDeviceNeverShows) {
  for (Family family : {Family::Dangle4k, Family::Keyboard8k}) {
    SCOPED_TRACE(name_of(family));
    boot_test::reset_world();
    Rig rig(false);
    const Outcome r = upgrade(family, *rig.device, device_manage::kModeNormal, boot_test::firmware_of(kUsbOffset + 100));
    ASSERT_FALSE(r.result.ok());
    EXPECT_EQ(r.result.error().text(), "进入boot失败(Failed to enter boot)");
    EXPECT_EQ(r.progress, std::vector<float>{0.0f});
    EXPECT_EQ(r.out, kEntryLine);
    // Ten 2000 ms attempts follow the single enter-boot frame; the boot loader receives nothing.
    EXPECT_EQ(r.waits, entry(10).list());
    EXPECT_EQ(rig.device->frames(), 1);
    EXPECT_TRUE(rig.boot->sent_reports().empty());
  }
}

TEST_F(UsbPath, TransferFailures) {
  using EndAnswer = BootLoaderDevice::EndAnswer;
  const std::size_t data = 100;
  const std::uint32_t count = dual_test::packet_count(data);
  const auto fractions = dual_test::packet_fractions(count);
  // Each case fixes the faults of the boot loader and what must follow: error text, progress,
  // lines after the count line, boot loader log and waits; every case runs for both families.
  struct Case {
    std::string name;
    BootLoaderDevice::Faults faults;
    std::string text;
    std::vector<float> progress;
    std::string lines_after_count;
    Log log;
    Waits waits;
  };
  BootLoaderDevice::Faults silent_start;
  silent_start.start_unanswered = std::nullopt;
  BootLoaderDevice::Faults second_packet;
  second_packet.fail_packet = 1;
  BootLoaderDevice::Faults end_none;
  end_none.end_answer = EndAnswer::None;
  BootLoaderDevice::Faults end_refused;
  end_refused.end_answer = EndAnswer::Refuse;
  std::string ten_read_errors;
  for (int i = 0; i < 10; ++i) ten_read_errors += kReadError;
  Waits ten_starts = entry(1);
  // The entry, then ten start tries of an exchange and 1000 ms each.
  for (int i = 0; i < 10; ++i) ten_starts.exchange().async(1000);

  const std::vector<Case> cases = {
      {"start never answered", silent_start, "bac0res: None", {0.0f}, ten_read_errors, Log(10, "start"), ten_starts},
      {"second packet not sent",
       second_packet,
       "发送升级数据失败",
       {0.0f, 0.0f},
       std::string(kStartLine) + kSendError,
       {"start", "packet"},
       entry(1).exchange().async(1000).precise(kDelay, 2)},
      {"end not answered",
       end_none,
       kReplug,
       dual_test::concat({0.0f}, fractions),
       std::string(kStartLine) + kEndLine + kReadError,
       {"start", "packet", "packet", "end"},
       entry(1).then(transfer(count))},
      {"end refused",
       end_refused,
       kReplug,
       dual_test::concat({0.0f}, fractions),
       std::string(kStartLine) + kEndLine,
       {"start", "packet", "packet", "end"},
       entry(1).then(transfer(count))},
  };
  for (const Case& c : cases) {
    for (Family family : {Family::Dangle4k, Family::Keyboard8k}) {
      SCOPED_TRACE(name_of(family) + ": " + c.name);
      boot_test::reset_world();
      Rig rig;
      rig.boot->set_faults(c.faults);
      const Outcome r = upgrade(family, *rig.device, device_manage::kModeNormal, boot_test::firmware_of(kUsbOffset + data));
      ASSERT_FALSE(r.result.ok());
      EXPECT_EQ(r.result.error().text(), c.text);
      EXPECT_EQ(r.progress, c.progress);
      EXPECT_EQ(r.out, kEntryLine + dual_test::size_line(data) + dual_test::count_line(count) + c.lines_after_count);
      EXPECT_EQ(rig.boot->log(), c.log);
      // No frame reaches the boot loader after the failing step.
      EXPECT_EQ(rig.boot->frames_after_failure(), 0);
      EXPECT_EQ(r.waits, c.waits.list());
    }
  }
}

}  // namespace
