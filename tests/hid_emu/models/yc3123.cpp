/*
 * Emulates the boot loader's feature-report protocol for tests. on_send_feature checks each report
 * against a start, packets, end sequence, appends packet data to image_, and records every
 * departure from the expected format in violations_. on_get_feature hands back the last prepared
 * reply, or fails while the device is silent. Every member function takes mutex_, so a test can
 * read the accessors from another thread. faults_ is read as each frame arrives, so a set_faults
 * call takes effect from the next frame on.
 */
#include "hid_emu/models/yc3123.h"

#include "hid_emu/models/boot_family.h"

#include <algorithm>

namespace hid_emu::models {
namespace {

// One leading report-id byte plus a 66-byte frame; a packet carries 64 data bytes, and its last
// two frame bytes must be zero.
constexpr std::size_t kReportSize = 67;
constexpr std::size_t kPacketSize = 64;
constexpr std::size_t kReplySize = 64;
constexpr std::uint8_t kTag = 0xBA;
constexpr std::uint8_t kStartCode = 0xC0;
constexpr std::uint8_t kEndCode = 0xC2;
// Frame offsets, counted after the report id: the 32-bit count sits at 8 to 11 and the end frame's
// sum at 12 to 15.
constexpr std::size_t kCountAt = 8;
constexpr std::size_t kSumAt = 12;
constexpr std::size_t kStartSize = 12;
constexpr std::size_t kEndSize = 16;
// The end answer: byte 0 echoes the tag, byte 2 gives the verdict.
constexpr std::uint8_t kOtherTag = 0xAB;
constexpr std::uint8_t kAccepted = 0x55;
constexpr std::uint8_t kMismatch = 0xA5;
constexpr std::uint8_t kRefused = 0x00;

// Little-endian: bytes 10 00 00 00 give 16, and 00 01 00 00 give 256. The offsets used, 8 and 12,
// fit inside the 66-byte frame.
std::uint32_t u32_at(std::span<const std::uint8_t> f, std::size_t at) {
  return std::uint32_t{f[at]} | std::uint32_t{f[at + 1]} << 8 | std::uint32_t{f[at + 2]} << 16 |
         std::uint32_t{f[at + 3]} << 24;
}
// Checks the half-open range [from, to); an empty range counts as all zero.
bool zero_range(std::span<const std::uint8_t> f, std::size_t from, std::size_t to) {
  return std::all_of(f.begin() + static_cast<std::ptrdiff_t>(from), f.begin() + static_cast<std::ptrdiff_t>(to),
                     [](std::uint8_t b) { return b == 0; });
}

}  // namespace

Yc3123BootLoader::Yc3123BootLoader(std::string path) : VirtualDevice(boot_family::boot_device_info(path)) {}

void Yc3123BootLoader::set_faults(Faults f) {
  std::lock_guard lock(mutex_);
  faults_ = f;
}
std::vector<std::uint8_t> Yc3123BootLoader::image() const {
  std::lock_guard lock(mutex_);
  return image_;
}
std::vector<std::string> Yc3123BootLoader::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}
std::vector<std::string> Yc3123BootLoader::violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}
bool Yc3123BootLoader::end_ok() const {
  std::lock_guard lock(mutex_);
  return end_ok_;
}
std::uint32_t Yc3123BootLoader::announced_count() const {
  std::lock_guard lock(mutex_);
  return count_;
}
int Yc3123BootLoader::frames_after_failure() const {
  std::lock_guard lock(mutex_);
  return frames_after_failure_;
}

// Both callers hold mutex_. The reply is zero-padded to 64 bytes, and clearing silent_ lets the
// next read succeed; the reply stays until another answer or silence replaces it.
void Yc3123BootLoader::answer_locked(std::vector<std::uint8_t> reply) {
  reply_ = std::move(reply);
  reply_.resize(kReplySize, 0);
  silent_ = false;
}

// Returns the full report size even for malformed frames, which are only recorded; -1 comes only
// from the injected packet failure.
int Yc3123BootLoader::on_send_feature(std::span<const std::uint8_t> report) {
  std::lock_guard lock(mutex_);
  const int taken = static_cast<int>(report.size());
  // Counts every report after the injected failure, so a test can check that the host stopped. The
  // failing report itself is not counted, since failed_ is set further down.
  if (failed_) ++frames_after_failure_;
  if (report.size() != kReportSize || report[0] != 0) {
    violations_.push_back("report of " + std::to_string(report.size()) + " bytes or with a report id");
    log_.push_back("unexpected");
    return taken;
  }
  const auto f = report.subspan(1);
  const bool is_start = f[0] == kTag && f[1] == kStartCode;
  // An end frame is only recognised once all announced packets are in; until then the packet
  // branch takes it as data.
  const bool is_end = f[0] == kTag && f[1] == kEndCode;

  // A start is taken the first time, or again while the previous one went unanswered and no packet
  // has arrived, so the host may retry. Other start frames fall through to the later branches.
  if (is_start && (!started_ || (silent_ && packets_ == 0))) {
    log_.push_back("start");
    const std::uint32_t count = u32_at(f, kCountAt);
    if (!zero_range(f, 2, kCountAt) || !zero_range(f, kStartSize, f.size()))
      violations_.push_back("start frame: zero bytes not zero");
    if (started_ && count != count_) violations_.push_back("start frame repeated with another count");
    started_ = true;
    count_ = count;
    ++starts_;
    // nullopt leaves every start silent; a value n leaves the first n silent and answers later
    // ones with BA C0. The default 0 answers the first.
    if (!faults_.start_unanswered || starts_ <= *faults_.start_unanswered)
      silent_ = true;
    else
      answer_locked({kTag, kStartCode});
  } else if (started_ && !ended_ && packets_ < count_) {
    // Fires at this zero-based packet index: nothing is stored and packets_ stays put, so the next
    // frame fails the same way.
    if (faults_.fail_packet && *faults_.fail_packet == packets_) {
      failed_ = true;
      return -1;
    }
    // Only the first 64 frame bytes are data, so the image length is always a multiple of 64.
    image_.insert(image_.end(), f.begin(), f.begin() + kPacketSize);
    if (!zero_range(f, kPacketSize, f.size())) violations_.push_back("packet beyond 64 bytes not zero");
    log_.push_back("packet");
    ++packets_;
  } else if (started_ && !ended_ && is_end) {
    log_.push_back("end");
    ended_ = true;
    std::uint32_t sum = 0;
    // The sum wraps modulo 2^32, like the 32-bit field it is compared with.
    for (std::uint8_t b : image_) sum += b;
    if (!zero_range(f, 2, kCountAt) || !zero_range(f, kEndSize, f.size()))
      violations_.push_back("end frame: zero bytes not zero");
    if (u32_at(f, kCountAt) != count_) violations_.push_back("end frame: count wrong");
    if (u32_at(f, kSumAt) != sum) violations_.push_back("end frame: byte sum wrong");
    // Counts every violation since construction, so an earlier malformed report also leads to
    // Refuse.
    end_ok_ = violations_.empty();
    const EndAnswer a = end_ok_ ? faults_.end_answer : EndAnswer::Refuse;
    const std::uint8_t b1 = faults_.end_byte1;
    switch (a) {
      case EndAnswer::Accept: answer_locked({kTag, b1, kAccepted}); break;
      case EndAnswer::Mismatch: answer_locked({kTag, b1, kMismatch}); break;
      case EndAnswer::OtherTag: answer_locked({kOtherTag, b1, kAccepted}); break;
      case EndAnswer::Refuse: answer_locked({kTag, b1, kRefused}); break;
      case EndAnswer::None: silent_ = true; break;
    }
  } else {
    // For example, any frame before a start, any frame after the end, or a non-end frame once all
    // packets are in.
    violations_.push_back("unexpected frame");
    log_.push_back("unexpected");
  }
  return taken;
}

int Yc3123BootLoader::on_get_feature(std::span<std::uint8_t> buf) {
  std::lock_guard lock(mutex_);
  if (silent_) return -1;
  // buf[0] keeps the report id the caller set; the reply fills from buf[1], with zeros past its 64
  // bytes.
  for (std::size_t i = 1; i < buf.size(); ++i) buf[i] = i - 1 < reply_.size() ? reply_[i - 1] : 0;
  return static_cast<int>(buf.size());
}

}  // namespace hid_emu::models
