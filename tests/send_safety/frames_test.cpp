// A start or end frame that could not be sent is never a success: the KPX24 end
// frame, the flash start frame and the in-place start frame, each with the send
// failure injected, and the in-place family's refusal of an image whose packet
// count does not fit the start frame's 16 bits. After a failure nothing more
// reaches the device.
#include "fail_nth_send.h"
#include "fixture.h"

#include "hid_emu/models/boot_family.h"
#include "hid_emu/models/flash.h"
#include "hid_emu/models/inplace.h"
#include "upgrade/method/flash.h"
#include "upgrade/method/kpx24.h"
#include "upgrade/method/mled.h"
#include "upgrade/method/nordic_keyboard.h"
#include "upgrade/method/oled.h"
#include "upgrade/method/touch_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace runtime {
inline void PrintTo(const Wait& w, std::ostream* os) {
  *os << (w.kind == WaitKind::Async ? "async " : "precise ") << w.ms;
}
}  // namespace runtime

namespace {

using hid_emu::Bytes;
using hid_emu::EventKind;
using hid_emu::models::FlashDevice;
using hid_emu::models::InplaceDevice;
using hid_emu::models::boot_family::BootLoaderDevice;
using runtime::Wait;
using runtime::WaitKind;
using send_safety::FailNthSend;
using upgrade::FirmwareBytes;
using upgrade::Progress;
using upgrade::UpgradeResult;

const std::string kReplug =
    "升级失败, 请插拔设备重试(Upgrade failed, please plug and unplug the device and try again)";
const std::string kFlashStartFailed = "0xB2 Failed";
const std::string kSizeWrong = "升级文件大小错误(Firmware file size is wrong)";
const std::string kSendError = "Send Msg Error: send failed\n";
const std::string kWaitLines = "开始等待\n等待结束\n";
constexpr std::uint64_t kDelay = 3;

Wait async(std::uint64_t ms) { return {WaitKind::Async, ms}; }
Wait precise(std::uint64_t ms) { return {WaitKind::Precise, ms}; }

struct Outcome {
  UpgradeResult result;
  std::string out;
  std::vector<float> progress;
  std::vector<Wait> waits;
  std::string error() const { return result.ok() ? std::string("(success)") : result.error().text(); }
};

using Routine = runtime::Task<UpgradeResult> (*)(device_manage::OpenDev, FirmwareBytes, std::uint64_t, Progress);

// Feature-report reads that reached the device.
int gets(const hid_emu::VirtualDevice& dev) {
  const auto events = dev.events();
  return static_cast<int>(
      std::count_if(events.begin(), events.end(), [](const hid_emu::Event& e) { return e.kind == EventKind::GetFeature; }));
}

// `head` bytes of 0xEE, then `length` image bytes.
FirmwareBytes firmware(std::size_t head, std::size_t length) {
  FirmwareBytes fw(head, 0xEE);
  const FirmwareBytes image = boot_test::firmware_of(length, 7);
  fw.insert(fw.end(), image.begin(), image.end());
  return fw;
}

class SendSafety : public ::testing::Test {
 protected:
  void SetUp() override { boot_test::reset_world(); }
  void TearDown() override {
    boot_test::reset_world();
    runtime::set_wait_recording(false);
  }

  Outcome run(Routine routine, const hid_emu::VirtualDevice& target, std::uint8_t mode, FirmwareBytes fw) {
    auto dev = boot_test::open_entry(target, mode);
    (void)window.take_values();
    (void)runtime::take_waits();
    boot_test::StdoutCapture capture;
    const Progress progress(window.target());
    UpgradeResult result = runtime::block_on(routine(dev, std::move(fw), kDelay, progress));
    Outcome r{std::move(result), capture.take(), window.take_values(), runtime::take_waits()};
    return r;
  }

  boot_test::ProgressWindow window;
};

// ---- KPX24: the end answer is not judged, but the end frame must have gone out ----

TEST_F(SendSafety, Kpx24EndFrameNotSentFailsInsteadOfSucceeding) {
  const struct {
    std::size_t data;
    std::uint32_t count;
    std::vector<float> progress;  // no 1.0
  } cases[] = {{0, 0, {0.0f}}, {100, 2, {0.0f, 0.0f, 0.5f}}};
  for (const auto& c : cases) {
    SCOPED_TRACE("data " + std::to_string(c.data));
    boot_test::reset_world();
    // The boot device itself (mode 2) is used as it is: start, packets, end.
    auto boot = std::make_shared<FailNthSend<BootLoaderDevice>>(boot_test::fresh_path("kpx24-boot"));
    boot->fail_send(1 + static_cast<int>(c.count));
    hid_emu::plug(boot);

    const Outcome r = run(&upgrade::method::kpx24::upgrade_device, *boot, device_manage::kModeBoot,
                          firmware(0x10000, c.data));

    EXPECT_EQ(r.error(), kReplug);
    EXPECT_EQ(r.progress, c.progress);
    // The start frame and every packet arrived; the end frame never did, and
    // nothing was read or sent after it.
    std::vector<std::string> log{"start"};
    log.insert(log.end(), c.count, "packet");
    EXPECT_EQ(boot->log(), log);
    EXPECT_EQ(boot->sent_reports().size(), 1u + c.count);
    EXPECT_EQ(gets(*boot), 1);  // the start answer only
    // The answer that never came is still printed bare, after the transport's line.
    EXPECT_TRUE(r.out.ends_with("传输结束===\n" + kSendError + "None\n")) << r.out;
    std::vector<Wait> waits{async(10), async(1000)};
    waits.insert(waits.end(), c.count, precise(kDelay));
    waits.push_back(async(5));  // and no read delay after the failed send
    EXPECT_EQ(r.waits, waits);
  }
}

// ---- flash: a start frame that was not sent stops the run before any packet ----

TEST_F(SendSafety, FlashStartFrameNotSentFailsAtOnce) {
  auto device = std::make_shared<FlashDevice>(boot_test::fresh_path("flash"));
  device->set_fault(FlashDevice::Fault::FailStart);
  hid_emu::plug(device);

  const Outcome r = run(&upgrade::method::flash::upgrade_device, *device, device_manage::kModeNormal,
                        firmware(0, 150));  // three packets

  EXPECT_EQ(r.error(), kFlashStartFailed);
  EXPECT_EQ(r.progress, std::vector<float>{0.0f});
  EXPECT_EQ(device->sent_reports().size(), 1u);  // the start frame that failed
  EXPECT_EQ(device->packets(), 0u);
  EXPECT_EQ(gets(*device), 0);
  EXPECT_EQ(r.out, "升级文件大小：0.14648438kb\n" + kSendError);
  EXPECT_TRUE(r.waits.empty());  // no read delay, no packet pause, no end sleep
}

// ---- the in-place family ----

struct Member {
  const char* name;
  hid_emu::models::InplaceSpec spec;
  Routine routine;
  std::size_t offset;       // where the image starts in the file
  std::uint64_t boot_wait;  // after the enter-boot command
  bool mled;                // 100 ms before and after the start frame
  std::string boot_line;
};

const Member kMembers[] = {
    {"MLED", hid_emu::models::kMledSpec, &upgrade::method::mled::upgrade_device, 0x10000, 3000, true,
     "发进入boot命令 0x40, 0x55 , 0xaa , 0x55 , 0xaa\n"},
    {"NORDICKEYBOARD", hid_emu::models::kNordicKeyboardSpec, &upgrade::method::nordic_keyboard::upgrade_device, 0,
     3000, false, "发进入boot命令 0x43, 0x55 , 0xaa , 0x55 , 0xaa\n"},
    {"OLED", hid_emu::models::kOledSpec, &upgrade::method::oled::upgrade_device, 0x10000, 5000, false,
     "发进入boot命令 0x30, 0x55 , 0xaa , 0x55 , 0xaa\n"},
    {"TOUCHSCREEN", hid_emu::models::kTouchScreenSpec, &upgrade::method::touch_screen::upgrade_device, 0x10000, 5000,
     false, "发进入boot命令 0x30, 0x55 , 0xaa , 0x55 , 0xaa, 0, 0, cs, 1\n"},
};

TEST_F(SendSafety, InplaceStartFrameNotSentFailsBeforeAnyPacket) {
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    boot_test::reset_world();
    auto device = std::make_shared<InplaceDevice>(boot_test::fresh_path("inplace"), m.spec);
    device->set_fault(InplaceDevice::Fault::FailStart);
    hid_emu::plug(device);

    const Outcome r = run(m.routine, *device, device_manage::kModeNormal, firmware(m.offset, 200));  // 4 packets

    EXPECT_EQ(r.error(), kReplug);
    EXPECT_EQ(r.progress, std::vector<float>{0.0f});
    // Enter-boot command, probe, and the start frame that failed; nothing after it.
    EXPECT_EQ(device->sent_reports().size(), 3u);
    EXPECT_EQ(gets(*device), 1);  // the probe answer
    EXPECT_TRUE(device->image().empty());
    EXPECT_FALSE(device->done());
    EXPECT_EQ(r.out, m.boot_line + kWaitLines + "数据大小200kb\n发送数据包总数4\n" + kSendError);
    std::vector<Wait> waits{async(m.boot_wait), async(100)};
    if (m.mled) waits.push_back(async(100));  // before the start frame; none after the failure
    EXPECT_EQ(r.waits, waits);
  }
}

// The start frame announces the packet count in 16 bits: 65,535 packets is the
// most an image may need.
constexpr std::size_t kMaxImage = 65535u * 64u;

TEST_F(SendSafety, InplaceImageOfMoreThan65535PacketsIsRefusedBeforeAnything) {
  for (const Member& m : kMembers) {
    for (const std::size_t length : {kMaxImage + 1, std::size_t{65536u} * 64u, std::size_t{65537u} * 64u + 1}) {
      SCOPED_TRACE(std::string(m.name) + " image " + std::to_string(length));
      boot_test::reset_world();
      auto device = std::make_shared<InplaceDevice>(boot_test::fresh_path("inplace"), m.spec);
      hid_emu::plug(device);

      const Outcome r = run(m.routine, *device, device_manage::kModeNormal, firmware(m.offset, length));

      EXPECT_EQ(r.error(), kSizeWrong);
      EXPECT_TRUE(device->sent_reports().empty());  // not even the enter-boot command
      EXPECT_EQ(gets(*device), 0);
      EXPECT_EQ(r.progress, std::vector<float>{0.0f});
      EXPECT_TRUE(r.waits.empty());
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST_F(SendSafety, InplaceImageOfExactly65535PacketsIsSentWhole) {
  // OLED: the image starts at 0x10000, so the limit is on the image, not the file.
  const Member& m = kMembers[2];
  auto device = std::make_shared<InplaceDevice>(boot_test::fresh_path("inplace"), m.spec);
  hid_emu::plug(device);
  const FirmwareBytes fw = firmware(m.offset, kMaxImage);

  const Outcome r = run(m.routine, *device, device_manage::kModeNormal, fw);

  ASSERT_TRUE(r.result.ok()) << r.error();
  EXPECT_TRUE(device->violations().empty()) << device->violations().front();
  EXPECT_EQ(device->announced_count(), 65535u);
  EXPECT_TRUE(device->image() == FirmwareBytes(fw.begin() + static_cast<std::ptrdiff_t>(m.offset), fw.end()));
  EXPECT_TRUE(device->done());
  EXPECT_EQ(r.progress.size(), 65535u + 2u);
}

}  // namespace
