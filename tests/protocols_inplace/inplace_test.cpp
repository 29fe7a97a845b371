// The in-place boot protocol of the LED, OLED, Nordic-keyboard and touch-screen
// parts, against the in-place virtual device.

#include "harness.h"

#include "hid_emu/models/inplace.h"
#include "upgrade/method/mled.h"
#include "upgrade/method/nordic_keyboard.h"
#include "upgrade/method/oled.h"
#include "upgrade/method/touch_screen.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace protocols_test {
namespace {

using hid_emu::models::InplaceDevice;
using Fault = InplaceDevice::Fault;

const std::string kEnterFailed = "进入boot失败(Failed to enter boot)";
const std::string kDataFailed = "发送升级数据失败";
const std::string kReplug =
    "升级失败, 请插拔设备重试(Upgrade failed, please plug and unplug the device and try again)";
const std::string kSizeWrong = "升级文件大小错误(Firmware file size is wrong)";
const std::string kWaitLines = "开始等待\n等待结束\n";
const std::string kSendError = "Send Msg Error: send failed\n";
const std::string kReadError = "Read Msg Error: get failed\n";
// The per-packet pause handed to each family's upgrade; it appears as one precise wait after each
// data packet.
constexpr std::uint64_t kDelay = 7;

using UpgradeFn = runtime::Task<upgrade::UpgradeResult> (*)(device_manage::OpenDev, upgrade::FirmwareBytes,
                                                           std::uint64_t, upgrade::Progress);

// One protocol family's expectations: the virtual device spec, the upgrade entry point, the image
// offset, the wait after the enter-boot command, and the sleep between unanswered probes. It also
// holds the printed enter-boot line and the exact enter and probe frames. `mled` selects the waits
// and the repeated end exchange that only MLED has.
struct Family {
  const char* name;
  hid_emu::models::InplaceSpec spec;
  UpgradeFn upgrade;
  std::size_t offset;
  std::uint64_t boot_wait;
  std::uint64_t probe_retry;
  bool mled;
  std::string boot_line;
  Bytes enter_wire;
  Bytes probe_wire;
};

// NORDICKEYBOARD is the only family with offset 0. TOUCHSCREEN frames carry a ninth byte of 0x01
// that the others lack.
const Family kFamilies[] = {
    {"MLED", hid_emu::models::kMledSpec, &upgrade::method::mled::upgrade_device, 0x10000, 3000, 100, true,
     "发进入boot命令 0x40, 0x55 , 0xaa , 0x55 , 0xaa\n", wire({0x40, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00, 0xC1}),
     wire({0xC0, 0, 0, 0, 0, 0, 0, 0x3F})},
    {"NORDICKEYBOARD", hid_emu::models::kNordicKeyboardSpec, &upgrade::method::nordic_keyboard::upgrade_device, 0,
     3000, 1000, false, "发进入boot命令 0x43, 0x55 , 0xaa , 0x55 , 0xaa\n",
     wire({0x43, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00, 0xBE}), wire({0xC3, 0, 0, 0, 0, 0, 0, 0x3C})},
    {"OLED", hid_emu::models::kOledSpec, &upgrade::method::oled::upgrade_device, 0x10000, 5000, 5000, false,
     "发进入boot命令 0x30, 0x55 , 0xaa , 0x55 , 0xaa\n", wire({0x30, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00, 0xD1}),
     wire({0xB0, 0, 0, 0, 0, 0, 0, 0x4F})},
    {"TOUCHSCREEN", hid_emu::models::kTouchScreenSpec, &upgrade::method::touch_screen::upgrade_device, 0x10000, 5000,
     5000, false, "发进入boot命令 0x30, 0x55 , 0xaa , 0x55 , 0xaa, 0, 0, cs, 1\n",
     wire({0x30, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00, 0xD1, 0x01}), wire({0xB0, 0, 0, 0, 0, 0, 0, 0x4F, 0x01})},
};

// Ceiling division into 64-byte packets: 63 and 64 give 1, 65 gives 2, 4113 gives 65.
std::uint32_t count_of(std::size_t length) { return static_cast<std::uint32_t>((length + 63) / 64); }

// One device of the family, opened; one firmware with `length` image bytes.
struct Rig {
  Harness h;
  std::shared_ptr<InplaceDevice> device;
  device_manage::OpenDev dev;
  // Each Rig makes its own device at `path`, and the Harness resets global state for it.
  Rig(const Family& f, const char* path = "inplace-0") : device(std::make_shared<InplaceDevice>(path, f.spec)) {
    dev = h.open(device, device_manage::kModeNormal);
  }
  Outcome run(const Family& f, Bytes fw, upgrade::Progress progress) {
    // The lambda captures `fw` and `progress` by reference, which is valid because `h.run`
    // completes the coroutine before returning.
    return h.run([&] { return f.upgrade(dev, fw, kDelay, progress); });
  }
  Outcome run(const Family& f, Bytes fw) { return run(f, std::move(fw), h.target()); }
};

// The waits of entering the boot loader whose first probe is answered.
std::vector<runtime::Wait> entry_waits(const Family& f) { return {async(f.boot_wait), async(100)}; }

// The waits of a run whose end exchange succeeds at once.
std::vector<runtime::Wait> success_waits(const Family& f, std::uint32_t count) {
  // MLED adds two 100 ms waits before the packets and ends with 500 then 100 ms. The other
  // families end with 10 then 1000 ms.
  auto w = entry_waits(f);
  if (f.mled) append(w, async(100), 2);
  append(w, precise(kDelay), count);
  if (f.mled) {
    w.push_back(async(500));
    w.push_back(async(100));
  } else {
    w.push_back(async(10));
    w.push_back(async(1000));
  }
  return w;
}

// The printed figure after the size label is the image length in bytes, not divided by 1024,
// followed by the packet count.
std::string success_out(const Family& f, std::size_t length) {
  return f.boot_line + kWaitLines + "数据大小" + std::to_string(length) + "kb\n发送数据包总数" +
         std::to_string(count_of(length)) + "\n";
}

// The device's command trace: boot and probe for the entry, then start, one entry per data packet,
// then end.
std::vector<std::string> success_trace(std::uint32_t count) {
  std::vector<std::string> t{"boot", "probe", "start"};
  t.insert(t.end(), count, "data");
  t.push_back("end");
  return t;
}

class InplaceFamily : public testing::TestWithParam<Family> {};

TEST_P(InplaceFamily, DeviceReceivesTheImageFromTheOffsetForEveryLength) {
  const Family& f = GetParam();
  // 4113 is not a multiple of 64, so the last packet of 65 carries a single byte.
  for (std::size_t length : {0u, 1u, 63u, 64u, 65u, 128u, 1000u, 4113u}) {
    SCOPED_TRACE("image length " + std::to_string(length));
    Rig s(f);
    const Bytes fw = firmware(f.offset, length);
    const std::uint32_t count = count_of(length);
    const Outcome r = s.run(f, fw);

    ASSERT_TRUE(r.result.ok()) << r.error();
    EXPECT_TRUE(s.device->violations().empty()) << s.device->violations().front();
    EXPECT_EQ(s.device->trace(), success_trace(count));
    EXPECT_EQ(s.device->announced_count(), count);
    // The last packet is not filled up: the transport's zero bytes follow it.
    Bytes expected = image_of(fw, f.offset);
    // For 65 bytes, count is 2, so 128 bytes are expected and bytes 65 to 127 are zero.
    expected.resize(std::size_t{count} * 64, 0);
    EXPECT_TRUE(s.device->image() == expected);
    EXPECT_EQ(r.progress, packet_progress(count, count, true));
    EXPECT_EQ(r.out, success_out(f, length));
    EXPECT_EQ(r.waits, success_waits(f, count));

    const auto reports = s.device->sent_reports();
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(frame_of(reports[0]), f.enter_wire);
    EXPECT_EQ(frame_of(reports[1]), f.probe_wire);
  }
}

TEST_P(InplaceFamily, FileShorterThanTheOffsetFailsBeforeAnythingIsSent) {
  const Family& f = GetParam();
  // With offset 0 no file is too short for the offset, so the test has nothing to check for
  // NORDICKEYBOARD.
  if (f.offset == 0) GTEST_SKIP() << "every length is an image";
  Rig s(f);
  const Outcome r = s.run(f, firmware(f.offset - 1, 0));
  EXPECT_EQ(r.error(), kSizeWrong);
  EXPECT_TRUE(s.device->sent_reports().empty());
  EXPECT_EQ(r.progress, std::vector<float>{0.0f});
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.waits.empty());
}

TEST_P(InplaceFamily, BootLoaderNotReached) {
  const Family& f = GetParam();
  // The first wait follows the enter-boot send. Each of the five probes then adds a 100 ms read
  // wait and the family's retry sleep.
  std::vector<runtime::Wait> five_probes{async(f.boot_wait)};
  for (int i = 0; i < 5; ++i) {
    five_probes.push_back(async(100));
    five_probes.push_back(async(f.probe_retry));
  }
  std::string five_read_errors;
  for (int i = 0; i < 5; ++i) five_read_errors += kReadError;

  struct Case {
    const char* name;
    Fault fault;
    std::uint32_t n;
    std::string out;
    std::vector<runtime::Wait> waits;
    std::size_t reports;
  };
  // A report count of 1 means the failed enter-boot send itself, and 6 means that send plus five
  // probes.
  const Case cases[] = {
      {"enter-boot command not sent", Fault::FailEnterBoot, 1, f.boot_line + kSendError + "发送 进入 boot 命令失败\n",
       {}, 1},
      {"five probes unanswered", Fault::ProbeSilent, 5, f.boot_line + kWaitLines + five_read_errors, five_probes, 6},
      {"five probes with another byte 0", Fault::ProbeWrongEcho, 5, f.boot_line + kWaitLines, five_probes, 6},
      // The first echo decides alone: no further probe and no retry sleep.
      {"echo with byte 1 = 0x00", Fault::ProbeNotBoot, 1, f.boot_line + kWaitLines, entry_waits(f), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig s(f);
    s.device->set_fault(c.fault, c.n);
    const Outcome r = s.run(f, firmware(f.offset, 100));
    EXPECT_EQ(r.error(), kEnterFailed);
    EXPECT_EQ(r.progress, std::vector<float>{0.0f});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.waits, c.waits);
    EXPECT_EQ(s.device->sent_reports().size(), c.reports);
    EXPECT_TRUE(s.device->image().empty());
    EXPECT_TRUE(s.device->violations().empty());
  }
}

TEST_P(InplaceFamily, EchoOnTheFifthProbeStillEntersTheBootLoader) {
  const Family& f = GetParam();
  for (Fault fault : {Fault::ProbeSilent, Fault::ProbeWrongEcho}) {
    Rig s(f);
    // Four failed probes followed by an answered fifth, for both ways a probe can fail.
    s.device->set_fault(fault, 4);
    const Bytes fw = firmware(f.offset, 65);
    const Outcome r = s.run(f, fw);
    ASSERT_TRUE(r.result.ok()) << r.error();
    const auto trace = s.device->trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "probe"), 5);
    std::vector<runtime::Wait> w{async(f.boot_wait)};
    for (int i = 0; i < 4; ++i) {
      w.push_back(async(100));
      w.push_back(async(f.probe_retry));
    }
    auto rest = success_waits(f, 2);
    // `begin() + 1` drops the boot wait that `w` already holds, keeping the 100 ms read of the
    // fifth probe.
    w.insert(w.end(), rest.begin() + 1, rest.end());
    EXPECT_EQ(r.waits, w);
    // 65 bytes make 2 packets: 0 at the start, 0 and 0.5 for the packets, then 1.0.
    EXPECT_EQ(r.progress, (std::vector<float>{0.0f, 0.0f, 0.5f, 1.0f}));
  }
}

TEST_P(InplaceFamily, DataPacketNotSentEndsTheRun) {
  const Family& f = GetParam();
  for (std::uint32_t failing : {0u, 1u, 3u}) {
    SCOPED_TRACE("failing packet " + std::to_string(failing));
    Rig s(f);
    s.device->set_fault(Fault::FailData, failing);
    // 200 image bytes are 4 packets, so failing index 3 is the last one.
    const Outcome r = s.run(f, firmware(f.offset, 200));  // 4 packets
    EXPECT_EQ(r.error(), kDataFailed);
    EXPECT_EQ(r.progress, packet_progress(4, failing, false));
    // boot, probe, start, the packets before, the failed one; nothing after.
    const auto reports = s.device->sent_reports();
    EXPECT_EQ(reports.size(), 3 + failing + 1);
    auto w = entry_waits(f);
    if (f.mled) append(w, async(100), 2);
    // The failed packet still gets its precise pause, so failing + 1 pauses are expected.
    append(w, precise(kDelay), failing + 1);
    EXPECT_EQ(r.waits, w);
    EXPECT_EQ(r.out, f.boot_line + kWaitLines + "数据大小200kb\n发送数据包总数4\n" + kSendError);
  }
}

// The suffix of each instantiated test name is the family's name.
INSTANTIATE_TEST_SUITE_P(Families, InplaceFamily, testing::ValuesIn(kFamilies),
                         [](const testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

// ---- the end exchange ---------------------------------------------------------

class OnceEndFamily : public testing::TestWithParam<Family> {};

TEST_P(OnceEndFamily, EndAnswerWithoutAcceptanceFailsWithoutReachingOne) {
  const Family& f = GetParam();
  for (Fault fault : {Fault::EndRefused, Fault::EndSilent}) {
    for (std::size_t length : {0u, 64u, 150u}) {
      SCOPED_TRACE("image length " + std::to_string(length));
      Rig s(f);
      // A single refused or silent end answer is enough to fail these families.
      s.device->set_fault(fault, 1);
      const Bytes fw = firmware(f.offset, length);
      const Outcome r = s.run(f, fw);
      const std::uint32_t count = count_of(length);
      EXPECT_EQ(r.error(), kReplug);
      // Every packet reported its progress, but 1.0 never follows.
      EXPECT_EQ(r.progress, packet_progress(count, count, false));
      // The end exchange's two waits are already taken before the answer is judged, so the waits
      // match a successful run.
      EXPECT_EQ(r.waits, success_waits(f, count));
      // One end frame only, and nothing after it.
      EXPECT_EQ(s.device->trace(), success_trace(count));
      EXPECT_EQ(s.device->sent_reports().size(), 3 + count + 1);
      EXPECT_EQ(r.out, success_out(f, length) + (fault == Fault::EndSilent ? kReadError : ""));
    }
  }
}

// MLED is left out because its end frame is repeated; MledEnd covers it.
INSTANTIATE_TEST_SUITE_P(Families, OnceEndFamily, testing::Values(kFamilies[1], kFamilies[2], kFamilies[3]),
                         [](const testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

TEST(MledEnd, EndFrameIsRepeatedUntilAccepted) {
  const Family& f = kFamilies[0];
  Rig s(f);
  // Four refusals followed by an acceptance: the fifth end frame succeeds.
  s.device->set_fault(Fault::EndRefused, 4);
  const Outcome r = s.run(f, firmware(f.offset, 100));
  ASSERT_TRUE(r.result.ok()) << r.error();
  const auto trace = s.device->trace();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "end"), 5);
  auto w = entry_waits(f);
  append(w, async(100), 2);
  append(w, precise(kDelay), 2);
  for (int i = 0; i < 5; ++i) {
    w.push_back(async(500));
    w.push_back(async(100));
  }
  EXPECT_EQ(r.waits, w);
  EXPECT_EQ(r.progress, packet_progress(2, 2, true));
}

TEST(MledEnd, FiveRefusedEndAttemptsReportOneThenFail) {
  const Family& f = kFamilies[0];
  for (Fault fault : {Fault::EndRefused, Fault::EndSilent}) {
    Rig s(f);
    s.device->set_fault(fault, 5);
    const Outcome r = s.run(f, firmware(f.offset, 100));
    EXPECT_EQ(r.error(), kReplug);
    const auto trace = s.device->trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "end"), 5);
    // The enter-boot and probe frames, the start frame, 2 packets and 5 end frames.
    EXPECT_EQ(s.device->sent_reports().size(), 3 + 2 + 5u);
    // Unlike the other families, MLED reports 1.0 before giving up.
    EXPECT_EQ(r.progress, packet_progress(2, 2, true));
    auto w = entry_waits(f);
    append(w, async(100), 2);
    append(w, precise(kDelay), 2);
    for (int i = 0; i < 5; ++i) {
      w.push_back(async(500));
      w.push_back(async(100));
    }
    EXPECT_EQ(r.waits, w);
  }
}

TEST(MledEnd, RangedProgressShowsTheEndOfItsPartBeforeTheFailure) {
  const Family& f = kFamilies[0];
  Rig s(f);
  s.device->set_fault(Fault::EndRefused, 5);
  // The part spans 1/3 starting at 1/3, so 2 packets report third, third + 0/2 × third and third +
  // 1/2 × third. The final value stops at 2/3 even though the run fails.
  const float third = 1.0f / 3.0f;
  const Outcome r = s.run(f, firmware(f.offset, 100), s.h.ranged(third, third));
  EXPECT_EQ(r.error(), kReplug);
  const float half = 0.5f * third;
  EXPECT_EQ(r.progress, (std::vector<float>{third + 0.0f * third, third + 0.0f * third, third + half, third + third}));
}

// ---- frames ---------------------------------------------------------------------

TEST(InplaceFrames, EmptyNordicKeyboardFileSendsStartAndEndOnly) {
  const Family& f = kFamilies[1];
  Rig s(f);
  // Offset 0 makes an empty file a valid empty image.
  const Outcome r = s.run(f, Bytes{});
  ASSERT_TRUE(r.result.ok()) << r.error();
  const auto reports = s.device->sent_reports();
  ASSERT_EQ(reports.size(), 4u);
  // The start frame 0x44 and the end frame 0xC4 both carry zeros here, and byte 7 is the
  // complement of the leading byte: 0xBB and 0x3B.
  EXPECT_EQ(frame_of(reports[2]), wire({0x44, 0, 0, 0, 0, 0, 0, 0xBB}));
  EXPECT_EQ(frame_of(reports[3]), wire({0xC4, 0, 0, 0, 0, 0, 0, 0x3B}));
  EXPECT_EQ(r.progress, (std::vector<float>{0.0f, 1.0f}));
  EXPECT_EQ(r.out, f.boot_line + kWaitLines + "数据大小0kb\n发送数据包总数0\n");
}

TEST(InplaceFrames, TouchScreenLongFrames) {
  const Family& f = kFamilies[3];
  {
    Rig s(f);
    const Outcome r = s.run(f, firmware(0x10000, 0));
    ASSERT_TRUE(r.result.ok()) << r.error();
    const auto reports = s.device->sent_reports();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(frame_of(reports[2]), wire({0x31, 0, 0, 0, 0, 0, 0, 0xCE, 0x01}));
    EXPECT_EQ(frame_of(reports[3]), wire({0xB1, 0, 0, 0, 0, 0, 0, 0x4E, 0x01}));
  }
  {
    // Two packets of 0x01 bytes and 0x02: count 2 and byte sum 66 in the frames.
    Rig s(f);
    Bytes fw(0x10000, 0xEE);
    fw.insert(fw.end(), 64, 0x01);
    fw.push_back(0x02);
    const Outcome r = s.run(f, fw);
    ASSERT_TRUE(r.result.ok()) << r.error();
    const auto reports = s.device->sent_reports();
    ASSERT_EQ(reports.size(), 6u);
    // The count 2 is in byte 1. 0x31 + 0x02 = 0x33, and its complement is 0xCC.
    EXPECT_EQ(frame_of(reports[2]), wire({0x31, 0x02, 0, 0, 0, 0, 0, 0xCC, 0x01}));
    EXPECT_EQ(frame_of(reports[3]), wire({0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                                          0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                                          0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                                          0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                                          0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                                          0x01, 0x01, 0x01, 0x01}));
    // The second packet goes out as one data byte followed by zeros; it is not filled up.
    EXPECT_EQ(frame_of(reports[4]), wire({0x02}));
    // Byte 1 of the end frame is the data byte sum, 64 × 1 + 2 = 0x42. 0xB1 + 0x42 = 0xF3, and its
    // complement is 0x0C.
    EXPECT_EQ(frame_of(reports[5]), wire({0xB1, 0x42, 0, 0, 0, 0, 0, 0x0C, 0x01}));
  }
}

}  // namespace
}  // namespace protocols_test
