// MOUSE8K (USB path through the boot device) and MOUSE8KRF (through the
// receiver) against the 8K mouse's virtual devices.

#include "harness.h"

#include "builtin_image.h"
#include "device_manage/records.h"
#include "hid_emu/models/mouse8k.h"
#include "upgrade/method/mouse8k.h"

#include <gtest/gtest.h>

namespace {

using namespace proto_test;
using hid_emu::models::ReceiverModel;
using hid_emu::models::boot_family::BootFamilyDevice;
using hid_emu::models::boot_family::BootLoaderDevice;
namespace m8k = upgrade::method::mouse8k;
namespace model = hid_emu::models::mouse8k;

// The USB path uploads the bytes from 0x5000 (20,480) up to the split at 0x25800 (153,600). The RF
// path uploads from 0x10000 (65,536) to the end and accepts lengths from the split on.
constexpr std::size_t kUsbOffset = 0x5000;
constexpr std::size_t kRfOffset = 0x10000;
constexpr std::size_t kSplit = 0x25800;
const std::string kPlug = "升级失败, 请插拔设备重试(Upgrade failed, please plug and unplug the device and try again)";
const std::string kEntryLine = "发进入boot命令 0x7f , 0x55 , 0xaa , 0x55 , 0xaa, 0x00, 0x00, 0x82\n";
const std::string kRfEntryLine = "发进入boot命令 0xf8 , 0x55 , 0xaa , 0x55 , 0x82\n";

// The expected diagnostic text of one transfer: the size in KB, the packet count, the start
// answer, the begin and end markers and the end answer.
std::string transfer_lines(const std::string& kb, std::size_t count, const std::string& start, const std::string& end) {
  return "升级文件大小：" + kb + "kb\n发送数据包总数" + std::to_string(count) + "\nbac0res: " + start +
         "\n开始传输+++\n传输结束===\ncmd_ota_end_h: " + end + "\n";
}
// These are the loader model's answers to the start and end frames, written as the routine prints
// them: each is padded to 64 bytes, and the start answer is wrapped in Some(...).
const std::string kLoaderStart = "Some(" + list(answer({0xBA, 0xC0, 0x01})) + ")";
const std::string kLoaderEnd = list(answer({0xAB, 0xC2, 0x00, 0x00, 0x55}));

// The transfer's waits: start answered at its first try, the packets, the end.
std::vector<Wait> transfer_waits(std::size_t count, std::uint64_t delay) {
  std::vector<Wait> w{async(10), async(1000)};
  // One precise wait of the configured delay for each data packet.
  append_n(w, count, precise(delay));
  append(w, {async(10), async(100)});
  return w;
}

// Progress of a good run: the routine's 0, the transfer's own 0, the packets, the end.
std::vector<float> fractions(std::size_t count) {
  auto v = packet_fractions(count);
  // The extra leading 0 is the routine's own post before the transfer, so fractions(2) is 0, 0, 0,
  // 0.5, 1.
  v.insert(v.begin(), 0.0f);
  return v;
}

class Mouse8kUsb : public testing::Test {
 protected:
  void SetUp() override {
    boot_test::reset_world();
    BootFamilyDevice::Options o;
    // With boot_shows set, the mouse plugs its loader on the boot command and lists it in boot
    // mode. Otherwise it never boots, so the search for the boot device runs out.
    if (boot_shows) {
      o.on_boot = [](std::shared_ptr<BootLoaderDevice> l) {
        hid_emu::plug(l);
        boot_test::list_device(*l, device_manage::kModeBoot);
      };
    } else {
      o.boot_after_enumerations = std::nullopt;
    }
    // SetUp builds fresh paths and models, so a test that changes boot_shows or loops over cases
    // calls it again to start from an empty world.
    usb = model::make_usb_mouse(boot_test::fresh_path("mouse8k"), boot_test::fresh_path("mouse8k-boot"), o);
    hid_emu::plug(usb.mouse);
  }
  Outcome upgrade(upgrade::FirmwareBytes fw, std::uint64_t delay = 5) {
    auto dev = boot_test::open_entry(*usb.mouse, device_manage::kModeNormal);
    // The lambda captures dev and fw by reference, which holds because run blocks on the task
    // until it ends.
    return run(window, [&]() { return m8k::upgrade_device(dev, fw, delay, window.target()); });
  }

  bool boot_shows = true;
  boot_test::ProgressWindow window;
  model::UsbMouse usb;
};

TEST_F(Mouse8kUsb, LengthWindowFromTheDataOffsetToTheSplit) {
  struct Case {
    std::size_t length;
    bool accepted;
  };
  // Accepted lengths run from kUsbOffset to kSplit inclusive; a length of exactly kUsbOffset
  // uploads zero data bytes in zero packets.
  const Case cases[] = {{0, false}, {kUsbOffset - 1, false}, {kUsbOffset, true}, {kUsbOffset + 1, true},
                        {kSplit, true}, {kSplit + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    SetUp();
    const auto fw = boot_test::firmware_of(c.length, static_cast<std::uint32_t>(c.length));
    const Outcome r = upgrade(fw, 0);
    // A rejected length fails before any frame, output, wait or progress value.
    if (!c.accepted) {
      EXPECT_EQ(r.error(), "现在为usb升级 bin文件不正确");
      EXPECT_EQ(usb.mouse->frames(), 0);
      EXPECT_TRUE(usb.loader->sent_reports().empty());
      EXPECT_TRUE(r.progress.empty());
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(r.waits.empty());
      continue;
    }
    ASSERT_TRUE(r.result.ok()) << r.error();
    const std::size_t data = c.length - kUsbOffset;
    EXPECT_EQ(usb.loader->image(), std::vector<std::uint8_t>(fw.begin() + kUsbOffset, fw.end()));
    EXPECT_TRUE(usb.loader->end_ok());
    EXPECT_EQ(usb.loader->errors(), std::vector<std::string>{});
    // Packets are 64 bytes, rounded up, so 100 data bytes make 2 packets.
    EXPECT_EQ(usb.loader->packets(), (data + 63) / 64);
  }
}

TEST_F(Mouse8kUsb, LinesWaitsAndProgress) {
  // 153,600 bytes: 133,120 data bytes in 2,080 packets.
  const auto fw = boot_test::firmware_of(kSplit);
  const Outcome r = upgrade(fw, 2);
  ASSERT_TRUE(r.result.ok()) << r.error();
  EXPECT_EQ(usb.mouse->enter_boot_frames(), 1);
  // No wait lines and no attempt lines on this path.
  EXPECT_EQ(r.out, kEntryLine + transfer_lines("130.0", 2080, kLoaderStart, kLoaderEnd));
  // Entry takes one 1000 ms wait and one 2000 ms wait before the transfer, whereas NoBootDevice
  // shows ten 2000 ms waits when the boot device never appears.
  std::vector<Wait> w{async(1000), async(2000)};
  append(w, transfer_waits(2080, 2));
  EXPECT_EQ(r.waits, w);
  EXPECT_EQ(r.progress, fractions(2080));
  EXPECT_EQ(usb.loader->image(), std::vector<std::uint8_t>(fw.begin() + kUsbOffset, fw.end()));
}

// A device opened in boot mode gets the transfer directly, so the mouse sees no frame and no entry
// waits come before the transfer.
TEST_F(Mouse8kUsb, BootModeDeviceTakesTheTransferItself) {
  hid_emu::plug(usb.loader);
  auto dev = boot_test::open_entry(*usb.loader, device_manage::kModeBoot);
  const auto fw = boot_test::firmware_of(kUsbOffset + 100);
  const Outcome r = run(window, [&]() { return m8k::upgrade_device(dev, fw, 0, window.target()); });
  ASSERT_TRUE(r.result.ok()) << r.error();
  EXPECT_EQ(usb.mouse->frames(), 0);
  // 100 data bytes: 100 / 1024 = 0.09765625 KB in 2 packets.
  EXPECT_EQ(r.out, transfer_lines("0.09765625", 2, kLoaderStart, kLoaderEnd));
  EXPECT_EQ(r.waits, transfer_waits(2, 0));
  EXPECT_EQ(r.progress, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.5f, 1.0f}));
}

TEST_F(Mouse8kUsb, NoBootDevice) {
  boot_shows = false;
  SetUp();
  const Outcome r = upgrade(boot_test::firmware_of(kUsbOffset + 64));
  EXPECT_EQ(r.error(), "进入boot失败(Failed to enter boot)");
  EXPECT_EQ(r.out, kEntryLine);  // no attempt lines
  // One 1000 ms wait, then ten 2000 ms searches that never find the boot device; only the
  // routine's first 0 is posted.
  std::vector<Wait> w{async(1000)};
  append_n(w, 10, async(2000));
  EXPECT_EQ(r.waits, w);
  EXPECT_EQ(r.progress, std::vector<float>{0.0f});
  EXPECT_TRUE(usb.loader->sent_reports().empty());
}

TEST_F(Mouse8kUsb, TransferFailuresComeBackUnchanged) {
  struct Case {
    const char* name;
    BootLoaderDevice::Faults faults;
    std::string text;
  };
  const Case cases[] = {
      {"start never answered", {.start_unanswered = std::nullopt}, "bac0res failed"},
      {"packet 1 not sent", {.fail_packet = 1u}, "发送升级数据失败"},
      {"end refused", {.end_answer = BootLoaderDevice::EndAnswer::Refuse}, kPlug},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    usb.loader->set_faults(c.faults);
    const Outcome r = upgrade(boot_test::firmware_of(kUsbOffset + 256), 0);
    EXPECT_EQ(r.error(), c.text);
    // After each failure the loader receives no further frame, and the routine's error text comes
    // back as the result's error.
    EXPECT_EQ(usb.loader->frames_after_failure(), 0);
  }
}

class Mouse8kRf : public testing::Test {
 protected:
  void SetUp() override {
    boot_test::reset_world();
    receiver = model::make_receiver(boot_test::fresh_path("mouse8k-receiver"), initial);
    hid_emu::plug(receiver);
  }
  Outcome upgrade(upgrade::FirmwareBytes fw, std::uint64_t delay = 5) {
    auto dev = boot_test::open_entry(*receiver, device_manage::kModeNormal);
    return run(window, [&]() { return m8k::upgrade_device_rf(dev, fw, delay, window.target()); });
  }
  // Counts how many entries of the receiver's log equal what, such as the rf_boot command or the
  // status queries.
  std::size_t count(const std::string& what) const {
    const auto log = receiver->log();
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), what));
  }

  ReceiverModel::Rf initial = ReceiverModel::Rf::Normal;
  boot_test::ProgressWindow window;
  std::shared_ptr<ReceiverModel> receiver;
};

TEST_F(Mouse8kRf, LengthWindowFromTheSplitOn) {
  struct Case {
    std::size_t length;
    bool accepted;
  };
  // RF accepts any length from kSplit upward; below that, the error comes before any report, wait
  // or progress value.
  const Case cases[] = {{0, false}, {kSplit - 1, false}, {kSplit, true}, {kSplit + 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    SetUp();
    const auto fw = boot_test::firmware_of(c.length, static_cast<std::uint32_t>(c.length));
    const Outcome r = upgrade(fw, 0);
    if (!c.accepted) {
      EXPECT_EQ(r.error(), "现在为rf升级 bin文件不正确");
      EXPECT_TRUE(receiver->sent_reports().empty());
      EXPECT_TRUE(r.progress.empty());
      EXPECT_TRUE(r.waits.empty());
      continue;
    }
    ASSERT_TRUE(r.result.ok()) << r.error();
    EXPECT_EQ(receiver->image(), std::vector<std::uint8_t>(fw.begin() + kRfOffset, fw.end()));
    EXPECT_EQ(receiver->errors(), std::vector<std::string>{});
    // A successful run leaves the receiver's RF state back at Normal.
    EXPECT_EQ(receiver->rf_state(), ReceiverModel::Rf::Normal);
  }
}

TEST_F(Mouse8kRf, LinesWaitsAndProgress) {
  // 153,600 bytes: 88,064 data bytes in 1,376 packets.
  const auto fw = boot_test::firmware_of(kSplit);
  const Outcome r = upgrade(fw, 1);
  ASSERT_TRUE(r.result.ok()) << r.error();
  EXPECT_EQ(r.out, kRfEntryLine + transfer_lines("86.0", 1376, kLoaderStart, kLoaderEnd));
  std::vector<Wait> w{async(10), async(100), async(3000), async(10), async(100)};  // status, F8, first poll sees boot
  append(w, transfer_waits(1376, 1));
  append(w, {async(2000), async(10), async(100)});  // back to normal at the first poll
  EXPECT_EQ(r.waits, w);
  EXPECT_EQ(r.progress, fractions(1376));
  EXPECT_EQ(count("rf_boot"), 1u);
  // Three status queries: the first one, the poll that sees boot mode, and the poll that sees
  // normal mode again.
  EXPECT_EQ(count("status"), 3u);
}

TEST_F(Mouse8kRf, MouseAlreadyInBootMode) {
  // The receiver starts in boot mode; SetUp is called again so that make_receiver uses this state.
  initial = ReceiverModel::Rf::Boot;
  SetUp();
  const Outcome r = upgrade(boot_test::firmware_of(kSplit), 0);
  ASSERT_TRUE(r.result.ok()) << r.error();
  // A receiver already in boot mode gets no rf_boot command and no 3000 ms entry wait.
  EXPECT_EQ(count("rf_boot"), 0u);
  EXPECT_EQ(r.out.find("发进入boot命令"), std::string::npos);
  EXPECT_EQ(r.waits.front(), async(10));
  EXPECT_EQ(r.waits[1], async(10));  // straight on to the first start try
}

TEST_F(Mouse8kRf, BootModeAtTheThirdPoll) {
  receiver->set_faults({.boot_after_polls = 3});
  const Outcome r = upgrade(boot_test::firmware_of(kSplit), 0);
  ASSERT_TRUE(r.result.ok()) << r.error();
  // The status query and the entry wait, then three polls before boot mode is seen, then the first
  // start try; only this prefix of the waits is compared.
  std::vector<Wait> head{async(10), async(100), async(3000)};
  for (int i = 0; i < 3; ++i) append(head, {async(10), async(100)});
  head.push_back(async(10));  // the first start try
  EXPECT_EQ(std::vector<Wait>(r.waits.begin(), r.waits.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
}

TEST_F(Mouse8kRf, Failures) {
  struct Case {
    const char* name;
    ReceiverModel::Faults faults;
    std::string text;
    std::string last_frame;  // nothing after it
    float last_progress;
  };
  // In the end refused case the refusal comes after the last packet, posted as 1375 / 1376, so the
  // closing 1 is never posted. In the never back to normal case the run reaches 1 and then polls
  // until it gives up.
  const Case cases[] = {
      {"never boot mode (1, 0)", {.status_pair = std::make_pair<std::uint8_t, std::uint8_t>(1, 0)},
       "进入boot失败(Failed to enter boot)", "status", 0.0f},
      {"status unanswered", {.status_silent = true}, "进入boot失败(Failed to enter boot)", "status", 0.0f},
      {"start never answered", {.start_unanswered = std::nullopt}, "bac0res failed", "start", 0.0f},
      {"end refused", {.end_answer = ReceiverModel::EndAnswer::Refuse}, kPlug, "end", 1375.0f / 1376.0f},
      {"never back to normal", {.normal_after_polls = std::nullopt}, kPlug, "status", 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    receiver->set_faults(c.faults);
    const Outcome r = upgrade(boot_test::firmware_of(kSplit), 0);
    EXPECT_EQ(r.error(), c.text);
    const auto log = receiver->log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.last_frame);
    ASSERT_FALSE(r.progress.empty());
    EXPECT_EQ(r.progress.back(), c.last_progress);
    if (c.text == "进入boot失败(Failed to enter boot)") {
      EXPECT_EQ(count("status"), 11u);  // the first query and ten polls
      EXPECT_EQ(count("rf_boot"), 1u);
    }
    if (c.text == "bac0res failed") {  // none after the transfer failed
      EXPECT_EQ(count("status"), 2u);
    }
    // Two status queries up to boot mode, then ten polls that never see normal mode again.
    if (c.last_progress == 1.0f) {
      EXPECT_EQ(count("status"), 2u + 10u);
    }
  }
}

TEST_F(Mouse8kRf, BuiltInImage) {
  const std::vector<std::uint8_t> fw(firmware::builtin_image_data(),
                                     firmware::builtin_image_data() + firmware::builtin_image_size());
  const Outcome r = upgrade(fw, 0);
  ASSERT_TRUE(r.result.ok()) << r.error();
  // The built-in image must fall in the RF length window, and its bytes from 0x10000 on reach the
  // receiver unchanged.
  EXPECT_EQ(receiver->image(), std::vector<std::uint8_t>(fw.begin() + kRfOffset, fw.end()));
}

}  // namespace
