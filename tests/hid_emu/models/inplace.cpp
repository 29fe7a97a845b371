/*
 * Emulates a device that updates itself in place, moving from Normal through Boot and Data to Done
 * as frames arrive. Its command codes, and whether frames carry 0x01 at byte 8, come from spec_.
 * Command frames must equal expected_frame exactly, while data frames are appended whole to image_
 * and summed into sum_. Each send sets answer_ or mute_, which on_get_feature returns. Some faults
 * fire a counted number of times through take_fault; the others fire every time they apply.
 */
#include "hid_emu/models/inplace.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace hid_emu::models {
namespace {

constexpr std::size_t kReportSize = 67;
constexpr std::size_t kFrameSize = 66;
constexpr std::size_t kPacketSize = 64;
constexpr std::uint8_t kBootLoader = 0x01;
constexpr std::uint8_t kAccepted = 0x55;

// A command frame as the device expects it: bytes 0..6, the NOT of their sum at
// byte 7, 0x01 at byte 8 when the family marks its frames, zeros elsewhere.
std::vector<std::uint8_t> expected_frame(const std::array<std::uint8_t, 7>& head, bool marker) {
  std::vector<std::uint8_t> f(kFrameSize, 0);
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    f[i] = head[i];
    sum = static_cast<std::uint8_t>(sum + head[i]);
  }
  // For a head of 80 00 00 00 00 00 00 the sum is 0x80, so byte 7 is 0x7F.
  f[7] = static_cast<std::uint8_t>(~sum);
  if (marker) f[8] = 0x01;
  return f;
}

// Prints at most the first 12 bytes, each as two hex digits and a space.
std::string hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size() && i < 12; ++i) {
    std::snprintf(buf, sizeof buf, "%02X ", bytes[i]);
    out += buf;
  }
  return out;
}

std::array<std::uint8_t, 4> le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

}  // namespace

InplaceDevice::InplaceDevice(std::string path, InplaceSpec spec)
    : VirtualDevice(DeviceInfo{std::move(path), 0x3151, 0x4026, 0xFF00, 0x01, 1, L"in-place device"}),
      spec_(spec) {}

void InplaceDevice::set_fault(Fault fault, std::uint32_t n) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  fault_n_ = n;
}

std::vector<std::uint8_t> InplaceDevice::image() const {
  std::lock_guard lock(mutex_);
  return image_;
}
std::vector<std::string> InplaceDevice::violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}
std::vector<std::string> InplaceDevice::trace() const {
  std::lock_guard lock(mutex_);
  return trace_;
}
std::uint32_t InplaceDevice::announced_count() const {
  std::lock_guard lock(mutex_);
  return count_;
}
bool InplaceDevice::done() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Done;
}

void InplaceDevice::violation(std::string what) { violations_.push_back(std::move(what)); }

// Uses up one count per firing: with n = 2, the first two matching events are faulted and the
// third goes through. FailData uses fault_n_ as a packet index instead.
bool InplaceDevice::take_fault(Fault f) {
  if (fault_ != f || fault_n_ == 0) return false;
  --fault_n_;
  return true;
}

void InplaceDevice::answer(std::uint8_t byte0, std::uint8_t byte1) {
  answer_.assign(kPacketSize, 0);
  answer_[0] = byte0;
  answer_[1] = byte1;
  answer_[2] = 0xA5;  // the host looks at single bytes only
}

int InplaceDevice::on_send_feature(std::span<const std::uint8_t> report) {
  std::lock_guard lock(mutex_);
  const int all = static_cast<int>(report.size());
  if (report.size() != kReportSize || report[0] != 0) {
    violation("report of " + std::to_string(report.size()) + " bytes, id " + std::to_string(report[0]));
    return all;
  }
  const auto frame = report.subspan(1);
  const bool marker = spec_.long_frames;
  mute_ = false;

  auto is = [&](const std::vector<std::uint8_t>& want, const char* what) {
    if (std::equal(want.begin(), want.end(), frame.begin(), frame.end())) return true;
    violation(std::string(what) + " frame wrong: " + hex(frame));
    return false;
  };

  switch (state_) {
    case State::Normal: {
      // Every enter-boot send fails while this fault is set, and the state stays Normal.
      if (fault_ == Fault::FailEnterBoot) return -1;
      // A mismatching frame leaves the device in Normal, so the enter-boot frame can be sent
      // again.
      if (is(expected_frame({spec_.command, 0x55, 0xAA, 0x55, 0xAA, 0, 0}, marker), "enter-boot")) {
        state_ = State::Boot;
        trace_.push_back("boot");
      }
      return all;
    }
    case State::Boot: {
      if (frame[0] == spec_.probe) {
        if (!is(expected_frame({spec_.probe, 0, 0, 0, 0, 0, 0}, marker), "probe")) return all;
        trace_.push_back("probe");
        // ProbeSilent and ProbeWrongEcho use up counts. ProbeNotBoot answers every probe with 00
        // at byte 1 for as long as it is set.
        if (take_fault(Fault::ProbeSilent))
          mute_ = true;
        else if (take_fault(Fault::ProbeWrongEcho))
          answer(static_cast<std::uint8_t>(spec_.probe ^ 0x01), kBootLoader);
        else if (fault_ == Fault::ProbeNotBoot)
          answer(spec_.probe, 0x00);
        else
          answer(spec_.probe, kBootLoader);
        return all;
      }
      if (frame[0] == spec_.start_code) {
        // Data is entered with have_start_ false, so a valid end frame is accepted after any
        // number of packets.
        if (fault_ == Fault::FailStart) {
          state_ = State::Data;  // the boot loader waits for data without a count
          return -1;
        }
        // Bytes 1 and 2 are copied from the frame itself, so any count passes. It is read
        // little-endian: 34 12 gives 0x1234.
        if (!is(expected_frame({spec_.start_code, frame[1], frame[2], 0, 0, 0, 0}, marker), "start")) return all;
        count_ = static_cast<std::uint32_t>(frame[1] | (frame[2] << 8));
        have_start_ = true;
        state_ = State::Data;
        trace_.push_back("start");
        return all;
      }
      violation("unexpected frame in the boot loader: " + hex(frame));
      return all;
    }
    case State::Data: {
      // The end frame can come when the packets reach the announced count (its
      // low 16 bits: a longer image wraps it); without a start frame any valid
      // end frame ends the data. Whether the count was right shows in image().
      const auto s = le32(sum_);
      const auto end = expected_frame({spec_.end_code, s[0], s[1], s[2], s[3], 0, 0}, marker);
      // Only the low 16 bits are compared: 65537 packets match an announced count of 1.
      const bool count_reached = !have_start_ || (packets_ & 0xFFFFu) == count_;
      const bool is_end = std::equal(end.begin(), end.end(), frame.begin(), frame.end());
      // A frame that is not the expected end, or that comes before the count is reached, falls
      // through and is stored as a data packet.
      if (count_reached && is_end) {
        trace_.push_back("end");
        // EndSilent and EndRefused keep the state at Data, so a resent end frame is checked again;
        // only the accepted answer moves to Done.
        if (take_fault(Fault::EndSilent)) {
          mute_ = true;
        } else if (take_fault(Fault::EndRefused)) {
          answer(spec_.end_code, 0x00);
        } else {
          answer(spec_.end_code, kAccepted);
          state_ = State::Done;
        }
        return all;
      }
      // packets_ does not advance, so resending packet n fails again.
      if (fault_ == Fault::FailData && packets_ == fault_n_) return -1;
      // All 64 data bytes are stored even when bytes 64 and 65 are not zero.
      if (frame[kPacketSize] != 0 || frame[kPacketSize + 1] != 0) violation("data packet longer than 64 bytes");
      for (std::size_t i = 0; i < kPacketSize; ++i) {
        image_.push_back(frame[i]);
        sum_ += frame[i];
      }
      ++packets_;
      trace_.push_back("data");
      return all;
    }
    case State::Done:
      violation("frame after the end answer: " + hex(frame));
      return all;
  }
  return all;
}

// Every well-formed send clears mute_, so only the last such frame decides whether this read
// fails.
int InplaceDevice::on_get_feature(std::span<std::uint8_t> buf) {
  std::lock_guard lock(mutex_);
  if (mute_) return -1;
  for (std::size_t i = 1; i < buf.size(); ++i) buf[i] = i - 1 < answer_.size() ? answer_[i - 1] : 0;
  return static_cast<int>(buf.size());
}

}  // namespace hid_emu::models
