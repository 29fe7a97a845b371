// YC3123 against its boot-loader model.

#include "harness.h"

#include "builtin_image.h"
#include "device_manage/records.h"
#include "hid_emu/models/boot_family.h"
#include "hid_emu/models/yc3123.h"
#include "upgrade/method/yc3123.h"

#include <gtest/gtest.h>

namespace {

using namespace proto_test;
using hid_emu::models::Yc3123BootLoader;
using hid_emu::models::boot_family::BootFamilyDevice;
using hid_emu::models::boot_family::BootLoaderDevice;
using EndAnswer = Yc3123BootLoader::EndAnswer;
namespace yc = upgrade::method::yc3123;

// The data part starts this many bytes into the image; the bytes before it are not sent.
constexpr std::size_t kOffset = 0x10000;
// The start answer, BA C0, in the form the method prints it after "bac0res: ".
const std::string kStartAnswer = "Some(" + list(answer({0xBA, 0xC0})) + ")";
// The error text for an end answer that is neither an accept nor a mismatch, and for no end answer
// at all.
const std::string kPlug = "升级失败, 请插拔设备重试(Upgrade failed, please plug and unplug the device and try again)";

// The lines of a clean run: the size line, the start answer, then the start and end markers of the
// transfer.
std::string transfer_lines(const std::string& kb) {
  return "升级文件大小：" + kb + "kb\nbac0res: " + kStartAnswer + "\n开始传输+++\n传输结束===\n";
}

class Yc3123 : public testing::Test {
 protected:
  void SetUp() override {
    boot_test::reset_world();
    loader = std::make_shared<Yc3123BootLoader>(boot_test::fresh_path("yc3123-boot"));
    hid_emu::plug(loader);
  }
  Outcome upgrade(upgrade::FirmwareBytes fw, std::uint64_t delay = 5) {
    return upgrade_on(boot_test::open_entry(*loader, device_manage::kModeBoot), std::move(fw), delay,
                      window.target());
  }
  Outcome upgrade_on(device_manage::OpenDev dev, upgrade::FirmwareBytes fw, std::uint64_t delay, upgrade::Progress p) {
    return run(window, [&]() { return yc::upgrade_device(dev, fw, delay, p); });
  }
  // Unplugs the loader and wraps it behind a normal-mode device. When boot_shows is true, the
  // enter-boot frame plugs the loader back in and lists it in boot mode. When false, the device
  // never reaches boot.
  std::shared_ptr<BootFamilyDevice> normal_device(bool boot_shows = true) {
    auto l = loader;
    hid_emu::unplug(loader->path());
    BootFamilyDevice::Options o;
    if (boot_shows) {
      o.on_boot = [l](auto) {
        hid_emu::plug(l);
        boot_test::list_device(*l, device_manage::kModeBoot);
      };
    } else {
      o.boot_after_enumerations = std::nullopt;
    }
    auto dev = std::make_shared<BootFamilyDevice>(
        hid_emu::DeviceInfo{boot_test::fresh_path("yc3123"), 0x3151, 0x4013, 0xFF00, 1, 1, L"yc3123"},
        std::make_shared<BootLoaderDevice>(boot_test::fresh_path("unused")), o);
    hid_emu::plug(dev);
    return dev;
  }

  boot_test::ProgressWindow window;
  std::shared_ptr<Yc3123BootLoader> loader;
};

TEST_F(Yc3123, ImageArrivesUnpadded) {
  struct Case {
    std::size_t data;
    const char* kb;
  };
  // Cases cover an empty data part, the 64-byte packet edge, 64 versus 65 bytes, and 65536 bytes,
  // which is 1024 packets.
  const Case cases[] = {{0, "0.0"}, {1, "0.0009765625"}, {64, "0.0625"}, {65, "0.06347656"}, {1280, "1.25"},
                        {65536, "64.0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    SetUp();
    const auto fw = boot_test::firmware_of(kOffset + c.data, static_cast<std::uint32_t>(c.data));
    const Outcome r = upgrade(fw);
    ASSERT_TRUE(r.result.ok()) << r.error();
    // Ceiling division by the packet size: 64 gives 1, 65 gives 2 and 0 gives 0.
    const std::size_t count = (c.data + 63) / 64;
    // The frames carry no length: the device keeps whole packets, the last one
    // with the transport's zero fill.
    EXPECT_EQ(loader->image(), padded(std::span(fw).subspan(kOffset), 64));
    EXPECT_EQ(loader->announced_count(), count);
    EXPECT_TRUE(loader->end_ok());
    EXPECT_EQ(loader->violations(), std::vector<std::string>{});
    EXPECT_EQ(r.out, transfer_lines(c.kb));
    EXPECT_EQ(r.progress, packet_fractions(count));
    // The start exchange costs 10 ms and 50 ms. Each packet waits the delay precisely, and the end
    // costs 5 ms then 10 ms.
    std::vector<Wait> w{async(10), async(50)};
    append_n(w, count, precise(5));
    append(w, {async(5), async(10)});
    EXPECT_EQ(r.waits, w);
  }
}

TEST_F(Yc3123, BuiltInImage) {
  const std::vector<std::uint8_t> fw(firmware::builtin_image_data(),
                                     firmware::builtin_image_data() + firmware::builtin_image_size());
  const Outcome r = upgrade(fw, 0);
  ASSERT_TRUE(r.result.ok()) << r.error();
  EXPECT_EQ(loader->image(), padded(std::span(fw).subspan(kOffset), 64));
  EXPECT_EQ(loader->violations(), std::vector<std::string>{});
}

TEST_F(Yc3123, FramesOnTheWire) {
  // 0x1000 data bytes of 0x01: 64 packets, sum 0x1000.
  upgrade::FirmwareBytes fw(kOffset + 0x1000, 0x01);
  ASSERT_TRUE(upgrade(fw).result.ok());
  const auto frames = frames_of(*loader);
  ASSERT_EQ(frames.size(), 66u);
  // The start frame carries the packet count 0x40 = 64 from byte 8. The end frame repeats the
  // count and adds the byte sum 0x1000 from byte 12, little-endian.
  EXPECT_EQ(frames.front(), wire(std::vector<std::uint8_t>{0xBA, 0xC0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0}));
  EXPECT_EQ(frames.back(),
            wire(std::vector<std::uint8_t>{0xBA, 0xC2, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x00, 0x10, 0x00, 0x00}));
  // An empty data part.
  SetUp();
  // With no data, both frames carry only their two tag bytes, and no count or sum is sent.
  ASSERT_TRUE(upgrade(upgrade::FirmwareBytes(kOffset, 0x33)).result.ok());
  const auto empty = frames_of(*loader);
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty.front(), wire(std::vector<std::uint8_t>{0xBA, 0xC0}));
  EXPECT_EQ(empty.back(), wire(std::vector<std::uint8_t>{0xBA, 0xC2}));
  // 65 bytes: the second packet holds one data byte and the zero fill.
  SetUp();
  const auto fw65 = boot_test::firmware_of(kOffset + 65);
  ASSERT_TRUE(upgrade(fw65).result.ok());
  const auto f65 = frames_of(*loader);
  ASSERT_EQ(f65.size(), 4u);
  // f65[2] is the second data packet: the last image byte alone, with the remaining bytes supplied
  // by the wire's zero fill.
  EXPECT_EQ(f65[2], wire(std::vector<std::uint8_t>{fw65.back()}));
}

TEST_F(Yc3123, EndAnswers) {
  struct Case {
    const char* name;
    EndAnswer answer;
    std::uint8_t byte1;
    const char* text;
  };
  // Only the tag BA and byte 2 decide the answer: 55 accepts and A5 reports a mismatch. A
  // different tag, a different byte 2, or no answer at all ask for a replug.
  const Case cases[] = {
      {"BA 00 55", EndAnswer::Accept, 0x00, "<success>"},
      {"BA 7E 55 (byte 1 plays no part)", EndAnswer::Accept, 0x7E, "<success>"},
      {"BA 00 A5", EndAnswer::Mismatch, 0x00, "烧录档不匹配"},
      {"AB 00 55", EndAnswer::OtherTag, 0x00, kPlug.c_str()},
      {"BA 00 00", EndAnswer::Refuse, 0x00, kPlug.c_str()},
      {"none", EndAnswer::None, 0x00, kPlug.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    loader->set_faults({.end_answer = c.answer, .end_byte1 = c.byte1});
    const Outcome r = upgrade(boot_test::firmware_of(kOffset + 128), 0);
    EXPECT_EQ(r.error(), c.text);
    // The end answer is never printed; only the transport reports a failed read.
    EXPECT_EQ(r.out, transfer_lines("0.125") + (c.answer == EndAnswer::None ? read_errors(1) : ""));
    const bool ok = r.result.ok();
    // A failed end keeps both packets' progress but never reaches 1.
    EXPECT_EQ(r.progress, ok ? packet_fractions(2) : (std::vector<float>{0.0f, 0.0f, 0.5f}));
  }
}

TEST_F(Yc3123, StartAndDataFailures) {
  // An unanswered start is tried ten times, each try costing 10 ms and 50 ms, and then prints
  // "bac0res: None".
  loader->set_faults({.start_unanswered = std::nullopt});
  Outcome r = upgrade(boot_test::firmware_of(kOffset + 128), 0);
  EXPECT_EQ(r.error(), "bac0res failed");
  EXPECT_EQ(r.out, "升级文件大小：0.125kb\n" + read_errors(10) + "bac0res: None\n");
  std::vector<Wait> w;
  for (int i = 0; i < 10; ++i) append(w, {async(10), async(50)});
  EXPECT_EQ(r.waits, w);
  EXPECT_EQ(loader->log(), std::vector<std::string>(10, "start"));

  SetUp();
  // Two unanswered starts followed by an answer still succeed.
  loader->set_faults({.start_unanswered = 2});
  r = upgrade(boot_test::firmware_of(kOffset + 128), 0);
  EXPECT_TRUE(r.result.ok()) << r.error();

  SetUp();
  // 256 bytes make four packets. The failed packet stops the transfer with no further frames and
  // no end marker line.
  loader->set_faults({.fail_packet = 2u});
  r = upgrade(boot_test::firmware_of(kOffset + 256), 0);
  EXPECT_EQ(r.error(), "发送升级数据失败");
  EXPECT_EQ(r.progress, (std::vector<float>{0.0f, 0.0f, 0.25f}));
  EXPECT_EQ(loader->frames_after_failure(), 0);
  EXPECT_EQ(r.out, "升级文件大小：0.25kb\nbac0res: " + kStartAnswer + "\n开始传输+++\n" + kSendError);
}

TEST_F(Yc3123, MismatchErrorText) {
  const auto e = yc::file_mismatch_error();
  EXPECT_EQ(e.text(), "烧录档不匹配");
  // Six CJK characters take three UTF-8 bytes each, which gives 18.
  EXPECT_EQ(e.text().size(), 18u);
}

TEST_F(Yc3123, EntryWithoutHandshake) {
  auto dev = normal_device();
  const Outcome r = upgrade_on(boot_test::open_entry(*dev, device_manage::kModeNormal),
                           boot_test::firmware_of(kOffset + 64), 0, window.target());
  ASSERT_TRUE(r.result.ok()) << r.error();
  EXPECT_EQ(r.out, entry_lines_with_waits() + transfer_lines("0.0625"));
  // Entry waits 1000 ms and then 2000 ms. The start exchange follows at once, with no handshake in
  // between.
  EXPECT_EQ(std::vector<Wait>(r.waits.begin(), r.waits.begin() + 3),
            (std::vector<Wait>{async(1000), async(2000), async(10)}));
}

TEST_F(Yc3123, NoBootDevice) {
  auto dev = normal_device(false);
  const Outcome r = upgrade_on(boot_test::open_entry(*dev, device_manage::kModeNormal),
                               boot_test::firmware_of(kOffset + 64), 0, window.target());
  EXPECT_EQ(r.error(), "进入boot失败(Failed to enter boot)");
  std::string lines = "发进入boot命令 0x7f , 0x55 , 0xaa , 0x55 , 0xaa, 0x00, 0x00, 0x82\n开始等待\n等待结束\n";
  // One marked line per search, numbered 0 to 9, after the enter-boot command line.
  for (int i = 0; i < 10; ++i) lines += "!!!!!!!!!!!! " + std::to_string(i) + "\n";
  EXPECT_EQ(r.out, lines);
  EXPECT_EQ(dev->enter_boot_frames(), 1);
  EXPECT_TRUE(loader->sent_reports().empty());
  EXPECT_EQ(r.progress, std::vector<float>{0.0f});
}

TEST_F(Yc3123, ShortImageFailsBeforeAnyFrame) {
  auto dev = normal_device();
  const Outcome r = upgrade_on(boot_test::open_entry(*dev, device_manage::kModeNormal),
                           boot_test::firmware_of(kOffset - 1), 0, window.target());
  // One byte short of the offset is a size error, raised before the normal device gets the
  // enter-boot frame.
  EXPECT_EQ(r.error(), "升级文件大小错误(Firmware file size is wrong)");
  EXPECT_EQ(dev->frames(), 0);
  EXPECT_TRUE(loader->sent_reports().empty());
}

TEST_F(Yc3123, RangedProgressFinishesAtTheEndOfItsRange) {
  const Outcome r = upgrade_on(boot_test::open_entry(*loader, device_manage::kModeBoot),
                           boot_test::firmware_of(kOffset + 256), 0, window.ranged(1.0f / 3.0f, 1.0f / 3.0f));
  ASSERT_TRUE(r.result.ok());
  // With a start of 1/3 and a width of 1/3, the last value lands exactly on 2/3.
  EXPECT_EQ(r.progress, packet_fractions(4, 1.0f / 3.0f, 1.0f / 3.0f));
  EXPECT_EQ(r.progress.back(), 1.0f / 3.0f + 1.0f / 3.0f);
}

}  // namespace
