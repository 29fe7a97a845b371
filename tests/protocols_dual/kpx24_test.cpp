// KPX24 against its virtual device: boot entry with wait and attempt lines, the
// image from 0x10000 on to the boot device, the end answer printed bare and not
// judged.
#include "expect.h"
#include "fixture.h"
#include "hid_emu/models/kpx24.h"

#include "device_manage/records.h"
#include "firmware/builtin_image.h"
#include "upgrade/method/kpx24.h"

#include <gtest/gtest.h>

namespace {

using dual_test::Waits;
using hid_emu::models::boot_family::BootFamilyDevice;
using hid_emu::models::boot_family::BootLoaderDevice;
using upgrade::FirmwareBytes;
using upgrade::Progress;
using upgrade::UpgradeResult;

// Only the bytes from this offset (65536) onward reach the boot device. Files shorter than this
// are refused.
constexpr std::size_t kOffset = 0x10000;
// This is the per-packet delay given to upgrade_device. It appears once as a precise wait before
// each packet.
constexpr std::uint64_t kDelay = 10;
constexpr const char* kEntryLine = "发进入boot命令 0x7f , 0x55 , 0xaa , 0x55 , 0xaa, 0x00, 0x00, 0x82\n";
// Only the KPX24 output contains these lines, between the entry line and the first attempt line.
constexpr const char* kWaitLines = "开始等待\n等待结束\n";
constexpr const char* kStartLine = "开始传输+++\n";
constexpr const char* kEndLine = "传输结束===\n";
constexpr const char* kReadError = "Read Msg Error: get failed\n";
constexpr const char* kSendError = "Send Msg Error: send failed\n";

// Holds everything one upgrade run leaves behind: its result, the captured standard output, the
// progress values the window received and the recorded waits.
struct Outcome {
  UpgradeResult result;
  std::string out;
  std::vector<float> progress;
  std::vector<runtime::Wait> waits;
};

std::string attempt_line(int n) { return "!!!!!!!!!!!! " + std::to_string(n) + "\n"; }
std::string start_answer_line() {
  return "bac0res: Some(" + dual_test::list_text(dual_test::answer({0xBA, 0xC0, 0x01})) + ")\n";
}
// The KPX24 end answer is printed with no label in front, only wrapped in Some(...).
std::string bare_end_line(std::initializer_list<std::uint8_t> head) {
  return "Some(" + dual_test::list_text(dual_test::answer(head)) + ")\n";
}

// Starts with one 1000 ms wait. Each entry attempt then adds a 2000 ms wait.
Waits entry(int attempts) { return Waits().async(1000).async(2000, attempts); }
// Start try, packets, 5 ms, then the end exchange (send, 10 ms, read).
Waits transfer(std::uint32_t count) {
  // Order: the start exchange, then 1000 ms, then one kDelay per packet, then 5 ms, then the end
  // exchange.
  return Waits().exchange().async(1000).precise(kDelay, static_cast<int>(count)).async(5).exchange();
}

class Kpx24 : public ::testing::Test {
 protected:
  void SetUp() override { boot_test::reset_world(); }
  // Wait recording is turned off as well, so later tests do not inherit it.
  void TearDown() override {
    boot_test::reset_world();
    runtime::set_wait_recording(false);
  }

  hid_emu::models::kpx24::Device plug(bool boot_shows = true) {
    BootFamilyDevice::Options o;
    if (boot_shows) {
      // When the boot loader appears, it is plugged in and listed in boot mode, which lets the
      // entry loop find it.
      o.on_boot = [](std::shared_ptr<BootLoaderDevice> b) {
        hid_emu::plug(b);
        boot_test::list_device(*b, device_manage::kModeBoot);
      };
    } else {
      // With no enumeration count set, the boot loader never appears. This is used by the
      // entry-failure case.
      o.boot_after_enumerations = std::nullopt;
    }
    auto d = hid_emu::models::kpx24::make_device(boot_test::fresh_path("kpx24"), boot_test::fresh_path("kpx24-boot"),
                                                 std::move(o));
    hid_emu::plug(d.device);
    return d;
  }

  Outcome upgrade(const hid_emu::VirtualDevice& target, std::uint8_t mode, FirmwareBytes fw,
              std::optional<Progress> progress = std::nullopt) {
    auto dev = boot_test::open_entry(target, mode);
    // Waits recorded while opening the device are taken and thrown away, so Outcome::waits holds
    // only the upgrade's own waits.
    Progress p = progress ? *progress : Progress(window.target());
    (void)runtime::take_waits();
    boot_test::StdoutCapture capture;
    // block_on runs the asynchronous upgrade to completion while stdout is being captured. Output,
    // progress and waits are collected only after it returns.
    Outcome r{runtime::block_on(upgrade::method::kpx24::upgrade_device(dev, std::move(fw), kDelay, p)), {}, {}, {}};
    r.out = capture.take();
    r.progress = window.take_values();
    r.waits = runtime::take_waits();
    return r;
  }

  boot_test::ProgressWindow window;
};

class Kpx24Lengths : public Kpx24, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(Kpx24Lengths, ImageFromTheOffsetReachesTheBootDevice) {
  const std::size_t length = GetParam();
  auto d = plug();
  const bool is_builtin = length == firmware::builtin_image_size();
  const FirmwareBytes fw =
      is_builtin ? FirmwareBytes(firmware::builtin_image_data(), firmware::builtin_image_data() + length)
                 : boot_test::firmware_of(length, 5);
  // Packets are counted from the bytes after the offset. For the 376352-byte case that is 310816
  // bytes, which gives 4857 packets.
  const std::size_t data = length - kOffset;
  const std::uint32_t count = dual_test::packet_count(data);

  const Outcome r = upgrade(*d.device, device_manage::kModeNormal, fw);

  ASSERT_TRUE(r.result.ok()) << r.result.error().text();
  EXPECT_EQ(d.boot->image(), FirmwareBytes(fw.begin() + kOffset, fw.end()));
  EXPECT_TRUE(d.boot->end_ok());
  EXPECT_TRUE(d.boot->errors().empty());
  // Progress starts at 0, adds i/count before each packet and ends at 1. When there is no data,
  // this leaves just {0, 1}.
  EXPECT_EQ(r.progress, dual_test::concat(dual_test::concat({0.0f}, dual_test::packet_fractions(count)), {1.0f}));
  // The entry succeeds on attempt 0. The end answer is printed bare after the end line.
  EXPECT_EQ(r.out, kEntryLine + std::string(kWaitLines) + attempt_line(0) + dual_test::size_line(data) +
                       dual_test::count_line(count) + start_answer_line() + kStartLine + kEndLine +
                       bare_end_line({0xAB, 0xC2, 0, 0, 0x55}));
  EXPECT_EQ(r.waits, entry(1).then(transfer(count)).list());
  if (is_builtin) {
    // 310816 / 1024 = 303.53125 kb, and ceil(310816 / 64) = 4857 packets.
    EXPECT_NE(r.out.find("升级文件大小：303.53125kb\n发送数据包总数4857\n"), std::string::npos);
  }
}

// No data, 1 byte, one packet, odd, and the built-in image.
INSTANTIATE_TEST_SUITE_P(Lengths, Kpx24Lengths,
                         ::testing::Values(kOffset, kOffset + 1, kOffset + 64, kOffset + 100, 376352));

TEST_F(Kpx24, NoDataStillExchangesBothFrames) {
  auto d = plug();
  const Outcome r = upgrade(*d.device, device_manage::kModeNormal, boot_test::firmware_of(kOffset));
  ASSERT_TRUE(r.result.ok());
  const auto sent = d.boot->sent_reports();
  // Even with zero data bytes, a start report and an end report are both sent. Their count and sum
  // fields stay zero.
  ASSERT_EQ(sent.size(), 2u);
  hid_emu::Bytes start(67, 0), end(67, 0);
  start[1] = end[1] = 0xBA;
  start[2] = 0xC0;
  end[2] = 0xC2;
  EXPECT_EQ(sent[0], start);
  EXPECT_EQ(sent[1], end);
  EXPECT_EQ(r.progress, (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(Kpx24, EndAnswerIsPrintedNotJudged) {
  using EndAnswer = BootLoaderDevice::EndAnswer;
  struct Case {
    EndAnswer answer;
    std::string line;
  };
  // None of the three faulty end answers makes the result fail. Only the printed line after the
  // end line changes.
  for (const Case& c : {Case{EndAnswer::None, std::string(kReadError) + "None\n"},
                        Case{EndAnswer::Refuse, bare_end_line({0xAB, 0xC2})},
                        Case{EndAnswer::AcceptOtherTag, bare_end_line({0xBA, 0xC2, 0, 0, 0x55})}}) {
    SCOPED_TRACE(c.line);
    // The fixture is shared across loop iterations, so the virtual world is reset for each case.
    boot_test::reset_world();
    auto d = plug();
    BootLoaderDevice::Faults f;
    f.end_answer = c.answer;
    d.boot->set_faults(f);
    const Outcome r = upgrade(*d.device, device_manage::kModeNormal, boot_test::firmware_of(kOffset + 100));
    EXPECT_TRUE(r.result.ok());
    // 100 data bytes make 2 packets, so progress is 0, then 0/2, then 1/2, then 1.
    EXPECT_EQ(r.progress, (std::vector<float>{0.0f, 0.0f, 0.5f, 1.0f}));
    EXPECT_TRUE(r.out.ends_with(std::string(kEndLine) + c.line));
  }
}

TEST_F(Kpx24, RangedProgressFinishesAtItsEnd) {
  auto d = plug();
  const float base = 2.0f / 3.0f, span = 1.0f / 3.0f;
  const Outcome r = upgrade(*d.device, device_manage::kModeNormal, boot_test::firmware_of(kOffset + 64),
                        Progress(window.ranged(base, span)));
  ASSERT_TRUE(r.result.ok());
  // One packet: the start value is base, the packet adds base + 0 * span (which is still base),
  // and the end is base + span.
  EXPECT_EQ(r.progress, (std::vector<float>{base, base, base + span}));
}

TEST_F(Kpx24, ShortFileIsRefusedBeforeAnything) {
  // Covers an empty file, a short file and one byte under the offset (65535). Each must fail
  // before any frame, wait, progress value or printed line.
  for (std::size_t length : {std::size_t{0}, std::size_t{100}, kOffset - 1}) {
    SCOPED_TRACE(length);
    boot_test::reset_world();
    auto d = plug();
    const Outcome r = upgrade(*d.device, device_manage::kModeNormal, boot_test::firmware_of(length));
    ASSERT_FALSE(r.result.ok());
    EXPECT_EQ(r.result.error().text(), "升级文件大小错误(Firmware file size is wrong)");
    EXPECT_EQ(d.device->frames(), 0);
    EXPECT_TRUE(r.progress.empty());
    EXPECT_TRUE(r.waits.empty());
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Kpx24, DeviceAlreadyInBootModeIsUsedDirectly) {
  auto d = plug();
  // The boot loader is plugged in directly and the upgrade is opened on it in boot mode. This
  // skips the entry step, so no entry waits or lines appear.
  hid_emu::plug(d.boot);
  const FirmwareBytes fw = boot_test::firmware_of(kOffset + 63);
  const Outcome r = upgrade(*d.boot, device_manage::kModeBoot, fw);
  ASSERT_TRUE(r.result.ok());
  EXPECT_EQ(d.boot->image(), FirmwareBytes(fw.begin() + kOffset, fw.end()));
  EXPECT_EQ(d.device->frames(), 0);
  EXPECT_TRUE(r.out.starts_with(dual_test::size_line(63)));
  // 63 data bytes fit in one packet.
  EXPECT_EQ(r.waits, transfer(1).list());
}

TEST_F(Kpx24, Failures) {
  const std::size_t data = 100;
  const std::string head = kEntryLine + std::string(kWaitLines) + attempt_line(0) + dual_test::size_line(data) +
                           dual_test::count_line(2);
  {
    SCOPED_TRACE("boot device never shows");
    auto d = plug(false);
    const Outcome r = upgrade(*d.device, device_manage::kModeNormal, boot_test::firmware_of(kOffset + data));
    ASSERT_FALSE(r.result.ok());
    EXPECT_EQ(r.result.error().text(), "进入boot失败(Failed to enter boot)");
    EXPECT_EQ(r.progress, std::vector<float>{0.0f});
    std::string lines = kEntryLine + std::string(kWaitLines);
    // Ten attempts are printed, numbered 0 to 9, before the entry is given up.
    for (int n = 0; n < 10; ++n) lines += attempt_line(n);
    EXPECT_EQ(r.out, lines);
    EXPECT_EQ(r.waits, entry(10).list());
    EXPECT_TRUE(d.boot->sent_reports().empty());
  }
  {
    SCOPED_TRACE("start never answered");
    boot_test::reset_world();
    auto d = plug();
    BootLoaderDevice::Faults f;
    // With no value set, the start frame is never answered. It is sent ten times, each followed by
    // a read error, and then None is printed.
    f.start_unanswered = std::nullopt;
    d.boot->set_faults(f);
    const Outcome r = upgrade(*d.device, device_manage::kModeNormal, boot_test::firmware_of(kOffset + data));
    ASSERT_FALSE(r.result.ok());
    EXPECT_EQ(r.result.error().text(), "bac0res failed");
    EXPECT_EQ(r.progress, std::vector<float>{0.0f});
    std::string lines = head;
    for (int i = 0; i < 10; ++i) lines += kReadError;
    EXPECT_EQ(r.out, lines + "bac0res: None\n");
    EXPECT_EQ(d.boot->log(), std::vector<std::string>(10, "start"));
    Waits w = entry(1);
    // Each unanswered start costs one exchange plus a 1000 ms wait.
    for (int i = 0; i < 10; ++i) w.exchange().async(1000);
    EXPECT_EQ(r.waits, w.list());
  }
  {
    SCOPED_TRACE("second packet not sent");
    boot_test::reset_world();
    auto d = plug();
    BootLoaderDevice::Faults f;
    // The index counts from zero, so 1 makes the second packet fail to send.
    f.fail_packet = 1;
    d.boot->set_faults(f);
    const Outcome r = upgrade(*d.device, device_manage::kModeNormal, boot_test::firmware_of(kOffset + data));
    ASSERT_FALSE(r.result.ok());
    EXPECT_EQ(r.result.error().text(), "发送升级数据失败");
    // The first packet adds its value, 0/2, before the failing packet is attempted.
    EXPECT_EQ(r.progress, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(r.out, head + start_answer_line() + kStartLine + kSendError);
    EXPECT_EQ(d.boot->frames_after_failure(), 0);
    // The delay is still recorded before the packet that fails, which gives two precise waits.
    EXPECT_EQ(r.waits, entry(1).exchange().async(1000).precise(kDelay, 2).list());
  }
}

}  // namespace
