/*
 * Models the YC3016A boot loader as a state machine over feature reports: Idle, then Open after
 * frame 01, then per block a header, 64 raw data packets and a check, and finally Closed or
 * Aborted. Each send checks the report, logs a trace entry and any violations, moves the state and
 * prepares a 64-byte answer; the next read returns it, or fails after a muted frame 01. Violations
 * are recorded without stopping the flow, and a refused frame leaves the state unchanged so the
 * host can resend it.
 */
#include "hid_emu/models/yc3016a.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace hid_emu::models {
namespace {

// The boot loader's side of the protocol, held here on its own so that a byte
// the host gets wrong cannot hide behind the host's own frame builders.
constexpr std::size_t kReportSize = 67;
constexpr std::size_t kFrameStart = 1;  // after the report id
constexpr std::size_t kPacketSize = 64;
constexpr std::size_t kPacketsPerBlock = 64;  // 4096-byte blocks

constexpr std::uint8_t kOpen = 0x01;
constexpr std::uint8_t kHeader = 0x02;
constexpr std::uint8_t kCheck = 0x03;
constexpr std::uint8_t kClose = 0x04;
constexpr std::uint8_t kAbort = 0x05;
// Byte 0 of an answer that confirms a frame.
constexpr std::uint8_t kConfirm = 0x01;

// Frame 04 carries the entry guard of the enter-boot command (7F 55 AA 55 AA),
// frame 05 the abort guard.
constexpr std::array<std::uint8_t, 5> kCloseFrame{kClose, 0x55, 0xAA, 0x55, 0xAA};
constexpr std::array<std::uint8_t, 5> kAbortFrame{kAbort, 0xAA, 0x55, 0xAA, 0x55};

std::string hex(std::uint8_t b) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

// True when the frame (after the report id) is `head` followed by zeros.
bool frame_is(std::span<const std::uint8_t> frame, std::span<const std::uint8_t> head) {
  if (frame.size() < head.size()) return false;
  if (!std::equal(head.begin(), head.end(), frame.begin())) return false;
  return std::all_of(frame.begin() + static_cast<std::ptrdiff_t>(head.size()), frame.end(),
                     [](std::uint8_t b) { return b == 0; });
}

// Only the low byte of the index is sent, so block 256 expects index 00 again.
std::array<std::uint8_t, 2> header_frame(std::size_t block) {
  return {kHeader, static_cast<std::uint8_t>(block & 0xFF)};
}

// The sum goes out little-endian: a sum of 0x1234 gives 03 34 12 00 00.
std::array<std::uint8_t, 5> check_frame(std::uint32_t sum) {
  return {kCheck, static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8),
          static_cast<std::uint8_t>(sum >> 16), static_cast<std::uint8_t>(sum >> 24)};
}

}  // namespace

Yc3016aBootLoader::Yc3016aBootLoader(std::string path)
    : VirtualDevice(DeviceInfo{std::move(path), 0x3151, 0x4025, 0xFF00, 0x01, 0, L"YC3016A boot"}) {}

void Yc3016aBootLoader::set_fault(Fault fault, int refusals, std::size_t fault_block, std::size_t fault_packet) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  refusals_left_ = refusals;
  fault_block_ = fault_block;
  fault_packet_ = fault_packet;
}

void Yc3016aBootLoader::set_refuse_abort(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_abort_ = refuse;
}

std::vector<std::uint8_t> Yc3016aBootLoader::image() const {
  std::lock_guard lock(mutex_);
  return image_;
}
std::vector<std::string> Yc3016aBootLoader::violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}
std::vector<std::string> Yc3016aBootLoader::trace() const {
  std::lock_guard lock(mutex_);
  return trace_;
}
bool Yc3016aBootLoader::closed() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Closed;
}
bool Yc3016aBootLoader::aborted() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Aborted;
}

void Yc3016aBootLoader::violation(std::string what) { violations_.push_back(std::move(what)); }

// Refusals count down across every matching frame; header and check faults count only at
// fault_block_. With refusals = 2, the first two matching frames are refused and the third is
// confirmed.
bool Yc3016aBootLoader::refuse_now(Fault f) {
  if (fault_ != f) return false;
  if (f == Fault::RefuseHeader || f == Fault::RefuseCheck) {
    if (block_ != fault_block_) return false;
  }
  if (refusals_left_ <= 0) return false;
  --refusals_left_;
  return true;
}

void Yc3016aBootLoader::answer(bool confirm) {
  answer_.assign(64, 0);
  answer_[0] = confirm ? kConfirm : 0x00;
  answer_[1] = 0x5A;  // bytes other than byte 0 carry no meaning
}

int Yc3016aBootLoader::on_send_feature(std::span<const std::uint8_t> report) {
  std::lock_guard lock(mutex_);
  // 67 bytes means report id 0 plus a 66-byte frame, of which data packets use the first 64.
  if (report.size() != kReportSize || report[0] != 0) {
    violation("report of " + std::to_string(report.size()) + " bytes, id " + std::to_string(report.empty() ? -1 : report[0]));
    return static_cast<int>(report.size());
  }
  const auto frame = report.subspan(kFrameStart);
  // Cleared on every report of the right size and id, so only the read right after a muted frame
  // 01 fails.
  mute_ = false;

  // Data packets: the state alone tells them from frames.
  if (state_ == State::InBlock) {
    trace_.push_back("data");
    // Fails before storing or counting, so packets_ stays put and every resend of that packet
    // fails while the fault is set.
    if (fault_ == Fault::FailData && block_ == fault_block_ && packets_ == fault_packet_) return -1;
    if (frame[64] != 0 || frame[65] != 0) violation("data packet without zero fill");
    current_.insert(current_.end(), frame.begin(), frame.begin() + kPacketSize);
    // Only the last packet's sum is kept, so frame 03 checks the 64th packet alone; its largest
    // value is 64 x 255 = 16320.
    last_sum_ = 0;
    for (std::size_t i = 0; i < kPacketSize; ++i) last_sum_ += frame[i];
    if (++packets_ == kPacketsPerBlock) state_ = State::AwaitCheck;
    return static_cast<int>(report.size());
  }

  const std::uint8_t code = frame[0];
  switch (code) {
    case kOpen: {
      trace_.push_back("01");
      if (!frame_is(frame, std::array<std::uint8_t, 1>{kOpen})) violation("frame 01 malformed");
      if (state_ != State::Idle) violation("frame 01 out of order");
      // No new answer is built and the state is not moved, so a later 01 is muted again.
      if (fault_ == Fault::MuteOpen) {
        mute_ = true;
        break;
      }
      const bool refuse = refuse_now(Fault::RefuseOpen);
      answer(!refuse);
      if (!refuse) state_ = State::Open;
      break;
    }
    case kHeader: {
      trace_.push_back("02 " + hex(frame[1]));
      if (state_ != State::Open) violation("frame 02 out of order");
      // The expected index comes from block_, which rises only on a confirmed frame 03.
      if (!frame_is(frame, header_frame(block_))) violation("frame 02 with index " + hex(frame[1]) + " for block " + std::to_string(block_));
      const bool refuse = refuse_now(Fault::RefuseHeader);
      answer(!refuse);
      if (!refuse) {
        state_ = State::InBlock;
        packets_ = 0;
        current_.clear();
      }
      break;
    }
    case kCheck: {
      trace_.push_back("03");
      if (state_ != State::AwaitCheck) violation("frame 03 out of order");
      if (!frame_is(frame, check_frame(last_sum_))) violation("frame 03 with a wrong sum");
      const bool refuse = refuse_now(Fault::RefuseCheck);
      answer(!refuse);
      if (!refuse) {
        // A refused check keeps the block's bytes and the AwaitCheck state, so a resent 03 is
        // checked against the same sum.
        image_.insert(image_.end(), current_.begin(), current_.end());
        current_.clear();
        ++block_;
        state_ = State::Open;
      }
      break;
    }
    case kClose: {
      trace_.push_back("04");
      if (state_ != State::Open) violation("frame 04 out of order");
      if (!frame_is(frame, kCloseFrame)) violation("frame 04 without the entry guard");
      const bool refuse = refuse_now(Fault::RefuseClose);
      answer(!refuse);
      if (!refuse) state_ = State::Closed;
      break;
    }
    // Abort has no order check, but while a block is being received, a 05 frame is taken as data.
    case kAbort: {
      trace_.push_back("05");
      if (!frame_is(frame, kAbortFrame)) violation("frame 05 without the abort guard");
      answer(!refuse_abort_);
      if (!refuse_abort_) state_ = State::Aborted;
      break;
    }
    default:
      trace_.push_back("?" + hex(code));
      violation("unknown frame " + hex(code));
      answer(false);
  }
  // Every frame, even one with violations, is taken with its full length; only a FailData packet
  // returns -1.
  return static_cast<int>(report.size());
}

int Yc3016aBootLoader::on_get_feature(std::span<std::uint8_t> buf) {
  std::lock_guard lock(mutex_);
  if (mute_) return -1;
  // The answer follows the report id byte; before any frame, answer_ is empty and the read gives
  // zeros.
  for (std::size_t i = 1; i < buf.size(); ++i) buf[i] = i - 1 < answer_.size() ? answer_[i - 1] : 0;
  return static_cast<int>(buf.size());
}

}  // namespace hid_emu::models
