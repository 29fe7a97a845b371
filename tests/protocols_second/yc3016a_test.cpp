// YC3016A block protocol against its boot-loader model.

#include "harness.h"

#include "builtin_image.h"
#include "device_manage/records.h"
#include "hid_emu/models/boot_family.h"
#include "hid_emu/models/yc3016a.h"
#include "upgrade/method/yc3016a.h"

#include <gtest/gtest.h>

namespace {

using namespace proto_test;
using hid_emu::models::Yc3016aBootLoader;
using Fault = Yc3016aBootLoader::Fault;
namespace yc = upgrade::method::yc3016a;

// The protocol's numbers, as the boot loader knows them.
constexpr std::size_t kSkip = 0x7000;
constexpr std::size_t kBlock = 4096;
constexpr std::size_t kPacketsPerBlock = 64;
constexpr std::size_t kMaxBlocks = 256;  // the block index is one byte
constexpr std::uint64_t kStepPauseMs = 100;
constexpr int kAbortTries = 5;
constexpr std::uint64_t kAbortPauseMs = 1000;

// Each test starts from a fresh world with a new boot-loader model plugged in. Tests that loop
// over cases call SetUp again for each case, so every case sees an empty model with no trace,
// image or faults left over.
class Yc3016a : public testing::Test {
 protected:
  void SetUp() override {
    boot_test::reset_world();
    loader = std::make_shared<Yc3016aBootLoader>(boot_test::fresh_path("yc3016a-boot"));
    hid_emu::plug(loader);
  }

  // A run on the boot loader itself (a device already in boot mode).
  Outcome upgrade(upgrade::FirmwareBytes fw, std::uint64_t delay = 5) {
    // Opens the model as an entry already in boot mode, so no enter-boot frame is sent. The delay
    // becomes the precise pause before each data packet; WaitsOfTwoBlocks shows delay 7 giving 64
    // precise(7) waits per block.
    return upgrade_on(boot_test::open_entry(*loader, device_manage::kModeBoot), std::move(fw), delay,
                      window.target());
  }
  Outcome upgrade_on(device_manage::OpenDev dev, upgrade::FirmwareBytes fw, std::uint64_t delay, upgrade::Progress p) {
    // run collects the printed text, progress values, waits and result of the call into one
    // Outcome. The lambda captures by reference, which holds because run finishes before
    // upgrade_on returns.
    return run(window, [&]() { return yc::upgrade_device(dev, fw, delay, p); });
  }

  boot_test::ProgressWindow window;
  std::shared_ptr<Yc3016aBootLoader> loader;
};

// The kb text is the data length divided by 1024, in the form the method prints it. For example,
// 1536 bytes gives "1.5" and 12283 bytes gives "11.995117".
std::string size_line(const std::string& kb) { return "升级文件大小：" + kb + "kb\n"; }

// Builds the trace a clean run leaves: "01", then for each block "02 XX" with the block index as
// two hex digits, 64 "data" entries and "03", then "04". Two blocks give 01, 02 00, 64 data, 03,
// 02 01, 64 data, 03, 04. Zero blocks give only 01 and 04.
std::vector<std::string> good_trace(std::size_t blocks) {
  std::vector<std::string> t{"01"};
  for (std::size_t s = 0; s < blocks; ++s) {
    char idx[4];
    std::snprintf(idx, sizeof idx, "%02X", static_cast<unsigned>(s & 0xFF));
    t.push_back(std::string("02 ") + idx);
    t.insert(t.end(), kPacketsPerBlock, "data");
    t.push_back("03");
  }
  t.push_back("04");
  return t;
}

// One step confirmed at its first try: the exchange's 10 ms, then 100 ms.
void step(std::vector<Wait>& w, int tries = 1) {
  // Each try costs one async(10) for the exchange plus the 100 ms pause. A step confirmed at its
  // fifth try therefore adds five such pairs.
  for (int i = 0; i < tries; ++i) append(w, {async(10), async(kStepPauseMs)});
}

TEST_F(Yc3016a, ImageArrivesWithItsLastBlockFilledWithFF) {
  struct Case {
    std::size_t data;
    const char* kb;
  };
  // Lengths sit on both sides of the block boundary. For example, 4097 bytes print as 4.0009766 kb
  // and need two blocks; 3*4096+100 = 12388 bytes print as 12.097656 kb and need four.
  const Case cases[] = {{0, "0.0"}, {1, "0.0009765625"}, {1536, "1.5"}, {kBlock - 1, "3.9990234"},
                        {kBlock, "4.0"}, {kBlock + 1, "4.0009766"}, {3 * kBlock + 100, "12.097656"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    SetUp();
    // The image is kSkip bytes the method passes over, followed by the data part under test.
    const auto fw = boot_test::firmware_of(kSkip + c.data, static_cast<std::uint32_t>(c.data));
    const Outcome r = upgrade(fw);
    ASSERT_TRUE(r.result.ok()) << r.error();
    const std::span<const std::uint8_t> data(fw.data() + kSkip, c.data);
    // The model's image is the data rounded up to whole 4096-byte blocks, with the tail filled
    // with 0xFF. One byte of data yields that byte plus 4095 bytes of 0xFF.
    EXPECT_EQ(loader->image(), padded(data, kBlock, 0xFF));
    EXPECT_TRUE(loader->closed());
    EXPECT_EQ(loader->violations(), std::vector<std::string>{});
    // Ceiling division: 0 gives 0 blocks, 4096 gives 1 and 4097 gives 2.
    const std::size_t blocks = (c.data + kBlock - 1) / kBlock;
    EXPECT_EQ(loader->trace(), good_trace(blocks));
    EXPECT_EQ(r.out, size_line(c.kb));
    std::vector<float> progress{0.0f};
    // Progress starts at 0, then reports s/blocks as each block begins, then ends at 1. Two blocks
    // give {0, 0, 0.5, 1}, because the first block reports 0 again.
    for (std::size_t s = 0; s < blocks; ++s) progress.push_back(static_cast<float>(s) / static_cast<float>(blocks));
    progress.push_back(1.0f);
    EXPECT_EQ(r.progress, progress);
  }
}

TEST_F(Yc3016a, BuiltInImageIsWrittenWhole) {
  const std::vector<std::uint8_t> fw(firmware::builtin_image_data(),
                                     firmware::builtin_image_data() + firmware::builtin_image_size());
  // The built-in image must reach past kSkip, or there is no data part to compare.
  ASSERT_GT(fw.size(), kSkip);
  const Outcome r = upgrade(fw, 0);
  ASSERT_TRUE(r.result.ok()) << r.error();
  EXPECT_EQ(loader->image(), padded(std::span(fw).subspan(kSkip), kBlock, 0xFF));
  EXPECT_EQ(loader->violations(), std::vector<std::string>{});
}

TEST_F(Yc3016a, WaitsOfTwoBlocks) {
  // kBlock+1 data bytes need two blocks: the second block carries one byte and 0xFF fill.
  const Outcome r = upgrade(boot_test::firmware_of(kSkip + kBlock + 1), 7);
  ASSERT_TRUE(r.result.ok()) << r.error();
  std::vector<Wait> w;
  step(w);  // 01
  for (int s = 0; s < 2; ++s) {
    step(w);  // 02
    // The caller's delay of 7 ms is waited precisely before each of the 64 packets of a block. The
    // steps keep their fixed async waits.
    append_n(w, kPacketsPerBlock, precise(7));
    step(w);  // 03
  }
  step(w);  // 04
  EXPECT_EQ(r.waits, w);
  EXPECT_EQ(r.progress, (std::vector<float>{0.0f, 0.0f, 0.5f, 1.0f}));
}

TEST_F(Yc3016a, NoPauseWithZeroDelay) {
  const Outcome r = upgrade(boot_test::firmware_of(kSkip + 10), 0);
  ASSERT_TRUE(r.result.ok());
  // Zero delay still yields one precise wait per packet, but each waits 0 ms.
  for (const auto& w : r.waits) {
    if (w.kind == WaitKind::Precise) {
      EXPECT_EQ(w.ms, 0u);
    }
  }
}

TEST_F(Yc3016a, FramesOnTheWire) {
  // A one-byte data part: one block of that byte and 4095 bytes 0xFF; the check
  // carries the sum of the last packet, 64 x 0xFF.
  auto fw = boot_test::firmware_of(kSkip + 1);
  ASSERT_TRUE(upgrade(fw).result.ok());
  const auto frames = frames_of(*loader);
  // The frames are: open, header, 64 data packets, check and close, which makes 68. The check is
  // therefore frames[66] and the close is frames[67].
  ASSERT_EQ(frames.size(), 1u + 1u + kPacketsPerBlock + 1u + 1u);
  auto head = [](const std::vector<std::uint8_t>& f, std::size_t n) { return std::vector<std::uint8_t>(f.begin(), f.begin() + n); };
  EXPECT_EQ(head(frames[0], 2), (std::vector<std::uint8_t>{0x01, 0x00}));
  EXPECT_EQ(head(frames[1], 3), (std::vector<std::uint8_t>{0x02, 0x00, 0x00}));
  // The sum 0x3FC0 is 64 × 0xFF = 16320, sent little-endian in bytes 1 to 4 after tag 0x03.
  EXPECT_EQ(head(frames[66], 6), (std::vector<std::uint8_t>{0x03, 0xC0, 0x3F, 0x00, 0x00, 0x00}));
  // The close frame carries the guard 55 AA 55 AA after tag 0x04.
  EXPECT_EQ(head(frames[67], 6), (std::vector<std::uint8_t>{0x04, 0x55, 0xAA, 0x55, 0xAA, 0x00}));
  EXPECT_EQ(yc::check_frame(0x3FC0), (yc::Frame{0x03, 0xC0, 0x3F, 0x00, 0x00}));
  // Every frame, whatever its tag, is 66 bytes on the wire.
  for (const auto& f : frames) EXPECT_EQ(f.size(), 66u);
}

TEST_F(Yc3016a, CheckCarriesTheSumOfTheLastPacketOnly) {
  auto fw = boot_test::firmware_of(kSkip + kBlock, 9);
  ASSERT_TRUE(upgrade(fw).result.ok());
  std::uint32_t sum = 0;
  // Only the last 64 data bytes, the block's final packet, are summed. A sum over the whole block
  // would not match.
  for (std::size_t i = kSkip + kBlock - 64; i < kSkip + kBlock; ++i) sum += fw[i];
  const auto frames = frames_of(*loader);
  const auto& check = frames[66];
  EXPECT_EQ(check[0], 0x03);
  // The four sum bytes are reassembled little-endian for comparison with the host-side sum.
  EXPECT_EQ(std::uint32_t{check[1]} | std::uint32_t{check[2]} << 8 | std::uint32_t{check[3]} << 16 |
                std::uint32_t{check[4]} << 24,
            sum);
}

TEST_F(Yc3016a, TwoHundredFiftySixBlocksAreTheLimit) {
  // 256 blocks × 4096 bytes is the largest data part. The index runs 00 to FF exactly once each,
  // with no wrap back to 00.
  const Outcome r = upgrade(boot_test::firmware_of(kSkip + kMaxBlocks * kBlock), 0);
  ASSERT_TRUE(r.result.ok()) << r.error();
  const auto trace = loader->trace();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "02 FF"), 1);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "02 00"), 1);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "02 01"), 1);
  EXPECT_EQ(loader->image().size(), kMaxBlocks * kBlock);
}

TEST_F(Yc3016a, ImagesThatCannotBeWrittenFailBeforeAnyFrame) {
  struct Case {
    std::size_t length;
    const char* text;
  };
  // Lengths 0 and kSkip-1 leave no data part and are size errors. One byte past 256 blocks would
  // need a 257th block, and its index would not fit in one byte. Exactly kSkip bytes is accepted,
  // as StepConfirmedAtItsFifthTrySucceeds shows.
  const Case cases[] = {{0, "升级文件大小错误(Firmware file size is wrong)"},
                        {kSkip - 1, "升级文件大小错误(Firmware file size is wrong)"},
                        {kSkip + kMaxBlocks * kBlock + 1, "升级文件过大(Firmware file is too large)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    SetUp();
    // A device in its normal firmware: not even the enter-boot frame goes out.
    auto placeholder = std::make_shared<hid_emu::models::boot_family::BootLoaderDevice>(boot_test::fresh_path("unused"));
    auto dev = std::make_shared<hid_emu::models::boot_family::BootFamilyDevice>(
        hid_emu::DeviceInfo{boot_test::fresh_path("yc3016a"), 0x3151, 0x4011, 0xFF00, 1, 1, L"kb"}, placeholder);
    hid_emu::plug(dev);
    const Outcome r = upgrade_on(boot_test::open_entry(*dev, device_manage::kModeNormal), boot_test::firmware_of(c.length),
                             5, window.target());
    EXPECT_EQ(r.error(), c.text);
    // The size check runs before entry: the normal-mode device received no frame at all.
    EXPECT_EQ(dev->frames(), 0);
    EXPECT_TRUE(loader->sent_reports().empty());
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.progress.empty());
    EXPECT_TRUE(r.waits.empty());
  }
}

TEST_F(Yc3016a, FailureRows) {
  struct Case {
    const char* name;
    Fault fault;
    std::size_t block;
    std::size_t packet;
    const char* text;
    std::string transport;     // the transport's own lines
    const char* line;          // printed after the size line
    bool abort;                // frame 05 follows
    std::vector<float> progress;
  };
  // The image is 3*4096-5 = 12283 bytes, which makes three blocks. A block's progress value is
  // reported before its header, so a header failure in block 1 has already shown 1/3. A failure in
  // the check of block 0 stops at {0, 0}. A failed close never reports 1. Failures of a confirmed
  // step send frame 05; a failed data packet and a refused close do not.
  const Case cases[] = {
      {"open refused", Fault::RefuseOpen, 0, 0, "发送 进入 boot 命令失败", "", "", true, {0.0f}},
      {"open unanswered", Fault::MuteOpen, 0, 0, "发送 进入 boot 命令失败", read_errors(5), "", true, {0.0f}},
      {"header of block 1", Fault::RefuseHeader, 1, 0, "0x02 数据失效", "", "0x02 数据失效\n", true,
       {0.0f, 0.0f, 1.0f / 3.0f}},
      {"packet 10 of block 1", Fault::FailData, 1, 10, "发送升级数据失败", kSendError, "", false,
       {0.0f, 0.0f, 1.0f / 3.0f}},
      {"check of block 0", Fault::RefuseCheck, 0, 0, "0x03 数据失效", "", "0x03 数据失效\n", true, {0.0f, 0.0f}},
      {"close", Fault::RefuseClose, 0, 0, "0x05 数据失效", "", "", false, {0.0f, 0.0f, 1.0f / 3.0f, 2.0f / 3.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // A count of 1000 keeps the fault firing for far longer than the five tries. With a count of
    // 4, as in StepConfirmedAtItsFifthTrySucceeds, the fifth try is confirmed.
    loader->set_fault(c.fault, 1000, c.block, c.packet);
    const Outcome r = upgrade(boot_test::firmware_of(kSkip + 3 * kBlock - 5));
    EXPECT_EQ(r.error(), c.text);
    EXPECT_EQ(r.out, size_line("11.995117") + c.transport + c.line);
    EXPECT_EQ(r.progress, c.progress);
    EXPECT_EQ(loader->violations(), std::vector<std::string>{});
    const auto trace = loader->trace();
    ASSERT_FALSE(trace.empty());
    if (c.abort) {
      // Five tries of the failed step, then one confirmed frame 05, nothing after it.
      EXPECT_EQ(trace.back(), "05");
      EXPECT_EQ(std::count(trace.begin(), trace.end(), "05"), 1);
      const std::string failed = trace[trace.size() - 2];
      // The five trace entries before the final 05 must all be the step that failed, meaning five
      // tries and nothing else between them.
      EXPECT_EQ(std::count(trace.end() - 6, trace.end() - 1, failed), 5);
      EXPECT_TRUE(loader->aborted());
      // The run ends with the abort's exchange and its 1000 ms pause.
      EXPECT_EQ(std::vector<Wait>(r.waits.end() - 2, r.waits.end()), (std::vector<Wait>{async(10), async(1000)}));
    } else if (c.fault == Fault::FailData) {
      // A send failure ends the run at once. The unsendable packet is the last thing traced, and
      // no abort follows.
      EXPECT_EQ(trace.back(), "data");  // the packet that could not be sent; nothing after it
      EXPECT_EQ(std::count(trace.begin(), trace.end(), "05"), 0);
    } else {
      // A refused close is tried five times, and no abort is sent after it.
      EXPECT_EQ(std::vector<std::string>(trace.end() - 5, trace.end()), std::vector<std::string>(5, "04"));
    }
  }
}

TEST_F(Yc3016a, StepConfirmedAtItsFifthTrySucceeds) {
  // Four refusals, then the open is confirmed. The image of exactly kSkip bytes has no blocks, so
  // only open and close are traced.
  loader->set_fault(Fault::RefuseOpen, 4);
  const Outcome r = upgrade(boot_test::firmware_of(kSkip));
  ASSERT_TRUE(r.result.ok()) << r.error();
  std::vector<Wait> w;
  step(w, 5);  // 01: four refusals, then confirmed
  step(w);     // 04
  EXPECT_EQ(r.waits, w);
  EXPECT_EQ(loader->trace(), (std::vector<std::string>{"01", "01", "01", "01", "01", "04"}));
  // With no blocks, progress goes straight from 0 to 1.
  EXPECT_EQ(r.progress, (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(Yc3016a, UnconfirmedAbortPrintsItsLineAndKeepsTheStepsText) {
  // The open always fails and the abort is never confirmed. The error keeps the open step's text,
  // and the unconfirmed abort adds only a printed line.
  loader->set_fault(Fault::RefuseOpen);
  loader->set_refuse_abort(true);
  const Outcome r = upgrade(boot_test::firmware_of(kSkip + 10));
  EXPECT_EQ(r.error(), "发送 进入 boot 命令失败");
  EXPECT_EQ(r.out, size_line("0.009765625") + "发送[0x05, 0xaa, 0x55, 0xaa, 0x55] 命令失败\n");
  std::vector<Wait> w;
  step(w, 5);
  // Each of the five abort tries costs its exchange plus a full second.
  for (int i = 0; i < kAbortTries; ++i) append(w, {async(10), async(kAbortPauseMs)});
  EXPECT_EQ(r.waits, w);
  const auto trace = loader->trace();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "05"), kAbortTries);
}

TEST_F(Yc3016a, ConfirmedAbortStillSleepsOneSecond) {
  auto dev = boot_test::open_entry(*loader, device_manage::kModeBoot);
  (void)runtime::take_waits();
  // A confirmed abort still waits one second after its exchange.
  EXPECT_TRUE(runtime::block_on(yc::send_abort(dev)));
  EXPECT_EQ(runtime::take_waits(), (std::vector<Wait>{async(10), async(1000)}));
}

TEST_F(Yc3016a, RangedProgressPerBlock) {
  // A range starting at 0.5 with width 0.5 over four blocks maps s/4 to 0.5 + 0.5·s/4, which gives
  // 0.5, 0.5, 0.625, 0.75, 0.875 and 1.0.
  const Outcome r = upgrade_on(boot_test::open_entry(*loader, device_manage::kModeBoot),
                           boot_test::firmware_of(kSkip + 4 * kBlock), 0, window.ranged(0.5f, 0.5f));
  ASSERT_TRUE(r.result.ok());
  EXPECT_EQ(r.progress, (std::vector<float>{0.5f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f}));
}

// Through the device's normal firmware: entry lines, waits, the boot device found.
TEST_F(Yc3016a, EntersTheBootLoaderFirst) {
  auto placeholder = std::make_shared<hid_emu::models::boot_family::BootLoaderDevice>(boot_test::fresh_path("unused"));
  auto l = loader;
  // The loader is unplugged so that it appears only after the normal device receives its
  // enter-boot frame. on_boot plugs it back in and lists it in boot mode.
  hid_emu::unplug(loader->path());
  auto dev = std::make_shared<hid_emu::models::boot_family::BootFamilyDevice>(
      hid_emu::DeviceInfo{boot_test::fresh_path("yc3016a"), 0x3151, 0x4011, 0xFF00, 1, 1, L"kb"}, placeholder,
      hid_emu::models::boot_family::BootFamilyDevice::Options{.on_boot = [l](auto) {
        hid_emu::plug(l);
        boot_test::list_device(*l, device_manage::kModeBoot);
      }});
  hid_emu::plug(dev);
  const Outcome r = upgrade_on(boot_test::open_entry(*dev, device_manage::kModeNormal),
                           boot_test::firmware_of(kSkip + 64), 0, window.target());
  ASSERT_TRUE(r.result.ok()) << r.error();
  EXPECT_EQ(dev->enter_boot_frames(), 1);
  // 64 data bytes print as 0.0625 kb, after the entry lines.
  EXPECT_EQ(r.out, entry_lines_with_waits() + size_line("0.0625"));
  // The entry adds 1000 ms and 2000 ms waits. These are followed by open, header, 64 packets at
  // delay 0, check and close.
  std::vector<Wait> w{async(1000), async(2000)};
  step(w);
  step(w);
  append_n(w, kPacketsPerBlock, precise(0));
  step(w);
  step(w);
  EXPECT_EQ(r.waits, w);
}

TEST_F(Yc3016a, NoBootDeviceMeansNoFrame) {
  auto placeholder = std::make_shared<hid_emu::models::boot_family::BootLoaderDevice>(boot_test::fresh_path("unused"));
  auto dev = std::make_shared<hid_emu::models::boot_family::BootFamilyDevice>(
      hid_emu::DeviceInfo{boot_test::fresh_path("yc3016a"), 0x3151, 0x4011, 0xFF00, 1, 1, L"kb"}, placeholder,
      hid_emu::models::boot_family::BootFamilyDevice::Options{.boot_after_enumerations = std::nullopt});
  hid_emu::plug(dev);
  const Outcome r = upgrade_on(boot_test::open_entry(*dev, device_manage::kModeNormal),
                           boot_test::firmware_of(kSkip + 64), 0, window.target());
  EXPECT_EQ(r.error(), "进入boot失败(Failed to enter boot)");
  EXPECT_TRUE(loader->sent_reports().empty());
  EXPECT_EQ(r.progress, std::vector<float>{0.0f});
  // One 1000 ms wait, then ten 2000 ms waits, one per search, before entry gives up. No frame
  // reaches the loader.
  std::vector<Wait> w{async(1000)};
  append_n(w, 10, async(2000));
  EXPECT_EQ(r.waits, w);
}


// The boot loader model judges the frames by its own bytes: frames with a guard,
// an index or a sum that is off by one byte are reported, also where the host's
// own frame builders would have made them so.
TEST(Yc3016aModel, FlagsFramesWithAWrongByte) {
  // Builds a 67-byte report with byte 0 left at zero and the given head starting at byte 1.
  auto report = [](std::vector<std::uint8_t> head) {
    std::vector<std::uint8_t> r(67, 0);
    std::copy(head.begin(), head.end(), r.begin() + 1);
    return r;
  };
  // A data packet of 64 bytes of 0xFF at bytes 1 to 64, with the remaining bytes zero.
  const std::vector<std::uint8_t> packet_of_ff = [] {
    std::vector<std::uint8_t> r(67, 0);
    std::fill(r.begin() + 1, r.begin() + 65, 0xFF);
    return r;
  }();
  struct Case {
    const char* name;
    std::vector<std::vector<std::uint8_t>> reports;
    std::vector<std::string> violations;
  };
  const std::vector<std::uint8_t> open = report({0x01});
  const std::vector<std::uint8_t> header0 = report({0x02, 0x00});
  const std::vector<std::string> none;
  // Opens, sends header 0 and 64 packets of 0xFF, then ends with the given check frame.
  auto block = [&](std::vector<std::uint8_t> check) {
    std::vector<std::vector<std::uint8_t>> r{open, header0};
    r.insert(r.end(), kPacketsPerBlock, packet_of_ff);
    r.push_back(report(std::move(check)));
    return r;
  };
  auto with = [](std::vector<std::vector<std::uint8_t>> a, std::vector<std::uint8_t> b) {
    a.push_back(std::move(b));
    return a;
  };
  // The good check holds 64 × 0xFF = 0x3FC0. The bad one holds 4096 × 0xFF = 0x0FF000, the sum of
  // the whole block. The last row sets byte 65, past the 64 data bytes, which breaks the zero
  // fill.
  const Case cases[] = {
      {"a good block and close", with(block({0x03, 0xC0, 0x3F, 0x00, 0x00}), report({0x04, 0x55, 0xAA, 0x55, 0xAA})),
       none},
      {"open with a stray byte", {report({0x01, 0x01})}, {"frame 01 malformed"}},
      {"header of block 1 first", {open, report({0x02, 0x01})}, {"frame 02 with index 01 for block 0"}},
      {"check with the sum of a whole block", block({0x03, 0x00, 0xF0, 0x0F, 0x00}), {"frame 03 with a wrong sum"}},
      {"close with the abort guard", with({open}, report({0x04, 0xAA, 0x55, 0xAA, 0x55})),
       {"frame 04 without the entry guard"}},
      {"abort with the entry guard", with({open}, report({0x05, 0x55, 0xAA, 0x55, 0xAA})),
       {"frame 05 without the abort guard"}},
      {"data packet with a byte past 64", with({open, header0}, report(std::vector<std::uint8_t>(65, 0x11))),
       {"data packet without zero fill"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses a fresh model that is never plugged in. Reports go straight to
    // on_send_feature, so no host code builds them.
    Yc3016aBootLoader loader("model-only");
    for (const auto& r : c.reports) loader.on_send_feature(r);
    EXPECT_EQ(loader.violations(), c.violations);
  }
}

}  // namespace
