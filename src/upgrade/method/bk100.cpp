/*
 * Runs the BK100 upgrade as one coroutine on the boot device. upgrade_device first checks that the
 * file holds bytes past kImageOffset, then enters the boot loader through the shared boot-device
 * entry. It pads the image to whole 64-byte packets and sends, in order, the boot-start frame, the
 * download frame, the packets, the length check and the closing frame. count_frame builds the two
 * frames that carry the packet count. Progress starts at 0, gets one report per packet and
 * finishes on success; of the error returns, only a failed packet send finishes it first.
 */
#include "upgrade/method/bk100.h"

#include "device_manage/hid_normal.h"
#include "upgrade/debug_format.h"
#include "upgrade/method/boot_entry.h"
#include "upgrade/method/ota.h"

#include <span>

namespace upgrade::method::bk100 {
namespace {

using device_manage::OpenDev;
using device_manage::hid_normal::Bytes;
using device_manage::hid_normal::ChecksumMode;
namespace hid_normal = device_manage::hid_normal;

// BK100 prints the wait and attempt lines around the entry but skips the BA FF handshake.
constexpr BootEntryOptions kEntryOptions{.wait_lines = true, .attempt_lines = true, .ba_ff_probe = false};

constexpr std::size_t kPacketSize = 64;
// The packet count comes from ota::packet_count, so this size must equal the OTA packet size for
// the padded buffer to hold exactly count packets.
static_assert(kPacketSize == ota::kPacketSize);
constexpr std::uint8_t kFill = 0xFF;
constexpr std::uint8_t kBootStartCode = 0x01;
constexpr std::uint8_t kDownloadCode = 0x02;
constexpr std::uint8_t kLengthCheckCode = 0x83;
constexpr std::uint8_t kClosingCode = 0x7F;
constexpr std::uint64_t kAfterBootStartMs = 5000;
constexpr std::uint64_t kLengthCheckReadDelayMs = 20;
constexpr std::uint64_t kBeforeClosingMs = 20;
// Byte 1 of the length-check answer must be 0x01; an answer of one byte or less fails at the size
// check before it is read.
constexpr std::size_t kLengthCheckResultIndex = 1;
constexpr std::uint8_t kLengthConfirmed = 0x01;

constexpr const char* kBootStartFailedText = "发送 开始Boot操作 命令失败";
constexpr const char* kDownloadFailedText = "发送 下载数据 命令失败";
constexpr const char* kLengthCheckNoAnswerText = "读取 上位机发送长度验证1 命令失败";

// A code followed by the packet count as u32, little-endian.
Bytes count_frame(std::uint8_t code, std::uint32_t count) {
  Bytes f = {code};
  for (int shift = 0; shift < 32; shift += 8) f.push_back(static_cast<std::uint8_t>((count >> shift) & 0xFF));
  return f;
}

}  // namespace

runtime::Task<std::optional<OpenDev>> enter_boot(OpenDev dev) {
  return boot_device_entry(std::move(dev), kEntryOptions);
}

runtime::Task<UpgradeResult> upgrade_device(OpenDev dev, FirmwareBytes firmware, std::uint64_t packet_delay_ms,
                                            Progress progress) {
  progress.report(0.0f);
  // A file without an image must not leave the device waiting in its boot loader.
  if (firmware.size() < kImageOffset) co_return file_size_error();

  auto boot = co_await enter_boot(std::move(dev));
  if (!boot) co_return enter_boot_error();

  // The image drops the first 0x8080 bytes of the file; the size check above keeps this length
  // from going below zero, and a file of exactly 0x8080 bytes gives an empty image.
  const std::span<const std::uint8_t> image(firmware.data() + kImageOffset, firmware.size() - kImageOffset);
  const auto length = static_cast<std::uint32_t>(image.size());
  const std::uint32_t count = ota::packet_count(length);
  debug_format::print("升级文件大小：" + debug_format::size_kb(length) + "kb\n");

  Bytes buffer(image.begin(), image.end());
  // The tail of the last packet is filled with 0xFF: e.g. 100 image bytes in 2 packets leave bytes
  // 100 to 127 as 0xFF.
  buffer.resize(std::size_t{count} * kPacketSize, kFill);

  const Bytes boot_start(1, kBootStartCode);
  const bool boot_start_sent = co_await hid_normal::send_msg(*boot, boot_start, ChecksumMode::Byte7);
  if (!boot_start_sent) co_return UpgradeError(kBootStartFailedText);
  co_await runtime::sleep_ms(kAfterBootStartMs);
  const Bytes download = count_frame(kDownloadCode, count);
  const bool download_sent = co_await hid_normal::send_msg(*boot, download, ChecksumMode::Byte7);
  if (!download_sent) co_return UpgradeError(kDownloadFailedText);

  const std::span<const std::uint8_t> packets(buffer);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto packet = packets.subspan(std::size_t{i} * kPacketSize, kPacketSize);
    // Data packets go without a checksum, unlike the command frames, which use Byte7.
    const bool sent = co_await hid_normal::send_msg(*boot, packet, ChecksumMode::NoChecksum);
    // The delay follows every packet, a failed one included, before the send result is checked.
    runtime::precise_sleep(packet_delay_ms);
    if (!sent) {
      progress.finish();
      co_return send_data_error();
    }
    progress.report(Progress::fraction(i, count));
  }

  const Bytes length_check = count_frame(kLengthCheckCode, count);
  const hid_normal::Reply answer =
      co_await hid_normal::send_and_read_delay(*boot, length_check, ChecksumMode::Byte7, kLengthCheckReadDelayMs);
  if (!answer) co_return UpgradeError(kLengthCheckNoAnswerText);
  if (answer->size() <= kLengthCheckResultIndex || (*answer)[kLengthCheckResultIndex] != kLengthConfirmed)
    co_return upgrade_failed_error();

  co_await runtime::sleep_ms(kBeforeClosingMs);
  // The boot loader closes on its own when this is lost.
  const Bytes closing(1, kClosingCode);
  const bool closing_sent = co_await hid_normal::send_msg(*boot, closing, ChecksumMode::Byte7);
  (void)closing_sent;
  progress.finish();
  co_return UpgradeResult::success();
}

}  // namespace upgrade::method::bk100
