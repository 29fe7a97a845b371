// PAN101 against its boot-loader model.

#include "harness.h"

#include "builtin_image.h"
#include "device_manage/records.h"
#include "hid_emu/models/boot_family.h"
#include "hid_emu/models/pan101.h"
#include "upgrade/method/pan101.h"

#include <gtest/gtest.h>

namespace {

using namespace proto_test;
using hid_emu::models::Pan101BootLoader;
using hid_emu::models::boot_family::BootFamilyDevice;
using hid_emu::models::boot_family::BootLoaderDevice;
namespace pan = upgrade::method::pan101;

// Image data starts at 0x8000 (32,768). A shorter file is refused, and a file of exactly that
// length uploads nothing.
constexpr std::size_t kOffset = 0x8000;

const std::string kStartAnswer = "Some(" + list(answer({0xBA, 0xC0, 0x01})) + ")";
const std::string kEndAnswer = list(answer({0xAB, 0xC2, 0x00, 0x00, 0x55}));

// The end answer line is appended by each caller, since a failing run ends before it or prints a
// different one.
std::string transfer_lines(const std::string& kb, std::size_t count, const std::string& start = kStartAnswer) {
  return "升级文件大小：" + kb + "kb\n发送数据包总数" + std::to_string(count) + "\nbac0res: " + start + "\n开始传输+++\n传输结束===\n";
}

class Pan101 : public testing::Test {
 protected:
  void SetUp() override {
    boot_test::reset_world();
    loader = std::make_shared<Pan101BootLoader>(boot_test::fresh_path("pan101-boot"));
    hid_emu::plug(loader);
  }
  Outcome upgrade(upgrade::FirmwareBytes fw, std::uint64_t delay = 5) {
    // The loader itself is opened in boot mode, so these runs skip the entry to boot.
    return upgrade_on(boot_test::open_entry(*loader, device_manage::kModeBoot), std::move(fw), delay,
                      window.target());
  }
  Outcome upgrade_on(device_manage::OpenDev dev, upgrade::FirmwareBytes fw, std::uint64_t delay, upgrade::Progress p) {
    // dev, fw and p are captured by reference, which holds because run blocks on the task until it
    // ends.
    return run(window, [&]() { return pan::upgrade_device(dev, fw, delay, p); });
  }
  // The device in its normal firmware; its boot loader is listed when it enters boot.
  std::shared_ptr<BootFamilyDevice> normal_device(bool boot_shows = true) {
    auto l = loader;
    // The loader is unplugged so that it appears only after the boot command, when on_boot plugs
    // it in and lists it. The loader handed to BootFamilyDevice is a separate, unused model.
    hid_emu::unplug(loader->path());
    BootFamilyDevice::Options o;
    if (boot_shows)
      o.on_boot = [l](auto) {
        hid_emu::plug(l);
        boot_test::list_device(*l, device_manage::kModeBoot);
      };
    else
      o.boot_after_enumerations = std::nullopt;
    auto dev = std::make_shared<BootFamilyDevice>(
        hid_emu::DeviceInfo{boot_test::fresh_path("pan101"), 0x3151, 0x4012, 0xFF00, 1, 1, L"pan101"},
        std::make_shared<BootLoaderDevice>(boot_test::fresh_path("unused")), o);
    hid_emu::plug(dev);
    return dev;
  }

  boot_test::ProgressWindow window;
  std::shared_ptr<Pan101BootLoader> loader;
};

TEST_F(Pan101, ImageArrivesZeroPaddedTo256) {
  struct Case {
    std::size_t data;
    std::size_t padded;
    const char* kb;
  };
  // The image is padded to 256, and the KB figure uses the padded length: 513 bytes pad to 768,
  // and 768 / 1024 = 0.75 KB in 12 packets.
  const Case cases[] = {{0, 0, "0.0"},       {1, 256, "0.25"},     {65, 256, "0.25"},    {255, 256, "0.25"},
                        {256, 256, "0.25"},  {513, 768, "0.75"},   {1000, 1024, "1.0"},  {1024, 1024, "1.0"},
                        {40960, 40960, "40.0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    SetUp();
    const auto fw = boot_test::firmware_of(kOffset + c.data, static_cast<std::uint32_t>(c.data + 3));
    const Outcome r = upgrade(fw);
    ASSERT_TRUE(r.result.ok()) << r.error();
    auto expected = std::vector<std::uint8_t>(fw.begin() + kOffset, fw.end());
    expected.resize(c.padded, 0);
    EXPECT_EQ(loader->image(), expected);
    EXPECT_EQ(loader->announced_length(), c.padded);
    EXPECT_TRUE(loader->end_ok());
    EXPECT_EQ(loader->violations(), std::vector<std::string>{});
    // count packets of 64 bytes plus the start and end frames make count + 2 frames. Zero data
    // gives 2 frames and progress 0, 1.
    const std::size_t count = c.padded / 64;
    EXPECT_EQ(r.out, transfer_lines(c.kb, count) + "cmd_ota_end_h: " + kEndAnswer + "\n");
    EXPECT_EQ(r.progress, packet_fractions(count));
    // Every packet is a full 64 bytes of padded data.
    const auto frames = frames_of(*loader);
    ASSERT_EQ(frames.size(), count + 2);
    if (c.padded) {
      // frames[count] is the last data packet, since frames[0] is the start frame. Its bytes 40 to
      // 63 are the image's last 24 padded bytes.
      EXPECT_EQ(std::vector<std::uint8_t>(frames[count].begin() + 40, frames[count].begin() + 64),
                std::vector<std::uint8_t>(expected.end() - 24, expected.end()));
    }
  }
}

TEST_F(Pan101, FramesForAThousandBytes) {
  const auto fw = boot_test::firmware_of(kOffset + 1000);
  ASSERT_TRUE(upgrade(fw).result.ok());
  // 1000 bytes pad to 1024 in 16 packets. The count and length below are little-endian, so 1024 is
  // written as 00 04 00 00.
  const auto frames = frames_of(*loader);
  // Start: BA C0, count 16, length 1024.
  EXPECT_EQ(std::vector<std::uint8_t>(frames[0].begin(), frames[0].begin() + 8),
            (std::vector<std::uint8_t>{0xBA, 0xC0, 0x10, 0x00, 0x00, 0x04, 0x00, 0x00}));
  // The end frame carries the 32-bit sum of the unpadded data bytes, low byte first; the zero
  // padding adds nothing to that sum.
  std::uint32_t sum = 0;
  for (std::size_t i = kOffset; i < fw.size(); ++i) sum += fw[i];
  const auto& end = frames.back();
  EXPECT_EQ(std::vector<std::uint8_t>(end.begin(), end.begin() + 12),
            (std::vector<std::uint8_t>{0xBA, 0xC2, 0x10, 0x00, static_cast<std::uint8_t>(sum),
                                       static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum >> 16),
                                       static_cast<std::uint8_t>(sum >> 24), 0x00, 0x04, 0x00, 0x00}));
  // The last packet ends with the 24 zero bytes of the padding.
  EXPECT_EQ(std::vector<std::uint8_t>(frames[16].begin() + 40, frames[16].begin() + 64), std::vector<std::uint8_t>(24, 0));
}

TEST_F(Pan101, BuiltInImage) {
  const std::vector<std::uint8_t> fw(firmware::builtin_image_data(),
                                     firmware::builtin_image_data() + firmware::builtin_image_size());
  const Outcome r = upgrade(fw, 0);
  ASSERT_TRUE(r.result.ok()) << r.error();
  // The built-in image's data past 0x8000 arrives zero-padded to a multiple of 256, with no
  // protocol violation recorded.
  EXPECT_EQ(loader->image(), padded(std::span(fw).subspan(kOffset), 256));
  EXPECT_EQ(loader->violations(), std::vector<std::string>{});
}

TEST_F(Pan101, EntryWithHandshakeAndTheWaits) {
  auto dev = normal_device();
  // Two missed handshakes make three handshake frames, and the third one is answered.
  loader->set_faults({.handshake_misses = 2});
  const Outcome r = upgrade_on(boot_test::open_entry(*dev, device_manage::kModeNormal), boot_test::firmware_of(kOffset + 256),
                           3, window.target());
  ASSERT_TRUE(r.result.ok()) << r.error();
  EXPECT_EQ(dev->enter_boot_frames(), 1);
  EXPECT_EQ(r.out, entry_lines_with_waits() + transfer_lines("0.25", 4) + "cmd_ota_end_h: " + kEndAnswer + "\n");
  std::vector<Wait> w{async(1000), async(2000)};
  append(w, {async(100), async(200), async(100), async(200), async(100)});  // two misses, then AB FF
  append(w, {async(10), async(1000)});                                        // start answered at once
  // 256 bytes make four packets of 64, each followed by a precise wait of the delay of 3.
  append_n(w, 4, precise(3));
  append(w, {async(10), async(100)});  // end pause, end exchange
  EXPECT_EQ(r.waits, w);
  const auto log = loader->log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "handshake"), 3);
}

TEST_F(Pan101, BootModeDeviceSkipsTheEntry) {
  const Outcome r = upgrade(boot_test::firmware_of(kOffset + 64), 0);
  ASSERT_TRUE(r.result.ok());
  // No handshake frame reaches the loader when the run starts in boot mode.
  const auto log = loader->log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "handshake"), 0);
  EXPECT_EQ(r.waits.front(), async(10));  // the first start try
}

TEST_F(Pan101, ShortImageFailsBeforeAnyFrame) {
  auto dev = normal_device();
  // An image one byte short of the offset is refused before any frame reaches the device or the
  // loader, with no output and no waits.
  const Outcome r = upgrade_on(boot_test::open_entry(*dev, device_manage::kModeNormal), boot_test::firmware_of(kOffset - 1),
                           5, window.target());
  EXPECT_EQ(r.error(), "升级文件大小错误(Firmware file size is wrong)");
  EXPECT_EQ(dev->frames(), 0);
  EXPECT_TRUE(loader->sent_reports().empty());
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.waits.empty());
}

TEST_F(Pan101, FailureRows) {
  using EndAnswer = BootLoaderDevice::EndAnswer;
  const std::string none = "None";
  struct Case {
    const char* name;
    BootLoaderDevice::Faults faults;
    bool boot_shows;
    const char* text;
    std::string out;  // after the entry lines
    std::size_t progress_count;  // values posted
  };
  const std::size_t n = 8;  // packets of 512 bytes
  const std::string plug = "升级失败, 请插拔设备重试(Upgrade failed, please plug and unplug the device and try again)";
  // progress_count is how many values are posted: the first 0, then one per packet sent. If packet
  // 3 fails the run leaves 0, 0, 1/8, 2/8; if the end fails it leaves nine values ending at 7/8,
  // without the final 1.
  const Case cases[] = {
      {"no boot device", {}, false, "进入boot失败(Failed to enter boot)", "", 1},
      {"handshake never answered", {.handshake_misses = 10}, true, "进入boot失败(Failed to enter boot)", "", 1},
      {"start never answered", {.start_unanswered = std::nullopt}, true, "bac0res failed",
       "升级文件大小：0.5kb\n发送数据包总数8\n" + read_errors(10) + "bac0res: None\n", 1},
      {"packet 3 not sent", {.fail_packet = 3u}, true, "发送升级数据失败", transfer_lines("0.5", n).substr(0, transfer_lines("0.5", n).size() - std::string("传输结束===\n").size()) + kSendError, 4},
      {"end refused", {.end_answer = EndAnswer::Refuse}, true, plug.c_str(),
       transfer_lines("0.5", n) + "cmd_ota_end_h: " + list(answer({0xAB, 0xC2})) + "\n", 1 + n},
      {"end unanswered", {.end_answer = EndAnswer::None}, true, plug.c_str(), transfer_lines("0.5", n) + read_errors(1), 1 + n},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    loader->set_faults(c.faults);
    auto dev = normal_device(c.boot_shows);
    const Outcome r = upgrade_on(boot_test::open_entry(*dev, device_manage::kModeNormal),
                             boot_test::firmware_of(kOffset + 512), 0, window.target());
    EXPECT_EQ(r.error(), c.text);
    // The entry prints one attempt line when the boot device is found at once, and ten lines
    // numbered 0 to 9 when it never shows.
    std::string entry = "发进入boot命令 0x7f , 0x55 , 0xaa , 0x55 , 0xaa, 0x00, 0x00, 0x82\n开始等待\n等待结束\n";
    if (c.boot_shows) {
      entry += "!!!!!!!!!!!! 0\n";
    } else {
      for (int i = 0; i < 10; ++i) entry += "!!!!!!!!!!!! " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(r.out, entry + c.out);
    EXPECT_EQ(r.progress.size(), c.progress_count);
    if (!r.progress.empty()) {
      // A count of k values ends at (k - 2) / 8, the fraction of the last packet sent; for
      // example, 9 values end at 7/8.
      EXPECT_EQ(r.progress.back(), c.progress_count <= 1 ? 0.0f : static_cast<float>(c.progress_count - 2) / n);
    }
    // No frame reaches the loader after the failing step.
    EXPECT_EQ(loader->frames_after_failure(), 0);
    const auto log = loader->log();
    if (std::string(c.name) == "handshake never answered") {
      // Ten handshakes, all unanswered, and no other frame.
      EXPECT_EQ(log, std::vector<std::string>(10, "handshake"));
    }
    if (std::string(c.name) == "start never answered") {
      // Ten start frames, matching the ten read errors in the expected text, and nothing after the
      // last one.
      EXPECT_EQ(loader->start_frames(), 10);
      EXPECT_EQ(log.back(), "start");
    }
  }
}

TEST_F(Pan101, AnyEndAnswerWithByte4Of55Succeeds) {
  // The model's AcceptOtherTag end answer still counts as success.
  loader->set_faults({.end_answer = BootLoaderDevice::EndAnswer::AcceptOtherTag});
  const Outcome r = upgrade(boot_test::firmware_of(kOffset + 64), 0);
  EXPECT_TRUE(r.result.ok()) << r.error();
}

TEST_F(Pan101, RangedProgress) {
  const Outcome r = upgrade_on(boot_test::open_entry(*loader, device_manage::kModeBoot), boot_test::firmware_of(kOffset + 256),
                           0, window.ranged(0.25f, 0.25f));
  ASSERT_TRUE(r.result.ok());
  EXPECT_EQ(r.progress, packet_fractions(4, 0.25f, 0.25f));
  EXPECT_EQ(r.progress.back(), 0.5f);
}

}  // namespace
