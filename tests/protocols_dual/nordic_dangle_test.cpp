// NORDICDANGLE against the virtual Nordic receiver: boot entry with attempt
// lines, the whole file to the boot device, byte 4 of the end answer decides.
#include "expect.h"
#include "fixture.h"
#include "hid_emu/models/nordic_dangle.h"

#include "device_manage/records.h"
#include "firmware/builtin_image.h"
#include "upgrade/method/nordic_dangle.h"

#include <gtest/gtest.h>

namespace {

using dual_test::Waits;
using hid_emu::models::boot_family::BootFamilyDevice;
using hid_emu::models::boot_family::BootLoaderDevice;
using hid_emu::models::nordic_dangle::BootLoader;
using upgrade::FirmwareBytes;
using upgrade::Progress;
using upgrade::UpgradeResult;
using Log = std::vector<std::string>;

// For this receiver the per-packet delay is 5 ms. Tests can override it through upgrade().
constexpr std::uint64_t kDelay = 5;
constexpr const char* kEntryLine = "发进入boot命令 0x7f , 0x55 , 0xaa , 0x55 , 0xaa, 0x00, 0x00, 0x82\n";
constexpr const char* kStartLine = "开始传输+++\n";
constexpr const char* kEndLine = "传输结束===\n";
constexpr const char* kReadError = "Read Msg Error: get failed\n";
constexpr const char* kSendError = "Send Msg Error: send failed\n";
// Expected error text when the end answer is missing or not accepted.
constexpr const char* kReplug =
    "升级失败, 请插拔设备重试(Upgrade failed, please plug and unplug the device and try again)";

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
// Unlike KPX24, the end answer is printed with the cmd_ota_end_h label in front.
std::string end_answer_line(std::initializer_list<std::uint8_t> head) {
  return "cmd_ota_end_h: " + dual_test::list_text(dual_test::answer(head)) + "\n";
}
// An accepted answer: byte 4 holds 0x55.
const std::initializer_list<std::uint8_t> kAccepted = {0xAB, 0xC2, 0, 0, 0x55};

Waits entry(int attempts) { return Waits().async(1000).async(2000, attempts); }
Waits transfer(std::uint32_t count, std::uint64_t delay = kDelay) {
  // The tail differs from KPX24: after the packets come waits of 10 ms and then 100 ms, with no
  // end exchange.
  return Waits().exchange().async(1000).precise(delay, static_cast<int>(count)).async(10).async(100);
}

// Copies the whole built-in image. Here, unlike KPX24, no offset is skipped.
FirmwareBytes builtin() {
  return FirmwareBytes(firmware::builtin_image_data(), firmware::builtin_image_data() + firmware::builtin_image_size());
}

class NordicDangle : public ::testing::Test {
 protected:
  void SetUp() override { boot_test::reset_world(); }
  void TearDown() override {
    boot_test::reset_world();
    runtime::set_wait_recording(false);
  }

  // A receiver whose boot loader is listed as soon as it leaves the bus (or never shows).
  hid_emu::models::nordic_dangle::Receiver plug(bool boot_shows = true) {
    // Same plug logic as the KPX24 fixture. boot_shows = false keeps the boot loader from ever
    // appearing.
    BootFamilyDevice::Options o;
    if (boot_shows) {
      o.on_boot = [](std::shared_ptr<BootLoaderDevice> b) {
        hid_emu::plug(b);
        boot_test::list_device(*b, device_manage::kModeBoot);
      };
    } else {
      o.boot_after_enumerations = std::nullopt;
    }
    auto rx = hid_emu::models::nordic_dangle::make_receiver(boot_test::fresh_path("nordic"),
                                                            boot_test::fresh_path("nordic-boot"), std::move(o));
    hid_emu::plug(rx.device);
    return rx;
  }

  Outcome upgrade(const hid_emu::VirtualDevice& target, std::uint8_t mode, FirmwareBytes fw,
              std::optional<Progress> progress = std::nullopt, std::uint64_t delay = kDelay) {
    auto dev = boot_test::open_entry(target, mode);
    // Waits from opening the device are thrown away before capture begins. The delay parameter
    // lets one test send packets with a delay of 0.
    Progress p = progress ? *progress : Progress(window.target());
    (void)runtime::take_waits();
    boot_test::StdoutCapture capture;
    Outcome r{runtime::block_on(upgrade::method::nordic_dangle::upgrade_device(dev, std::move(fw), delay, p)), {}, {}, {}};
    r.out = capture.take();
    r.progress = window.take_values();
    r.waits = runtime::take_waits();
    return r;
  }

  boot_test::ProgressWindow window;
};

class NordicLengths : public NordicDangle, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(NordicLengths, WholeFileReachesTheBootDevice) {
  const std::size_t length = GetParam();
  auto rx = plug();
  const FirmwareBytes fw = length == firmware::builtin_image_size() ? builtin() : boot_test::firmware_of(length, 3);
  // Every byte of the file is packetised, so an empty file gives 0 packets and progress {0, 1}.
  const std::uint32_t count = dual_test::packet_count(length);

  const Outcome r = upgrade(*rx.device, device_manage::kModeNormal, fw);

  ASSERT_TRUE(r.result.ok()) << r.result.error().text();
  EXPECT_EQ(rx.boot->image(), fw);
  EXPECT_TRUE(rx.boot->end_ok());
  EXPECT_TRUE(rx.boot->errors().empty());
  EXPECT_EQ(r.progress, dual_test::concat(dual_test::concat({0.0f}, dual_test::packet_fractions(count)), {1.0f}));
  // Unlike KPX24, no wait lines appear between the entry line and attempt 0.
  EXPECT_EQ(r.out, kEntryLine + attempt_line(0) + dual_test::size_line(length) + dual_test::count_line(count) +
                       start_answer_line() + kStartLine + kEndLine + end_answer_line(kAccepted));
  EXPECT_EQ(r.waits, entry(1).then(transfer(count)).list());
}

// Empty, 1, 63, one packet, odd, exact multiple, and the built-in image
// (5,881 packets, the last of 32 bytes).
INSTANTIATE_TEST_SUITE_P(Lengths, NordicLengths, ::testing::Values(0, 1, 63, 64, 100, 128, 376352));

TEST_F(NordicDangle, BuiltInImageLines) {
  auto rx = plug();
  const Outcome r = upgrade(*rx.device, device_manage::kModeNormal, builtin());
  ASSERT_TRUE(r.result.ok());
  // 376352 / 1024 = 367.53125 kb. ceil(376352 / 64) = 5881, and the last packet holds 32 bytes.
  EXPECT_NE(r.out.find("升级文件大小：367.53125kb\n发送数据包总数5881\n"), std::string::npos);
  EXPECT_EQ(rx.boot->packets(), 5881u);
}

TEST_F(NordicDangle, EmptyImageFrames) {
  auto rx = plug();
  const Outcome r = upgrade(*rx.device, device_manage::kModeNormal, {});
  ASSERT_TRUE(r.result.ok());
  // An empty image still prints its size as "0.0kb" and its count as 0.
  EXPECT_NE(r.out.find("升级文件大小：0.0kb\n发送数据包总数0\n"), std::string::npos);
  const auto sent = rx.boot->sent_reports();
  ASSERT_EQ(sent.size(), 2u);
  // Report byte 0 stays zero. The payload begins at index 1.
  hid_emu::Bytes start(67, 0), end(67, 0);
  start[1] = end[1] = 0xBA;
  start[2] = 0xC0;
  end[2] = 0xC2;
  EXPECT_EQ(sent[0], start);
  EXPECT_EQ(sent[1], end);
}

TEST_F(NordicDangle, HundredBytesGoAsTwoPackets) {
  auto rx = plug();
  const FirmwareBytes fw = boot_test::firmware_of(100, 9);
  const Outcome r = upgrade(*rx.device, device_manage::kModeNormal, fw);
  ASSERT_TRUE(r.result.ok());
  const auto sent = rx.boot->sent_reports();
  // The reports are: start, two data packets, end.
  ASSERT_EQ(sent.size(), 4u);
  // Start BA C0 02 00 64 00 00 00.
  EXPECT_EQ(hid_emu::Bytes(sent[0].begin() + 1, sent[0].begin() + 9),
            (hid_emu::Bytes{0xBA, 0xC0, 0x02, 0x00, 0x64, 0x00, 0x00, 0x00}));
  // The second packet: its 36 bytes, then zeros.
  hid_emu::Bytes second(67, 0);
  // The last 36 of the 100 bytes go in, and the rest of the 67-byte report stays zero.
  std::copy(fw.begin() + 64, fw.end(), second.begin() + 1);
  EXPECT_EQ(sent[2], second);
  // End BA C2 02 00, the byte sum, 64 00 00 00.
  std::uint32_t sum = 0;
  // The sum is kept in 32 bits and placed little-endian in payload bytes 4 to 7 of the end frame.
  for (auto b : fw) sum += b;
  const hid_emu::Bytes end_head = {0xBA,
                                   0xC2,
                                   0x02,
                                   0x00,
                                   static_cast<std::uint8_t>(sum),
                                   static_cast<std::uint8_t>(sum >> 8),
                                   static_cast<std::uint8_t>(sum >> 16),
                                   static_cast<std::uint8_t>(sum >> 24),
                                   0x64,
                                   0x00,
                                   0x00,
                                   0x00};
  EXPECT_EQ(hid_emu::Bytes(sent[3].begin() + 1, sent[3].begin() + 13), end_head);
  // Progress values are 0, then 0/2 and 1/2 before each packet, then 1.
  EXPECT_EQ(r.progress, (std::vector<float>{0.0f, 0.0f, 0.5f, 1.0f}));
}

TEST_F(NordicDangle, CountAboveSixteenBitsGoesAsItsLowBits) {
  auto rx = plug();
  // 65537 × 64 − 63 = 4194305 bytes. That rounds up to 65537 packets, the last one holding a
  // single byte.
  const std::size_t length = 65537 * 64 - 63;  // 65,537 packets: the frames carry 1
  const FirmwareBytes fw = boot_test::firmware_of(length, 11);
  // A delay of 0 is passed, so the 65537 per-packet waits are zero.
  const Outcome r = upgrade(*rx.device, device_manage::kModeNormal, fw, std::nullopt, 0);
  ASSERT_TRUE(r.result.ok());
  EXPECT_EQ(rx.boot->packets(), 65537u);
  EXPECT_TRUE(rx.boot->errors().empty());
  EXPECT_EQ(rx.boot->image(), fw);
  const auto sent = rx.boot->sent_reports();
  // Report bytes 3 and 4 carry the count's low 16 bits in little-endian order: 65537 & 0xFFFF = 1.
  // Both the start and end reports have this.
  EXPECT_EQ(sent.front()[3], 0x01);
  EXPECT_EQ(sent.front()[4], 0x00);
  EXPECT_EQ(sent.back()[3], 0x01);
  EXPECT_EQ(sent.back()[4], 0x00);
}

TEST_F(NordicDangle, RangedProgress) {
  auto rx = plug();
  const float base = 0.5f, span = 0.5f;
  const Outcome r = upgrade(*rx.device, device_manage::kModeNormal, boot_test::firmware_of(200),
                        Progress(window.ranged(base, span)));
  ASSERT_TRUE(r.result.ok());
  // 200 bytes make 4 packets, so the values are 0.5, 0.5, 0.625, 0.75 and 0.875, followed by 1.0.
  std::vector<float> expected = dual_test::ranged(dual_test::concat({0.0f}, dual_test::packet_fractions(4)), base, span);
  expected.push_back(base + span);
  EXPECT_EQ(r.progress, expected);
}

TEST_F(NordicDangle, ReceiverAlreadyInBootModeIsUsedDirectly) {
  auto rx = plug();
  hid_emu::plug(rx.boot);
  const FirmwareBytes fw = boot_test::firmware_of(65);
  const Outcome r = upgrade(*rx.boot, device_manage::kModeBoot, fw);
  ASSERT_TRUE(r.result.ok());
  EXPECT_EQ(rx.boot->image(), fw);
  EXPECT_EQ(rx.device->frames(), 0);
  // In boot mode there is no entry line or attempt line. 65 bytes make 2 packets.
  EXPECT_EQ(r.out, dual_test::size_line(65) + dual_test::count_line(2) + start_answer_line() + kStartLine + kEndLine +
                       end_answer_line(kAccepted));
  EXPECT_EQ(r.waits, transfer(2).list());
}

TEST_F(NordicDangle, BootDeviceNeverShows) {
  auto rx = plug(false);
  const Outcome r = upgrade(*rx.device, device_manage::kModeNormal, boot_test::firmware_of(100));
  ASSERT_FALSE(r.result.ok());
  EXPECT_EQ(r.result.error().text(), "进入boot失败(Failed to enter boot)");
  EXPECT_EQ(r.progress, std::vector<float>{0.0f});
  std::string lines = kEntryLine;
  // All ten attempts, numbered 0 to 9, are printed before the entry fails.
  for (int n = 0; n < 10; ++n) lines += attempt_line(n);
  EXPECT_EQ(r.out, lines);
  EXPECT_EQ(r.waits, entry(10).list());
  EXPECT_TRUE(rx.boot->sent_reports().empty());
}

TEST_F(NordicDangle, TransferFailures) {
  using EndAnswer = BootLoaderDevice::EndAnswer;
  // 130 bytes make packets of 64, 64 and 2 bytes.
  const std::size_t length = 130;  // three packets
  const std::uint32_t count = 3;
  const auto fractions = dual_test::packet_fractions(count);
  const std::string head = kEntryLine + attempt_line(0) + dual_test::size_line(length) + dual_test::count_line(count);
  const std::string sent_all = start_answer_line() + kStartLine + kEndLine;
  std::string ten_read_errors;
  for (int i = 0; i < 10; ++i) ten_read_errors += kReadError;
  // Each of the ten unanswered starts adds one exchange and one 1000 ms wait.
  Waits ten_starts = entry(1);
  for (int i = 0; i < 10; ++i) ten_starts.exchange().async(1000);

  struct Case {
    std::string name;
    BootLoaderDevice::Faults faults;
    std::optional<hid_emu::Bytes> end_reply;
    std::string text;  // empty: success
    std::vector<float> progress;
    std::string tail;
    Waits waits;
  };
  BootLoaderDevice::Faults silent_start;
  silent_start.start_unanswered = std::nullopt;
  BootLoaderDevice::Faults first_packet;
  // Packet indexes count from zero: 0 makes the first packet fail and 2 makes the third fail.
  first_packet.fail_packet = 0;
  BootLoaderDevice::Faults third_packet;
  third_packet.fail_packet = 2;
  BootLoaderDevice::Faults end_none;
  end_none.end_answer = EndAnswer::None;
  BootLoaderDevice::Faults end_refused;
  end_refused.end_answer = EndAnswer::Refuse;
  BootLoaderDevice::Faults other_tag;
  other_tag.end_answer = EndAnswer::AcceptOtherTag;
  // 0x55 appears in bytes 0 to 3 and byte 5, but byte 4 is zero, so the answer is refused.
  const hid_emu::Bytes elsewhere = dual_test::answer({0x55, 0x55, 0x55, 0x55, 0x00, 0x55});

  // Send failures keep only the progress values pushed before the failing packet. End failures
  // keep every packet fraction but leave out the final 1.0.
  const std::vector<Case> cases = {
      {"start never answered", silent_start, std::nullopt, "bac0res failed", {0.0f},
       ten_read_errors + "bac0res: None\n", ten_starts},
      {"first packet not sent", first_packet, std::nullopt, "发送升级数据失败", {0.0f},
       start_answer_line() + kStartLine + kSendError, entry(1).exchange().async(1000).precise(kDelay)},
      {"third packet not sent", third_packet, std::nullopt, "发送升级数据失败", {0.0f, fractions[0], fractions[1]},
       start_answer_line() + kStartLine + kSendError, entry(1).exchange().async(1000).precise(kDelay, 3)},
      {"end not answered", end_none, std::nullopt, kReplug, dual_test::concat({0.0f}, fractions),
       sent_all + kReadError, entry(1).then(transfer(count))},
      {"end refused", end_refused, std::nullopt, kReplug, dual_test::concat({0.0f}, fractions),
       sent_all + end_answer_line({0xAB, 0xC2}), entry(1).then(transfer(count))},
      {"0x55 only outside byte 4", {}, elsewhere, kReplug, dual_test::concat({0.0f}, fractions),
       sent_all + "cmd_ota_end_h: " + dual_test::list_text(elsewhere) + "\n", entry(1).then(transfer(count))},
      {"0x55 at byte 4 with other bytes anywhere", other_tag, std::nullopt, "",
       dual_test::concat(dual_test::concat({0.0f}, fractions), {1.0f}), sent_all + end_answer_line({0xBA, 0xC2, 0, 0, 0x55}),
       entry(1).then(transfer(count))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The virtual world is reset for each case. A nullopt end reply makes the boot loader give its
    // normal answer.
    boot_test::reset_world();
    auto rx = plug();
    rx.boot->set_faults(c.faults);
    rx.boot->set_end_reply(c.end_reply);
    const Outcome r = upgrade(*rx.device, device_manage::kModeNormal, boot_test::firmware_of(length));
    if (c.text.empty()) {
      EXPECT_TRUE(r.result.ok());
    } else {
      ASSERT_FALSE(r.result.ok());
      EXPECT_EQ(r.result.error().text(), c.text);
    }
    EXPECT_EQ(r.progress, c.progress);
    EXPECT_EQ(r.out, head + c.tail);
    // No frames may follow a failure, and this is checked in the success case too.
    EXPECT_EQ(rx.boot->frames_after_failure(), 0);
    EXPECT_EQ(r.waits, c.waits.list());
  }
}

}  // namespace
