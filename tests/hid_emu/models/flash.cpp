/*
 * Emulates a flash part. The first well-formed report is taken as the start frame, and every later
 * one as a data packet whose chunk is appended to image_. Each mismatch is added to violations_
 * without stopping the transfer. The start frame sets answer_ or mute_, which on_get_feature
 * returns; all state is kept under mutex_.
 */
#include "hid_emu/models/flash.h"

#include <algorithm>
#include <cstdio>

namespace hid_emu::models {
namespace {

constexpr std::size_t kReportSize = 67;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kChunk = 56;
constexpr std::uint8_t kStart = 0xB2;
constexpr std::uint8_t kPacket = 0x32;

// A header B2 03 00 00 00 00 00 sums to 0xB5, so byte 7 must be 0x4A.
std::uint8_t header_checksum(std::span<const std::uint8_t> frame) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 7; ++i) sum = static_cast<std::uint8_t>(sum + frame[i]);
  return static_cast<std::uint8_t>(~sum);
}

bool zeros(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

FlashDevice::FlashDevice(std::string path)
    : VirtualDevice(DeviceInfo{std::move(path), 0x3151, 0x4026, 0xFF00, 0x01, 1, L"flash part"}),
      start_answer_{kStart, 0x01} {}

void FlashDevice::set_fault(Fault fault, std::uint32_t n) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  fault_n_ = n;
}
void FlashDevice::set_start_answer(std::vector<std::uint8_t> answer) {
  std::lock_guard lock(mutex_);
  start_answer_ = std::move(answer);
}

std::vector<std::uint8_t> FlashDevice::image() const {
  std::lock_guard lock(mutex_);
  return image_;
}
std::vector<std::string> FlashDevice::violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}
std::vector<std::string> FlashDevice::trace() const {
  std::lock_guard lock(mutex_);
  return trace_;
}
std::optional<std::uint32_t> FlashDevice::announced_count() const {
  std::lock_guard lock(mutex_);
  return count_;
}
std::uint32_t FlashDevice::packets() const {
  std::lock_guard lock(mutex_);
  return packets_;
}

void FlashDevice::violation(std::string what) { violations_.push_back(std::move(what)); }

int FlashDevice::on_send_feature(std::span<const std::uint8_t> report) {
  std::lock_guard lock(mutex_);
  const int all = static_cast<int>(report.size());
  if (report.size() != kReportSize || report[0] != 0) {
    violation("report of " + std::to_string(report.size()) + " bytes");
    return all;
  }
  const auto frame = report.subspan(1);
  mute_ = false;

  // started_ is set before the fault and the checks, so a start frame that failed or was wrong is
  // never taken again: the next report is read as packet 0.
  if (!started_) {
    started_ = true;
    if (fault_ == Fault::FailStart) return -1;
    if (frame[0] != kStart || !zeros(frame.subspan(3, 4)) || frame[7] != header_checksum(frame) ||
        !zeros(frame.subspan(kHeaderSize))) {
      violation("start frame wrong");
      return all;
    }
    count_ = static_cast<std::uint32_t>(frame[1] | (frame[2] << 8));
    trace_.push_back("start");
    if (fault_ == Fault::StartSilent)
      mute_ = true;
    else
      answer_ = start_answer_;
    return all;
  }

  // packets_ does not advance on the failed send, so resending packet n fails again.
  if (fault_ == Fault::FailData && packets_ == fault_n_) return -1;
  const std::size_t n = frame[3];
  const std::uint32_t index = static_cast<std::uint32_t>(frame[1] | (frame[2] << 8));
  if (frame[0] != kPacket) violation("packet code " + std::to_string(frame[0]));
  if (index != (packets_ & 0xFFFFu)) violation("packet index " + std::to_string(index) + " for packet " +
                                               std::to_string(packets_));
  if (!zeros(frame.subspan(4, 3))) violation("packet header bytes 4..6 not zero");
  if (frame[7] != header_checksum(frame)) violation("packet checksum wrong");
  // A length of 0 or over 56 is recorded as a violation, but the frame is still taken with its
  // chunk clipped to 56 bytes. A length-0 packet adds no bytes but still counts.
  if (n == 0 || n > kChunk) violation("packet length " + std::to_string(n));
  if (short_seen_) violation("packet after a short packet");
  // Only the last packet may be short: 120 bytes go as 56, 56 and 8, and any packet after the 8 is
  // a violation.
  if (n < kChunk) short_seen_ = true;
  const std::size_t len = std::min(n, kChunk);
  if (!zeros(frame.subspan(kHeaderSize + len))) violation("bytes after the chunk not zero");
  image_.insert(image_.end(), frame.begin() + kHeaderSize, frame.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + len));
  ++packets_;
  trace_.push_back("data");
  return all;
}

// Before a start frame, answer_ is empty and the read returns zeros. Data packets clear mute_ but
// keep answer_, so a read after a packet returns the start answer.
int FlashDevice::on_get_feature(std::span<std::uint8_t> buf) {
  std::lock_guard lock(mutex_);
  if (mute_) return -1;
  for (std::size_t i = 1; i < buf.size(); ++i) buf[i] = i - 1 < answer_.size() ? answer_[i - 1] : 0;
  return static_cast<int>(buf.size());
}

}  // namespace hid_emu::models
