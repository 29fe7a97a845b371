/*
 * Upgrades YC3016A devices with a block protocol of short confirmed frames: an open frame, then
 * for each block a header frame, fixed-size packets and a check frame, then a close frame. Every
 * confirmed frame goes through confirm_step, which retries until the answer's first byte is
 * kConfirmed. A header, check or open frame that never confirms sends the abort frame before
 * failing. upgrade_device checks the image size and enters the boot device. It then hands the data
 * after kHeaderSkip to transfer, which drives send_block once per block and reports progress
 * between blocks.
 */
#include "upgrade/method/yc3016a.h"

#include "device_manage/hid_normal.h"
#include "upgrade/debug_format.h"
#include "upgrade/method/boot_entry.h"

#include <algorithm>
#include <string>

namespace upgrade::method::yc3016a {
namespace {

using device_manage::OpenDev;
using device_manage::hid_normal::ChecksumMode;

constexpr const char* kOpenFailed = "发送 进入 boot 命令失败";
constexpr const char* kHeaderFailed = "0x02 数据失效";
constexpr const char* kCheckFailed = "0x03 数据失效";
constexpr const char* kCloseFailed = "0x05 数据失效";
constexpr const char* kTooLarge = "升级文件过大(Firmware file is too large)";

// Wait and attempt lines, but no BA FF handshake.
constexpr BootEntryOptions kEntryOptions{.wait_lines = true, .attempt_lines = true, .ba_ff_probe = false};

void print(const std::string& line) { debug_format::print(line); }

// Sends one frame until the boot loader confirms it: `tries` exchanges, each
// followed by a sleep of `pause_ms`, the confirmed one included.
runtime::Task<bool> confirm_step(const OpenDev& device, const Frame& frame, int tries,
                                 std::uint64_t pause_ms) {
  bool confirmed = false;
  // The loop ends on the first confirmed answer; a missing answer counts as a failed try.
  for (int t = 0; t < tries && !confirmed; ++t) {
    const auto answer = co_await device_manage::hid_normal::send_and_read(device, frame, ChecksumMode::NoChecksum);
    confirmed = answer && (*answer)[0] == kConfirmed;
    co_await runtime::sleep_ms(pause_ms);
  }
  co_return confirmed;
}

// The code byte, then the four guard bytes: a five-byte frame.
Frame with_guard(std::uint8_t code, const std::array<std::uint8_t, 4>& guard) {
  Frame f(1 + guard.size());
  f[0] = code;
  std::copy(guard.begin(), guard.end(), f.begin() + 1);
  return f;
}

std::uint32_t byte_sum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return sum;
}

}  // namespace

Frame open_frame() { return {kFrameOpen}; }

// Only the low 8 bits of the block index go out, so block 257 is announced as 1.
Frame header_frame(std::size_t block) { return {kFrameHeader, static_cast<std::uint8_t>(block & 0xFF)}; }

Frame check_frame(std::uint32_t block_sum) {
  // Little-endian, lowest byte first, after the code byte.
  return {kFrameCheck, static_cast<std::uint8_t>(block_sum), static_cast<std::uint8_t>(block_sum >> 8),
          static_cast<std::uint8_t>(block_sum >> 16), static_cast<std::uint8_t>(block_sum >> 24)};
}

Frame close_frame() { return with_guard(kFrameClose, kEntryGuard); }

Frame abort_frame() { return with_guard(kFrameAbort, kAbortGuard); }

// Rounds up: a length one byte over kBlockSize gives 2 blocks.
std::size_t block_count(std::size_t length) { return (length + kBlockSize - 1) / kBlockSize; }

std::vector<std::uint8_t> cut_block(std::span<const std::uint8_t> data, std::size_t block) {
  // Starting filled with kFillByte pads the last, partial block; a block index past the data's end
  // comes back as all fill.
  std::vector<std::uint8_t> out(kBlockSize, kFillByte);
  const std::size_t start = block * kBlockSize;
  if (start < data.size()) {
    const std::size_t n = std::min(kBlockSize, data.size() - start);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(start), n, out.begin());
  }
  return out;
}

runtime::Task<std::optional<OpenDev>> enter_boot(OpenDev device) {
  auto boot = co_await boot_device_entry(std::move(device), kEntryOptions);
  co_return boot;
}

runtime::Task<bool> send_abort(OpenDev device) {
  const Frame frame = abort_frame();
  const bool confirmed = co_await confirm_step(device, frame, kAbortTries, kAbortPauseMs);
  // On failure the frame is logged as its hex bytes joined by commas; callers go on to their own
  // error whatever this returns.
  if (!confirmed) {
    std::string line = "发送[";
    for (std::size_t i = 0; i < frame.size(); ++i) line += (i ? ", " : "") + debug_format::hex_byte(frame[i]);
    print(line + "] 命令失败\n");
  }
  co_return confirmed;
}

namespace {

// Block s: header, 64 packets, check. A header or check the boot loader does not
// confirm aborts the transfer.
runtime::Task<UpgradeResult> send_block(const OpenDev& dev, std::span<const std::uint8_t> data, std::size_t s,
                                        std::uint64_t packet_delay_ms) {
  const std::vector<std::uint8_t> block = cut_block(data, s);

  const Frame header = header_frame(s);
  const bool header_ok = co_await confirm_step(dev, header, kStepTries, kStepPauseMs);
  // The block's packets are never sent when its header is not confirmed.
  if (!header_ok) {
    print(std::string(kHeaderFailed) + "\n");
    co_await send_abort(dev);
    co_return UpgradeError(kHeaderFailed);
  }

  std::uint32_t block_sum = 0;
  for (std::size_t i = 0; i < kPacketsPerBlock; ++i) {
    const std::span<const std::uint8_t> packet(block.data() + i * kPacketSize, kPacketSize);
    runtime::precise_sleep(packet_delay_ms);
    const bool sent = co_await device_manage::hid_normal::send_msg(dev, packet, ChecksumMode::NoChecksum);
    // A packet that fails to send returns at once, with no abort frame.
    if (!sent) co_return send_data_error();
    block_sum = byte_sum(packet);
  }

  const Frame check = check_frame(block_sum);
  const bool check_ok = co_await confirm_step(dev, check, kStepTries, kStepPauseMs);
  if (!check_ok) {
    print(std::string(kCheckFailed) + "\n");
    co_await send_abort(dev);
    co_return UpgradeError(kCheckFailed);
  }
  co_return UpgradeResult::success();
}

// Everything after the boot entry: size line, frame 01, the blocks, frame 04.
runtime::Task<UpgradeResult> transfer(const OpenDev& dev, std::span<const std::uint8_t> data,
                                      std::uint64_t packet_delay_ms, const Progress& progress) {
  print("升级文件大小：" + debug_format::size_kb(data.size()) + "kb\n");

  const Frame open = open_frame();
  // An unconfirmed open sends the abort frame but prints no line of its own.
  const bool opened = co_await confirm_step(dev, open, kStepTries, kStepPauseMs);
  if (!opened) {
    co_await send_abort(dev);
    co_return UpgradeError(kOpenFailed);
  }

  const std::size_t blocks = block_count(data.size());
  for (std::size_t s = 0; s < blocks; ++s) {
    // Reported before each block, so the last block's fraction stays below one; 1.0 comes only
    // after the close is confirmed.
    progress.report(Progress::fraction(s, blocks));
    UpgradeResult sent = co_await send_block(dev, data, s, packet_delay_ms);
    // The first failing block's error is returned as it is; later blocks and the close frame are
    // not sent.
    if (!sent) co_return sent;
  }

  const Frame close = close_frame();
  const bool closed = co_await confirm_step(dev, close, kStepTries, kStepPauseMs);
  // An unconfirmed close fails without sending the abort frame.
  if (!closed) co_return UpgradeError(kCloseFailed);
  progress.report(1.0f);
  co_return UpgradeResult::success();
}

}  // namespace

runtime::Task<UpgradeResult> upgrade_device(OpenDev device, FirmwareBytes firmware, std::uint64_t packet_delay_ms,
                                            Progress progress) {
  // The image is checked before anything is reported or sent, so a device is
  // never left in its boot loader with nothing (or too much) to write.
  if (firmware.size() < kHeaderSkip) co_return file_size_error();
  const std::span<const std::uint8_t> data(firmware.data() + kHeaderSkip, firmware.size() - kHeaderSkip);
  // The limit is checked on the block count, not on bytes, so any length that fits in kMaxBlocks
  // blocks is accepted.
  if (block_count(data.size()) > kMaxBlocks) co_return UpgradeError(kTooLarge);
  progress.report(0.0f);

  auto boot = co_await enter_boot(std::move(device));
  if (!boot) co_return enter_boot_error();
  UpgradeResult result = co_await transfer(*boot, data, packet_delay_ms, progress);
  co_return result;
}

}  // namespace upgrade::method::yc3016a
