// The BK100 protocol against the BK100 virtual devices (normal interface and
// boot loader).

#include "harness.h"

#include "firmware/builtin_image.h"
#include "hid_emu/models/bk100.h"
#include "upgrade/method/bk100.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace protocols_test {
namespace {

using hid_emu::models::Bk100BootLoader;
using hid_emu::models::Bk100Device;
using Fault = Bk100BootLoader::Fault;

const std::string kEnterFailed = "进入boot失败(Failed to enter boot)";
const std::string kDataFailed = "发送升级数据失败";
const std::string kReplug =
    "升级失败, 请插拔设备重试(Upgrade failed, please plug and unplug the device and try again)";
const std::string kSizeWrong = "升级文件大小错误(Firmware file size is wrong)";
// The printed lines of a successful entry: the command line, the two wait lines and a single
// search attempt numbered 0, because the boot loader is listed during the enter-boot send.
const std::string kEntryLines =
    "发进入boot命令 0x7f , 0x55 , 0xaa , 0x55 , 0xaa, 0x00, 0x00, 0x82\n开始等待\n等待结束\n!!!!!!!!!!!! 0\n";
// The image starts this far into the file. A shorter file is refused with kSizeWrong, and only the
// bytes from here on reach the boot loader.
constexpr std::size_t kOffset = 0x8080;
// The per-packet pause handed to the upgrade; it appears as one precise wait after each data
// packet.
constexpr std::uint64_t kDelay = 4;

// The normal interface, which calls `on_boot` (on the HID call's thread) for
// every enter-boot command it takes.
class Bk100EnteringBoot : public Bk100Device {
 public:
  Bk100EnteringBoot(std::string path, std::function<void()> on_boot)
      : Bk100Device(std::move(path)), on_boot_(std::move(on_boot)) {}
  // The boot-command counter is compared before and after the base handling, so `on_boot` fires
  // only for a report the device counted as an enter-boot command, and only after the device has
  // finished with it.
  int on_send_feature(std::span<const std::uint8_t> report) override {
    const int before = boot_commands();
    const int result = Bk100Device::on_send_feature(report);
    if (boot_commands() > before && on_boot_) on_boot_();
    return result;
  }

 private:
  std::function<void()> on_boot_;
};

// The normal interface and its boot loader, which is plugged, opened and listed
// among the open interfaces as the device takes the enter-boot command (as the
// detection loop would open it when it comes up), so that the first search
// attempt finds it; with `boot_listed` false it never shows up.
struct Rig {
  Harness h;
  // Created up front but plugged only when `open_boot` runs, so in a Rig built with false it never
  // appears to the HID layer unless a test opens it itself.
  std::shared_ptr<Bk100BootLoader> boot = std::make_shared<Bk100BootLoader>("bk100-boot-0");
  std::shared_ptr<Bk100Device> device;
  device_manage::OpenDev dev;
  // The callback captures `this`, so a Rig has to stay where it was built; it cannot be copied
  // anyway, because Harness is not copyable.
  explicit Rig(bool boot_listed = true) {
    std::function<void()> on_boot;
    // From a thread of its own: the handler runs on a pool thread inside the send.
    if (boot_listed)
      on_boot = [this] { std::thread([this] { h.list(open_boot()); }).join(); };
    device = std::make_shared<Bk100EnteringBoot>("bk100-0", std::move(on_boot));
    dev = h.open(device, device_manage::kModeNormal);
  }
  // Plugs the boot loader and gives its entry (not listed).
  device_manage::OpenDev open_boot() { return h.open(boot, device_manage::kModeBoot); }
  Outcome run(Bytes fw) { return run_on(dev, std::move(fw)); }
  Outcome run_on(const device_manage::OpenDev& d, Bytes fw) {
    // The lambda captures `d` and `fw` by reference. That holds because `h.run` finishes the
    // coroutine before `run_on` returns.
    return h.run([&] { return upgrade::method::bk100::upgrade_device(d, fw, kDelay, h.target()); });
  }
};

// Ceiling division into 64-byte packets: 0 bytes gives 0, 1 and 64 give 1, 65 and 100 give 2, 129
// gives 3.
std::uint32_t count_of(std::size_t length) { return static_cast<std::uint32_t>((length + 63) / 64); }

// A 1000 ms wait after the enter-boot command, then one 2000 ms wait for the single search attempt
// that finds the boot loader.
std::vector<runtime::Wait> entry_waits() { return {async(1000), async(2000)}; }

// Waits from the boot start on: 5 s, the pause after each packet sent, then
// the length check's read delay and (when confirmed) the 20 ms before closing.
std::vector<runtime::Wait> transfer_waits(std::uint32_t packets, bool check, bool close) {
  std::vector<runtime::Wait> w{async(5000)};
  append(w, precise(kDelay), packets);
  if (check) w.push_back(async(20));
  if (close) w.push_back(async(20));
  return w;
}

std::vector<runtime::Wait> concat(std::vector<runtime::Wait> a, const std::vector<runtime::Wait>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The boot loader's command trace for a good run: the 01 and 02 frames, one entry per data packet,
// then 83 and 7F. An empty image has no data entries.
std::vector<std::string> success_trace(std::uint32_t count) {
  std::vector<std::string> t{"01", "02"};
  t.insert(t.end(), count, "data");
  t.push_back("83");
  t.push_back("7F");
  return t;
}

// The built-in firmware copied whole, offset included; its image part is 343,456 bytes, which is
// 335.40625 kb.
Bytes builtin() {
  const auto* data = firmware::builtin_image_data();
  return Bytes(data, data + firmware::builtin_image_size());
}

TEST(Bk100, BootLoaderReceivesTheImageFromTheOffsetFilledWithFF) {
  const struct {
    const char* name;
    Bytes fw;
    const char* kb;
  } cases[] = {
      {"empty image", firmware(kOffset, 0), "0.0"},     {"one byte", firmware(kOffset, 1), "0.0009765625"},
      {"one packet", firmware(kOffset, 64), "0.0625"},  {"100 bytes", firmware(kOffset, 100), "0.09765625"},
      {"128 bytes", firmware(kOffset, 128), "0.125"},   {"1000 bytes", firmware(kOffset, 1000), "0.9765625"},
      {"built-in image", builtin(), "335.40625"},
  };
  // Each case builds its own Rig, so virtual devices, device lists and recorded waits never carry
  // over between rows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.fw.size(), kOffset);
    Rig s;
    const Outcome r = s.run(c.fw);
    const Bytes image = image_of(c.fw, kOffset);
    const std::uint32_t count = count_of(image.size());
    ASSERT_TRUE(r.result.ok()) << r.error();
    // The streamed `front()` is evaluated only when the assertion fails, that is, when the list is
    // non-empty.
    EXPECT_TRUE(s.boot->violations().empty()) << s.boot->violations().front();
    EXPECT_TRUE(s.device->violations().empty());
    EXPECT_EQ(s.device->boot_commands(), 1);
    EXPECT_EQ(s.device->sent_reports().size(), 1u);
    EXPECT_EQ(s.boot->trace(), success_trace(count));
    EXPECT_EQ(s.boot->announced_count(), count);
    Bytes expected = image;
    // The last packet is filled up with 0xFF. For 100 bytes, count is 2, so 128 bytes are expected
    // and the last 28 are 0xFF.
    expected.resize(std::size_t{count} * 64, 0xFF);
    EXPECT_TRUE(s.boot->buffer() == expected);
    EXPECT_TRUE(s.boot->closed());
    EXPECT_EQ(r.progress, packet_progress(count, count, true));
    // The kb figure is the image length divided by 1024; the offset bytes are not counted.
    EXPECT_EQ(r.out, kEntryLines + "升级文件大小：" + c.kb + "kb\n");
    // The check and close waits both appear only because every row here succeeds.
    EXPECT_EQ(r.waits, concat(entry_waits(), transfer_waits(count, true, true)));
  }
}

TEST(Bk100, CountFramesOfTheBuiltInImage) {
  Rig s;
  const Outcome r = s.run(builtin());
  ASSERT_TRUE(r.result.ok()) << r.error();
  const auto reports = s.boot->sent_reports();
  // 343,456 image bytes make 5,367 packets, framed by 01 and 02 before them and by 83 and 7F after
  // them.
  ASSERT_EQ(reports.size(), 2u + 5367u + 2u);
  EXPECT_EQ(frame_of(reports[0]), wire({0x01, 0, 0, 0, 0, 0, 0, 0xFE}));
  // Bytes 1 and 2 carry the packet count in little-endian order: 5,367 is 0x14F7. Byte 7 is the
  // complement of the low byte of the sum of bytes 0 to 6: 0x02 + 0xF7 + 0x14 = 0x10D, and the
  // complement of 0x0D is 0xF2.
  EXPECT_EQ(frame_of(reports[1]), wire({0x02, 0xF7, 0x14, 0x00, 0x00, 0x00, 0x00, 0xF2}));
  EXPECT_EQ(frame_of(reports[reports.size() - 2]), wire({0x83, 0xF7, 0x14, 0x00, 0x00, 0x00, 0x00, 0x71}));
  EXPECT_EQ(frame_of(reports.back()), wire({0x7F, 0, 0, 0, 0, 0, 0, 0x80}));
  EXPECT_EQ(frame_of(s.device->sent_reports()[0]), wire({0x7F, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00, 0x82}));
}

TEST(Bk100, CountFramesOfThreePackets) {
  Rig s;
  const Outcome r = s.run(firmware(kOffset, 129));
  ASSERT_TRUE(r.result.ok()) << r.error();
  const auto reports = s.boot->sent_reports();
  ASSERT_EQ(reports.size(), 7u);
  // 129 bytes need 3 packets, so the reports are 01, 02, three data frames, 83 and 7F, with the
  // count 3 in both 02 and 83.
  EXPECT_EQ(frame_of(reports[1]), wire({0x02, 0x03, 0, 0, 0, 0, 0, 0xFA}));
  EXPECT_EQ(frame_of(reports[5]), wire({0x83, 0x03, 0, 0, 0, 0, 0, 0x79}));
}

TEST(Bk100, DeviceAlreadyInBootModeIsUsedDirectly) {
  Rig s(false);
  const Bytes fw = firmware(kOffset, 100);
  // Starting from a boot-mode entry skips the enter-boot command, its lines and the entry waits.
  // The normal interface therefore receives nothing.
  const Outcome r = s.run_on(s.open_boot(), fw);
  ASSERT_TRUE(r.result.ok()) << r.error();
  EXPECT_EQ(r.out, "升级文件大小：0.09765625kb\n");
  EXPECT_EQ(r.waits, transfer_waits(2, true, true));
  EXPECT_TRUE(s.device->sent_reports().empty());
  EXPECT_EQ(s.boot->trace(), success_trace(2));
}

TEST(Bk100, BootDeviceThatNeverShowsUp) {
  Rig s(false);
  const Outcome r = s.run(firmware(kOffset, 100));
  EXPECT_EQ(r.error(), kEnterFailed);
  std::string lines = "发进入boot命令 0x7f , 0x55 , 0xaa , 0x55 , 0xaa, 0x00, 0x00, 0x82\n开始等待\n等待结束\n";
  for (int n = 0; n < 10; ++n) lines += "!!!!!!!!!!!! " + std::to_string(n) + "\n";
  EXPECT_EQ(r.out, lines);
  std::vector<runtime::Wait> w{async(1000)};
  // One 2000 ms wait for each of the ten search attempts, numbered 0 to 9 in the output, before
  // the upgrade gives up.
  append(w, async(2000), 10);
  EXPECT_EQ(r.waits, w);
  EXPECT_EQ(r.progress, std::vector<float>{0.0f});
  EXPECT_EQ(s.device->boot_commands(), 1);
  EXPECT_TRUE(s.boot->sent_reports().empty());
}

TEST(Bk100, FileShorterThanTheOffsetFailsBeforeAnythingIsSent) {
  // Both the empty file and a file one byte short of the offset are refused before any frame, wait
  // or printed line.
  for (std::size_t size : {std::size_t{0}, kOffset - 1}) {
    Rig s;
    const Outcome r = s.run(Bytes(size, 0x11));
    EXPECT_EQ(r.error(), kSizeWrong);
    EXPECT_TRUE(s.device->sent_reports().empty());
    EXPECT_TRUE(s.boot->sent_reports().empty());
    EXPECT_EQ(r.progress, std::vector<float>{0.0f});
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.waits.empty());
  }
}

TEST(Bk100, FailureRows) {
  const std::string size_line = "升级文件大小：0.1953125kb\n";  // 200 bytes: 4 packets
  const std::string send_error = "Send Msg Error: send failed\n";
  // 200 image bytes are 4 packets. Each row names the fault the boot loader injects, with `n` as
  // the zero-based packet index for FailData.
  const struct {
    const char* name;
    Fault fault;
    std::uint32_t n;
    std::string error;
    std::vector<float> progress;
    std::string out;
    std::vector<runtime::Wait> waits;
    std::size_t reports;  // reports that reached the boot loader, the failed one included
  } cases[] = {
      {"boot start not sent", Fault::FailBootStart, 0, "发送 开始Boot操作 命令失败", {0.0f},
       size_line + send_error, {}, 1},
      {"download not sent", Fault::FailDownload, 0, "发送 下载数据 命令失败", {0.0f}, size_line + send_error,
       {async(5000)}, 2},
      // A failed packet still gets its pause, then the bar shows the end.
      {"first packet not sent", Fault::FailData, 0, kDataFailed, {0.0f, 1.0f}, size_line + send_error,
       transfer_waits(1, false, false), 3},
      {"third packet not sent", Fault::FailData, 2, kDataFailed, {0.0f, 0.0f, 0.25f, 1.0f}, size_line + send_error,
       transfer_waits(3, false, false), 5},
      {"length check unanswered", Fault::LengthSilent, 0, "读取 上位机发送长度验证1 命令失败",
       packet_progress(4, 4, false), size_line + "Read Msg Error: get failed\n", transfer_waits(4, true, false), 7},
      {"length check refused", Fault::LengthRefused, 0, kReplug, packet_progress(4, 4, false), size_line,
       transfer_waits(4, true, false), 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig s;
    // The fault is set before the run, so it applies to the first exchange of its kind.
    s.boot->set_fault(c.fault, c.n);
    const Outcome r = s.run(firmware(kOffset, 200));
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(r.progress, c.progress);
    EXPECT_EQ(r.out, kEntryLines + c.out);
    EXPECT_EQ(r.waits, concat(entry_waits(), c.waits));
    // Nothing goes out after the failure.
    EXPECT_EQ(s.boot->sent_reports().size(), c.reports);
    // The 7F frame that closes the boot loader is never reached in any failure row.
    EXPECT_FALSE(s.boot->closed());
    EXPECT_TRUE(s.boot->violations().empty()) << s.boot->violations().front();
  }
}

TEST(Bk100, EmptyImageDependsOnTheLengthCheckAlone) {
  for (bool refused : {false, true}) {
    Rig s;
    if (refused) s.boot->set_fault(Fault::LengthRefused);
    const Outcome r = s.run(firmware(kOffset, 0));
    EXPECT_EQ(r.result.ok(), !refused);
    // With an empty image the 02 and 83 frames carry a count of 0 and no data frame lies between
    // them. Whether the run succeeds then depends only on the length check's answer.
    EXPECT_EQ(frame_of(s.boot->sent_reports()[1]), wire({0x02, 0, 0, 0, 0, 0, 0, 0xFD}));
    EXPECT_EQ(frame_of(s.boot->sent_reports()[2]), wire({0x83, 0, 0, 0, 0, 0, 0, 0x7C}));
    EXPECT_EQ(r.progress, refused ? std::vector<float>{0.0f} : (std::vector<float>{0.0f, 1.0f}));
  }
}

}  // namespace
}  // namespace protocols_test
