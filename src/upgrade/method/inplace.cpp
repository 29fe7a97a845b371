/*
 * Drives the in-place boot protocol for one Member. enter_boot sends the enter-boot command, waits
 * boot_wait_ms, then probes until the device echoes the probe code and reports the boot-loader
 * state. upgrade_device checks the file size and calls enter_boot. It then sends the start frame
 * with the packet count, the image in 64-byte packets without checksum, and an end frame carrying
 * the 32-bit byte sum. The frame builders add the 0x01 marker at byte 8 and the 64-byte padding
 * only for FrameShape::Long. Every frame except the data packets goes out with the byte-7 checksum
 * mode.
 */
#include "upgrade/method/inplace.h"

#include "device_manage/hid_normal.h"
#include "upgrade/debug_format.h"
#include "upgrade/method/boot_entry.h"
#include "upgrade/method/ota.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace upgrade::method::inplace {
namespace {

using device_manage::OpenDev;
using device_manage::hid_normal::Bytes;
using device_manage::hid_normal::ChecksumMode;
namespace hid_normal = device_manage::hid_normal;

constexpr std::uint8_t kLongMarker = 0x01;      // byte 8 of every long frame
constexpr std::size_t kLongMarkerIndex = 8;
constexpr std::size_t kLongFrameSize = 64;
constexpr std::uint8_t kBootLoaderState = 0x01;  // probe answer byte 1
constexpr std::size_t kProbeStateIndex = 1;
constexpr std::uint8_t kAccepted = 0x55;          // end answer byte 1
constexpr std::size_t kEndAnswerIndex = 1;
constexpr int kProbeTries = 5;
constexpr std::uint64_t kProbeReadDelayMs = 100;
static_assert(kPacketSize == ota::kPacketSize);
constexpr std::uint64_t kStartPauseMs = 100;
constexpr int kRepeatedEndAttempts = 5;
constexpr std::uint64_t kRepeatedEndSleepMs = 500;
constexpr std::uint64_t kRepeatedEndReadDelayMs = 100;
constexpr std::uint64_t kOnceEndSleepMs = 10;
constexpr std::uint64_t kOnceEndReadDelayMs = 1000;

constexpr const char* kEnterBootSendFailed = "发送 进入 boot 命令失败\n";

using debug_format::print;

// Eight bytes, with byte 7 left 0 for the checksum; the long shape appends the marker as a ninth
// byte, so it lands at index 8.
Bytes enter_boot_command(const Member& m) {
  // code, the entry guard 55 AA 55 AA, 00 00, and byte 7 for the checksum
  Bytes cmd = {m.command, kEntryGuard[0], kEntryGuard[1], kEntryGuard[2], kEntryGuard[3], 0x00, 0x00, 0x00};
  if (m.shape == FrameShape::Long) cmd.push_back(kLongMarker);
  return cmd;
}

Bytes probe_command(const Member& m) {
  if (m.shape == FrameShape::Short) return {m.probe};
  Bytes cmd(kLongMarkerIndex + 1, 0x00);
  cmd[0] = m.probe;
  cmd[kLongMarkerIndex] = kLongMarker;
  return cmd;
}

// The count goes little-endian into bytes 1 and 2: 1000 packets (0x03E8) give E8 03. Bits above 16
// are dropped, which is why upgrade_device caps the image at kMaxImageSize.
Bytes start_frame(const Member& m, std::uint32_t count) {
  const auto c0 = static_cast<std::uint8_t>(count & 0xFF);
  const auto c1 = static_cast<std::uint8_t>((count >> 8) & 0xFF);
  if (m.shape == FrameShape::Short) return {m.start_code, c0, c1};
  Bytes f(kLongFrameSize, 0x00);
  f[0] = m.start_code;
  f[1] = c0;
  f[2] = c1;
  f[kLongMarkerIndex] = kLongMarker;
  return f;
}

// The sum follows the code low byte first: 0x12345678 gives 78 56 34 12. The long shape then pads
// to 64 bytes and sets the marker.
Bytes end_frame(const Member& m, std::uint32_t sum) {
  Bytes f = {m.end_code};
  for (int shift = 0; shift < 32; shift += 8) f.push_back(static_cast<std::uint8_t>((sum >> shift) & 0xFF));
  if (m.shape == FrameShape::Long) {
    f.resize(kLongFrameSize, 0x00);
    f[kLongMarkerIndex] = kLongMarker;
  }
  return f;
}

// code holds at most two hex digits and the terminator; 0x40 prints as 40.
std::string enter_boot_line(const Member& m) {
  char code[4];
  std::snprintf(code, sizeof code, "%X", static_cast<unsigned>(m.command));
  return std::string("发进入boot命令 0x") + code +
         (m.shape == FrameShape::Long ? ", 0x55 , 0xaa , 0x55 , 0xaa, 0, 0, cs, 1\n" : ", 0x55 , 0xaa , 0x55 , 0xaa\n");
}

// An answer counts only if it exists and has 0x55 at byte 1; no answer at all is a rejection.
bool accepted(const hid_normal::Reply& answer) {
  return answer && answer->size() > kEndAnswerIndex && (*answer)[kEndAnswerIndex] == kAccepted;
}

}  // namespace

runtime::Task<std::optional<OpenDev>> enter_boot(Member member, OpenDev dev) {
  print(enter_boot_line(member));
  const Bytes command = enter_boot_command(member);
  const bool sent = co_await hid_normal::send_msg(dev, command, ChecksumMode::Byte7);
  if (!sent) {
    print(kEnterBootSendFailed);
    co_return std::nullopt;
  }
  print("开始等待\n");
  co_await runtime::sleep_ms(member.boot_wait_ms);
  print("等待结束\n");

  const Bytes probe = probe_command(member);
  hid_normal::Reply answer;
  // tries grows only on a miss, and a reply whose byte 0 is not the probe code counts as a miss.
  // After five misses, answer stays empty. For kOled each miss also sleeps 5000 ms.
  for (int tries = 0; tries < kProbeTries;) {
    auto reply = co_await hid_normal::send_and_read_delay(dev, probe, ChecksumMode::Byte7, kProbeReadDelayMs);
    if (reply && !reply->empty() && (*reply)[0] == member.probe) {
      answer = std::move(reply);
      break;
    }
    ++tries;
    co_await runtime::sleep_ms(member.probe_retry_ms);
  }
  // An echo found in time still fails unless byte 1 reports the boot-loader state 0x01.
  if (!answer || answer->size() <= kProbeStateIndex || (*answer)[kProbeStateIndex] != kBootLoaderState)
    co_return std::nullopt;
  co_return dev;
}

runtime::Task<UpgradeResult> upgrade_device(Member member, OpenDev dev, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress) {
  progress.report(0.0f);
  // A file without an image, or with more packets than the start frame can
  // announce, must not leave the device waiting in its boot loader.
  if (firmware.size() < member.image_offset) co_return file_size_error();
  // The subtraction cannot wrap, because the check above returns first on short files.
  if (firmware.size() - member.image_offset > kMaxImageSize) co_return file_size_error();

  auto boot = co_await enter_boot(member, std::move(dev));
  if (!boot) co_return enter_boot_error();

  const std::span<const std::uint8_t> image(firmware.data() + member.image_offset,
                                            firmware.size() - member.image_offset);
  const auto length = static_cast<std::uint32_t>(image.size());
  print("数据大小" + std::to_string(length) + "kb\n");
  const std::uint32_t count = ota::packet_count(length);
  print("发送数据包总数" + std::to_string(count) + "\n");

  // Among the header's members, only kMled sets pause_around_start.
  if (member.pause_around_start) co_await runtime::sleep_ms(kStartPauseMs);
  // Without the start frame the boot loader does not expect the packets: none
  // is sent after it was lost.
  const Bytes start = start_frame(member, count);
  const bool start_sent = co_await hid_normal::send_msg(*boot, start, ChecksumMode::Byte7);
  if (!start_sent) co_return upgrade_failed_error();
  if (member.pause_around_start) co_await runtime::sleep_ms(kStartPauseMs);

  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The pause comes before each packet, the first one included.
    runtime::precise_sleep(packet_delay_ms);
    const std::size_t from = std::min<std::size_t>(std::size_t{i} * kPacketSize, image.size());
    const std::size_t to = std::min<std::size_t>(from + kPacketSize, image.size());
    const auto packet = image.subspan(from, to - from);
    const bool sent = co_await hid_normal::send_msg(*boot, packet, ChecksumMode::NoChecksum);
    // The sum wraps modulo 2^32 over every image byte; bytes FF and 01 add 0x100.
    for (const std::uint8_t b : packet) sum += b;
    if (!sent) co_return send_data_error();
    progress.report(Progress::fraction(i, count));
  }

  const Bytes end = end_frame(member, sum);
  if (member.end_exchange == EndExchange::Repeated) {
    bool ok = false;
    for (int attempt = 0; attempt < kRepeatedEndAttempts && !ok; ++attempt) {
      co_await runtime::sleep_ms(kRepeatedEndSleepMs);
      const hid_normal::Reply answer =
          co_await hid_normal::send_and_read_delay(*boot, end, ChecksumMode::Byte7, kRepeatedEndReadDelayMs);
      ok = accepted(answer);
    }
    // In this branch progress finishes whether or not an attempt was accepted; the Once branch
    // finishes only on acceptance.
    progress.finish();
    if (!ok) co_return upgrade_failed_error();
    co_return UpgradeResult::success();
  }

  co_await runtime::sleep_ms(kOnceEndSleepMs);
  const hid_normal::Reply answer =
      co_await hid_normal::send_and_read_delay(*boot, end, ChecksumMode::Byte7, kOnceEndReadDelayMs);
  if (!accepted(answer)) co_return upgrade_failed_error();
  progress.finish();
  co_return UpgradeResult::success();
}

}  // namespace upgrade::method::inplace
