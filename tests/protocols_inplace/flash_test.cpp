// The flash part's protocol against the flash virtual device.

#include "harness.h"

#include "hid_emu/models/flash.h"
#include "upgrade/method/flash.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace protocols_test {
namespace {

using hid_emu::models::FlashDevice;
using Fault = FlashDevice::Fault;

const std::string kDataFailed = "发送升级数据失败";
const std::string kStartFailed = "0xB2 Failed";
const std::string kSizeWrong = "升级文件大小错误(Firmware file size is wrong)";
// The per-packet pause handed to the upgrade; it appears as one precise wait after each data
// packet that was sent.
constexpr std::uint64_t kDelay = 3;

struct Rig {
  Harness h;
  std::shared_ptr<FlashDevice> device = std::make_shared<FlashDevice>("flash-0");
  device_manage::OpenDev dev;
  Rig() { dev = h.open(device, device_manage::kModeNormal); }
  Outcome run(Bytes fw) {
    return h.run([&] { return upgrade::method::flash::upgrade_device(dev, fw, kDelay, h.target()); });
  }
};

// Ceiling division into 56-byte packets: 55 and 56 give 1, 57 gives 2, 169 gives 4.
std::uint32_t count_of(std::size_t length) { return static_cast<std::uint32_t>((length + 55) / 56); }

// `end` adds the 5 ms wait that follows the last packet in a finished run.
std::vector<runtime::Wait> waits_for(std::uint32_t packets_sent, bool end) {
  std::vector<runtime::Wait> w{async(10)};  // the start exchange reads 10 ms after its send
  append(w, precise(kDelay), packets_sent);
  if (end) w.push_back(async(5));
  return w;
}

// The lengths sit on both sides of the 56-byte packet boundaries and include 0. Unlike BK100, the
// device image equals the file exactly, with no offset and no padding.
TEST(Flash, DeviceReceivesTheWholeFileForEveryLength) {
  const struct {
    std::size_t length;
    const char* kb;
  } cases[] = {{0, "0.0"},         {1, "0.0009765625"}, {55, "0.053710938"}, {56, "0.0546875"},
               {57, "0.055664062"}, {100, "0.09765625"}, {112, "0.109375"},   {169, "0.16503906"},
               {1000, "0.9765625"}, {2048, "2.0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    Rig s;
    const Bytes fw = firmware(0, c.length);
    const std::uint32_t count = count_of(c.length);
    const Outcome r = s.run(fw);
    ASSERT_TRUE(r.result.ok()) << r.error();
    EXPECT_TRUE(s.device->violations().empty()) << s.device->violations().front();
    // The last packet is not padded in the image, because each packet header states how many data
    // bytes it carries.
    EXPECT_TRUE(s.device->image() == fw);
    EXPECT_EQ(s.device->announced_count(), count);
    EXPECT_EQ(s.device->packets(), count);
    EXPECT_EQ(r.progress, packet_progress(count, count, true));
    EXPECT_EQ(r.out, std::string("升级文件大小：") + c.kb + "kb\n");
    EXPECT_EQ(r.waits, waits_for(count, true));
  }
}

TEST(Flash, HeaderFramesOfAHundredBytes) {
  Rig s;
  const Bytes fw = firmware(0, 100);
  const Outcome r = s.run(fw);
  ASSERT_TRUE(r.result.ok()) << r.error();
  const auto reports = s.device->sent_reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(frame_of(reports[0]), wire({0xB2, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4B}));
  Bytes p0 = wire({0x32, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00, 0x95});
  // Packet frames are an 8-byte header followed by the data. Byte 1 is the packet index, and byte
  // 3 is the data length: 0x38 is 56 for the first packet, 0x2C is 44 for the remaining bytes of
  // 100.
  std::copy(fw.begin(), fw.begin() + 56, p0.begin() + 8);
  EXPECT_EQ(frame_of(reports[1]), p0);
  Bytes p1 = wire({0x32, 0x01, 0x00, 0x2C, 0x00, 0x00, 0x00, 0xA0});
  std::copy(fw.begin() + 56, fw.end(), p1.begin() + 8);
  EXPECT_EQ(frame_of(reports[2]), p1);
}

TEST(Flash, MissingStartAnswerLetsTheTransferGoOn) {
  Rig s;
  s.device->set_fault(Fault::StartSilent);
  const Bytes fw = firmware(0, 150);
  const Outcome r = s.run(fw);
  ASSERT_TRUE(r.result.ok()) << r.error();
  EXPECT_TRUE(s.device->image() == fw);
  // The failed read of the start answer is printed, but the transfer continues and succeeds.
  EXPECT_EQ(r.out, "升级文件大小：0.14648438kb\nRead Msg Error: get failed\n");
  EXPECT_EQ(r.progress, packet_progress(3, 3, true));
  EXPECT_EQ(r.waits, waits_for(3, true));
}

TEST(Flash, StartAnswerIsJudgedByItsFirstTwoBytes) {
  const struct {
    Bytes answer;
    bool ok;
  } cases[] = {{{0xB2, 0x01, 0x77, 0x99}, true},
               {{0xB2, 0x00}, false},
               {{0xB2, 0x02}, false},
               {{0x00, 0x01}, false},
               {{0xB3, 0x01}, false}};
  for (const auto& c : cases) {
    Rig s;
    // Only the first two bytes decide: B2 01 is accepted even with trailing bytes, while a wrong
    // first byte or a second byte other than 01 fails.
    s.device->set_start_answer(c.answer);
    const Bytes fw = firmware(0, 100);
    const Outcome r = s.run(fw);
    if (c.ok) {
      EXPECT_TRUE(r.result.ok()) << r.error();
      EXPECT_TRUE(s.device->image() == fw);
      continue;
    }
    EXPECT_EQ(r.error(), kStartFailed);
    EXPECT_EQ(s.device->sent_reports().size(), 1u);  // no packet follows
    EXPECT_EQ(r.progress, std::vector<float>{0.0f});
    // A refused start leaves only the 10 ms read wait, because no packet pause follows.
    EXPECT_EQ(r.waits, waits_for(0, false));
  }
}

TEST(Flash, DataPacketNotSentEndsTheRunAtOnce) {
  // 280 bytes are exactly 5 packets, so failing index 4 is the last packet.
  for (std::uint32_t failing : {0u, 1u, 2u, 4u}) {
    SCOPED_TRACE("failing packet " + std::to_string(failing));
    Rig s;
    s.device->set_fault(Fault::FailData, failing);
    const Outcome r = s.run(firmware(0, 5 * 56));
    EXPECT_EQ(r.error(), kDataFailed);
    // No progress report and no pause for the failed packet.
    EXPECT_EQ(r.progress, packet_progress(5, failing, false));
    EXPECT_EQ(r.waits, waits_for(failing, false));
    // The start frame, the packets before the failing one, and the failing one itself.
    EXPECT_EQ(s.device->sent_reports().size(), 1 + failing + 1);
    EXPECT_EQ(r.out, "升级文件大小：0.2734375kb\nSend Msg Error: send failed\n");
  }
}

// The count and every index are 16 bits wide: 65,535 packets is the largest
// image, and its last index is FFFE.
TEST(Flash, ImageOf65535PacketsGoesOutWhole) {
  Rig s;
  const Bytes fw = firmware(0, 65535u * 56u);
  const Outcome r = s.run(fw);
  ASSERT_TRUE(r.result.ok()) << r.error();
  EXPECT_TRUE(s.device->violations().empty()) << s.device->violations().front();
  EXPECT_EQ(s.device->announced_count(), 65535u);
  EXPECT_EQ(s.device->packets(), 65535u);
  EXPECT_TRUE(s.device->image() == fw);
  const Bytes last = frame_of(s.device->sent_reports().back());
  // Index 65,534 is 0xFFFE, sent little-endian in bytes 1 and 2.
  EXPECT_EQ(last[1], 0xFE);
  EXPECT_EQ(last[2], 0xFF);
  EXPECT_EQ(r.waits, waits_for(65535, true));
  EXPECT_EQ(r.progress.back(), 1.0f);
}

TEST(Flash, ImageOfMoreThan65535PacketsIsRefusedBeforeAnyFrame) {
  // 65,536 packets: the last one of a single byte, or full.
  for (std::size_t length : {65535u * 56u + 1u, 65536u * 56u}) {
    SCOPED_TRACE("length " + std::to_string(length));
    Rig s;
    const Outcome r = s.run(firmware(0, length));
    EXPECT_EQ(r.error(), kSizeWrong);
    const auto events = s.device->events();
    // Only the Open event from `Rig` may be present, which shows the size check runs before any
    // HID traffic.
    const auto touched = std::count_if(events.begin(), events.end(),
                                       [](const hid_emu::Event& e) { return e.kind != hid_emu::EventKind::Open; });
    EXPECT_EQ(touched, 0);  // opened by the rig, then nothing: no send, no read
    EXPECT_FALSE(s.device->announced_count().has_value());
    EXPECT_TRUE(r.waits.empty());
    EXPECT_EQ(r.progress, std::vector<float>{0.0f});
  }
}

TEST(Flash, RangedProgressAndPacketChecksumCoversTheHeaderOnly) {
  Rig s;
  Bytes fw(56, 0xFF);  // data bytes do not enter the checksum
  const Outcome r =
      s.h.run([&] { return upgrade::method::flash::upgrade_device(s.dev, fw, kDelay, s.h.ranged(0.5f, 0.5f)); });
  ASSERT_TRUE(r.result.ok()) << r.error();
  const auto reports = s.device->sent_reports();
  ASSERT_EQ(reports.size(), 2u);
  // The packet header is 32 00 00 38 00 00 00. 0x32 + 0x38 = 0x6A, and its complement is 0x95, the
  // same as for the random data in HeaderFramesOfAHundredBytes.
  EXPECT_EQ(frame_of(reports[1])[7], 0x95);
  // With base 0.5 and span 0.5, a single packet reports 0.5 at the start, 0.5 + 0/1 × 0.5 for
  // packet 0, then 0.5 + 0.5 at the end.
  EXPECT_EQ(r.progress, (std::vector<float>{0.5f, 0.5f, 1.0f}));
}

}  // namespace
}  // namespace protocols_test
