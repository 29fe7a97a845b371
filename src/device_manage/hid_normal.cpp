/*
 * Turns command bytes into fixed-size frames and moves them through HID feature reports. A frame
 * is zero-filled and may carry an inverted checksum. It is sent behind report id 0, and the read
 * reply has its first byte dropped. Each HID call runs under the handle's mutex, one call per
 * lock. Failures are printed to stdout and returned as false or nullopt. send_and_read chains
 * sending, a pause and reading, and it skips the read when the send fails.
 */
#include "device_manage/hid_normal.h"

#include <cstdio>
#include <string>

namespace device_manage::hid_normal {
namespace {

constexpr std::size_t kChecksumSpan = 7;  // bytes 0..6 are summed
constexpr std::size_t kByte7Index = 7;
constexpr std::size_t kByte8Index = 8;
constexpr std::uint8_t kReportId = 0;
constexpr const char* kSendError = "Send Msg Error: ";
constexpr const char* kReadError = "Read Msg Error: ";
constexpr const char* kNotOpen = "device is not open";

void print_line(const char* prefix, const std::string& error) {
  std::printf("%s%s\n", prefix, error.c_str());
  std::fflush(stdout);
}

// Writes the frame for a command into `frame`, which holds zeros.
void fill_frame(std::span<std::uint8_t, kFrameSize> frame, std::span<const std::uint8_t> command,
                ChecksumMode mode) {
  // Commands longer than a frame are cut to kFrameSize bytes.
  const std::size_t n = command.size() < kFrameSize ? command.size() : kFrameSize;
  for (std::size_t i = 0; i < n; ++i) frame[i] = command[i];
  if (mode == ChecksumMode::Byte7 || mode == ChecksumMode::Byte8) {
    std::uint8_t sum = 0;
    // The sum covers only bytes 0..6, even in Byte8 mode, and it is taken after the command is
    // copied in.
    for (std::size_t i = 0; i < kChecksumSpan; ++i) sum = static_cast<std::uint8_t>(sum + frame[i]);
    // The checksum overwrites any command byte at that index. A command {0x80} sums to 0x80, so
    // 0x7F goes into byte 7. With Byte7 mode, a command byte at index 8 is left alone.
    frame[mode == ChecksumMode::Byte7 ? kByte7Index : kByte8Index] = static_cast<std::uint8_t>(~sum);
  }
}

}  // namespace

Bytes build_frame(std::span<const std::uint8_t> command, ChecksumMode mode) {
  Bytes frame(kFrameSize, 0);
  fill_frame(std::span<std::uint8_t, kFrameSize>(frame.data(), kFrameSize), command, mode);
  return frame;
}

Report build_report(std::span<const std::uint8_t> command, ChecksumMode mode) {
  Report report{};
  // Byte 0 holds the report id, and the frame follows in bytes 1..kFrameSize.
  report[0] = kReportId;
  fill_frame(std::span<std::uint8_t, kFrameSize>(report.data() + 1, kFrameSize), command, mode);
  return report;
}

runtime::Task<bool> send_msg(const OpenDev& dev, std::span<const std::uint8_t> command, ChecksumMode mode) {
  const Report report = build_report(command, mode);
  const bool sent = co_await send_report(dev, report);
  co_return sent;
}

runtime::Task<bool> send_report(const OpenDev& dev, const Report& report) {
  // The local shared_ptr keeps the cell, and with it the mutex, alive across the suspension at the
  // lock.
  const DevHandle handle = dev.handle;
  if (!handle || !handle->raw()) {
    print_line(kSendError, kNotOpen);
    co_return false;
  }
  int written;
  std::string error;
  {
    auto guard = co_await handle->mutex().lock();
    written = hid_send_feature_report(handle->raw(), report.data(), report.size());
    // The error text is read while the lock is still held, as hid_error_text requires.
    if (written < 0) error = hid_error_text(handle->raw());
  }
  if (written < 0) {
    print_line(kSendError, error);
    co_return false;
  }
  // A short write counts as a failure just like an error.
  if (static_cast<std::size_t>(written) != report.size()) {
    print_line(kSendError, "wrote " + std::to_string(written) + " of " +
                                       std::to_string(report.size()) + " bytes");
    co_return false;
  }
  co_return true;
}

runtime::Task<Reply> read_msg(const OpenDev& dev) {
  Bytes buf(kReadSize, 0);
  const DevHandle handle = dev.handle;
  if (!handle || !handle->raw()) {
    print_line(kReadError, kNotOpen);
    co_return std::nullopt;
  }
  int got;
  std::string error;
  {
    auto guard = co_await handle->mutex().lock();
    got = hid_get_feature_report(handle->raw(), buf.data(), buf.size());
    if (got < 0) error = hid_error_text(handle->raw());
  }
  if (got < 0) {
    print_line(kReadError, error);
    co_return std::nullopt;
  }
  // The first byte, the report id slot, is dropped, so the reply holds kReadSize - 1 bytes. Bytes
  // past a short read stay zero.
  co_return Bytes(buf.begin() + 1, buf.end());
}

runtime::Task<Reply> send_and_read_delay(const OpenDev& dev, std::span<const std::uint8_t> command,
                                         ChecksumMode mode, std::uint64_t delay_ms) {
  const bool sent = co_await send_msg(dev, command, mode);
  if (!sent) co_return std::nullopt;
  // The pause between sending and reading gives the device time to prepare its answer.
  co_await runtime::sleep_ms(delay_ms);
  Reply reply = co_await read_msg(dev);
  co_return reply;
}

runtime::Task<Reply> send_and_read(const OpenDev& dev, std::span<const std::uint8_t> command,
                                   ChecksumMode mode) {
  Reply reply = co_await send_and_read_delay(dev, command, mode, kDefaultReplyWaitMs);
  co_return reply;
}

}  // namespace device_manage::hid_normal
