/*
 * Models a device with two interfaces: a normal one that counts correct enter-boot frames, and a
 * boot loader whose state machine expects a start command, a download command with a packet count,
 * that many 64-byte data packets, a length check answered through the next get, and a closing
 * command. Each 67-byte report is compared against a frame rebuilt by expected_frame. A mismatch
 * is stored as a violation string while the call still returns the full length, so a test can read
 * every deviation afterwards. Injected faults make chosen steps return -1 or leave the length
 * check unanswered. Model state is guarded by the inherited mutex_.
 */
#include "hid_emu/models/bk100.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace hid_emu::models {
namespace {

constexpr std::size_t kReportSize = 67;
constexpr std::size_t kFrameSize = 66;
constexpr std::size_t kPacketSize = 64;

// bytes 0..6 as given, the NOT of their sum at byte 7, zeros after.
std::vector<std::uint8_t> expected_frame(const std::array<std::uint8_t, 7>& head) {
  // The sum wraps modulo 256. Example: head 01 00 00 00 00 00 00 sums to 1, so byte 7 is FE.
  std::vector<std::uint8_t> f(kFrameSize, 0);
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    f[i] = head[i];
    sum = static_cast<std::uint8_t>(sum + head[i]);
  }
  f[7] = static_cast<std::uint8_t>(~sum);
  return f;
}

// The count goes into bytes 1..4 little-endian, with bytes 5 and 6 zero. Example: code 02 and
// count 3 give 02 03 00 00 00 00 00, and expected_frame puts FA in byte 7.
std::array<std::uint8_t, 7> count_head(std::uint8_t code, std::uint32_t count) {
  return {code, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
          static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24), 0, 0};
}

bool equals(std::span<const std::uint8_t> frame, const std::vector<std::uint8_t>& want) {
  // The four-iterator form also requires equal lengths, so a frame of any other size never
  // matches.
  return std::equal(want.begin(), want.end(), frame.begin(), frame.end());
}

std::string hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  char buf[4];
  // Only the first 12 bytes are shown. "%02X " writes three characters plus the null, which fits
  // buf.
  for (std::size_t i = 0; i < bytes.size() && i < 12; ++i) {
    std::snprintf(buf, sizeof buf, "%02X ", bytes[i]);
    out += buf;
  }
  return out;
}

}  // namespace

// ---- the normal interface ---------------------------------------------------

Bk100Device::Bk100Device(std::string path)
    : VirtualDevice(DeviceInfo{std::move(path), 0x3151, 0x4026, 0xFF00, 0x01, 1, L"BK100"}) {}

int Bk100Device::boot_commands() const {
  std::lock_guard lock(mutex_);
  return boot_commands_;
}
std::vector<std::string> Bk100Device::violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}

int Bk100Device::on_send_feature(std::span<const std::uint8_t> report) {
  std::lock_guard lock(mutex_);
  // Only an exact enter-boot frame is counted; anything else is logged. The full length is
  // returned in both cases, so the host sees no failure.
  if (report.size() == kReportSize && report[0] == 0 &&
      equals(report.subspan(1), expected_frame({0x7F, 0x55, 0xAA, 0x55, 0xAA, 0, 0})))
    ++boot_commands_;
  else
    violations_.push_back("not the enter-boot command: " + hex(report));
  return static_cast<int>(report.size());
}

// ---- the boot loader --------------------------------------------------------

Bk100BootLoader::Bk100BootLoader(std::string path)
    : VirtualDevice(DeviceInfo{std::move(path), 0x3151, 0x4025, 0xFF00, 0x01, 0, L"BK100 boot"}) {}

void Bk100BootLoader::set_fault(Fault fault, std::uint32_t n) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  fault_n_ = n;
}

std::vector<std::uint8_t> Bk100BootLoader::buffer() const {
  std::lock_guard lock(mutex_);
  return buffer_;
}
std::vector<std::string> Bk100BootLoader::violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}
std::vector<std::string> Bk100BootLoader::trace() const {
  std::lock_guard lock(mutex_);
  return trace_;
}
std::optional<std::uint32_t> Bk100BootLoader::announced_count() const {
  std::lock_guard lock(mutex_);
  return count_;
}
bool Bk100BootLoader::closed() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Closed;
}

void Bk100BootLoader::violation(std::string what) { violations_.push_back(std::move(what)); }

int Bk100BootLoader::on_send_feature(std::span<const std::uint8_t> report) {
  std::lock_guard lock(mutex_);
  const int all = static_cast<int>(report.size());
  // A report of the wrong size is logged but still accepted.
  if (report.size() != kReportSize || report[0] != 0) {
    violation("report of " + std::to_string(report.size()) + " bytes");
    return all;
  }
  const auto frame = report.subspan(1);
  // Cleared on each well-sized report, so only a get made right after a silent length check fails.
  mute_ = false;

  switch (state_) {
    case State::Idle:
      // Returns -1 before any check and stays Idle, so a retry arrives here again and fails while
      // the fault is set.
      if (fault_ == Fault::FailBootStart) return -1;
      if (!equals(frame, expected_frame({0x01, 0, 0, 0, 0, 0, 0}))) {
        violation("expected the boot start: " + hex(frame));
        return all;
      }
      state_ = State::Started;
      trace_.push_back("01");
      return all;
    case State::Started: {
      if (fault_ == Fault::FailDownload) return -1;
      // The count is read from the frame itself, and the frame rebuilt from it is compared, so the
      // checksum byte and the zero padding are what this checks.
      const std::uint32_t count = static_cast<std::uint32_t>(frame[1] | (frame[2] << 8) | (frame[3] << 16) |
                                                             (static_cast<std::uint32_t>(frame[4]) << 24));
      if (!equals(frame, expected_frame(count_head(0x02, count)))) {
        violation("expected the download command: " + hex(frame));
        return all;
      }
      count_ = count;
      state_ = State::Data;
      trace_.push_back("02");
      return all;
    }
    case State::Data:
      // Until count packets have arrived, each frame is taken as data. Example: with count 2, two
      // data frames are stored and the third must be the 83 length check carrying 2.
      if (packets_ < *count_) {
        // Fails the packet with 0-based index fault_n_ without counting it, so each resend of that
        // packet also fails while the fault is set.
        if (fault_ == Fault::FailData && packets_ == fault_n_) return -1;
        if (frame[kPacketSize] != 0 || frame[kPacketSize + 1] != 0) violation("packet longer than 64 bytes");
        // Only the first 64 bytes are kept, and bytes 64 and 65 must be zero.
        buffer_.insert(buffer_.end(), frame.begin(), frame.begin() + kPacketSize);
        ++packets_;
        trace_.push_back("data");
        return all;
      }
      if (!equals(frame, expected_frame(count_head(0x83, *count_)))) {
        violation("expected the length check: " + hex(frame));
        return all;
      }
      trace_.push_back("83");
      // Nothing is answered: mute_ makes the next get fail, and the state stays Data, so the host
      // may repeat the length check.
      if (fault_ == Fault::LengthSilent) {
        mute_ = true;
      } else {
        answer_.assign(kPacketSize, 0);
        answer_[0] = 0x83;
        // A refusal writes 00 in byte 1 and keeps the state at Data, so the length check can be
        // sent again.
        answer_[1] = fault_ == Fault::LengthRefused ? 0x00 : 0x01;
        answer_[2] = 0x5A;  // the host looks at byte 1 only
        if (fault_ != Fault::LengthRefused) state_ = State::Checked;
      }
      return all;
    case State::Checked:
      if (!equals(frame, expected_frame({0x7F, 0, 0, 0, 0, 0, 0}))) {
        violation("expected the closing command: " + hex(frame));
        return all;
      }
      trace_.push_back("7F");
      state_ = State::Closed;
      return all;
    case State::Closed:
      // Every frame after the closing command is a violation.
      violation("frame after closing: " + hex(frame));
      return all;
  }
  return all;
}

int Bk100BootLoader::on_get_feature(std::span<std::uint8_t> buf) {
  std::lock_guard lock(mutex_);
  if (mute_) return -1;
  // answer_ is placed after the report id byte, with zeros past its end; before any length check
  // answer_ is empty and the get returns zeros.
  for (std::size_t i = 1; i < buf.size(); ++i) buf[i] = i - 1 < answer_.size() ? answer_[i - 1] : 0;
  return static_cast<int>(buf.size());
}

}  // namespace hid_emu::models
