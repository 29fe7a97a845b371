/*
 * Emulates a device in its normal firmware and its boot loader, each taking 67-byte feature
 * reports (report id 0, then a 66-byte frame). BootFamilyDevice checks each frame, and after a
 * valid enter-boot frame it leaves the bus and either hands its shared BootLoaderDevice to a
 * callback or plugs it after some enumerations. BootLoaderDevice sorts each frame into handshake,
 * start, data packet or end, using started_ and ended_ and comparing packets_ with count_. It
 * records the frame and stores the answer, or the lack of one, that the next on_get_feature
 * returns. Both keep their state under mutex_ and call unplug and plug only after releasing it.
 */
#include "hid_emu/models/boot_family.h"

#include <algorithm>
#include <array>

namespace hid_emu::models::boot_family {
namespace {

constexpr std::size_t kReportSize = kFrameSize + 1;
constexpr std::uint8_t kTag = 0xBA;
constexpr std::uint8_t kStartCode = 0xC0;
constexpr std::uint8_t kEndCode = 0xC2;
constexpr std::uint8_t kHandshakeCode = 0xFF;
constexpr std::uint8_t kAnswerTag = 0xAB;
constexpr std::size_t kStartSize = 8;
constexpr std::size_t kEndSize = 12;
constexpr std::size_t kEndResultByte = 4;
constexpr std::uint8_t kAccepted = 0x55;
constexpr std::uint8_t kIdCommand = 0x8F;
constexpr std::array<std::uint8_t, 7> kEnterBoot{0x7F, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00};
constexpr std::array<std::uint8_t, 2> kHandshake{kTag, kHandshakeCode};

// Reads four bytes little-endian: bytes 10 20 00 00 give 0x2010. Callers use offsets 4 and 8,
// which stay inside the 66-byte frame.
std::uint32_t u32_at(std::span<const std::uint8_t> f, std::size_t at) {
  return std::uint32_t{f[at]} | std::uint32_t{f[at + 1]} << 8 | std::uint32_t{f[at + 2]} << 16 |
         std::uint32_t{f[at + 3]} << 24;
}
std::uint16_t u16_at(std::span<const std::uint8_t> f, std::size_t at) {
  return static_cast<std::uint16_t>(f[at] | f[at + 1] << 8);
}
bool zero_from(std::span<const std::uint8_t> f, std::size_t from) {
  return std::all_of(f.begin() + static_cast<std::ptrdiff_t>(from), f.end(), [](std::uint8_t b) { return b == 0; });
}
bool same(std::span<const std::uint8_t> a, const Bytes& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

Bytes reply_with(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
  Bytes r(kReplySize, 0);
  for (auto [at, v] : bytes) r[at] = v;
  return r;
}

// Byte 0 of buf is the report id slot and is left alone. Reply byte i goes to buf[i + 1], and
// bytes past the reply are zeroed, so an empty reply reads as all zeros.
void copy_reply(std::span<std::uint8_t> buf, const Bytes& reply) {
  for (std::size_t i = 1; i < buf.size(); ++i) buf[i] = i - 1 < reply.size() ? reply[i - 1] : 0;
}

}  // namespace

// The command is cut to 66 bytes and byte 7 is overwritten when checksum7 is set. For the
// enter-boot head 7F 55 AA 55 AA 00 00, the 8-bit sum is 0x7D and its NOT is 0x82.
Bytes wire_frame(std::span<const std::uint8_t> command, bool checksum7) {
  Bytes f(kFrameSize, 0);
  std::copy_n(command.begin(), std::min(command.size(), kFrameSize), f.begin());
  if (checksum7) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 7; ++i) sum = static_cast<std::uint8_t>(sum + f[i]);
    f[7] = static_cast<std::uint8_t>(~sum);
  }
  return f;
}

DeviceInfo boot_device_info(const std::string& path) {
  return DeviceInfo{path, kBootVid, kBootPid, kUsagePage, kUsage, kInterface, L"boot loader"};
}

// ---- BootLoaderDevice -----------------------------------------------------------

BootLoaderDevice::BootLoaderDevice(std::string path) : BootLoaderDevice(boot_device_info(path)) {}
BootLoaderDevice::BootLoaderDevice(DeviceInfo info) : VirtualDevice(std::move(info)) {}

// Replaces all switches at once. handshakes_ and starts_ are not reset, so the miss counts run
// from the first frame the device ever took.
void BootLoaderDevice::set_faults(Faults f) {
  std::lock_guard lock(mutex_);
  faults_ = f;
}

std::vector<std::string> BootLoaderDevice::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}
Bytes BootLoaderDevice::image() const {
  std::lock_guard lock(mutex_);
  return image_;
}
bool BootLoaderDevice::end_ok() const {
  std::lock_guard lock(mutex_);
  return end_ok_;
}
int BootLoaderDevice::start_frames() const {
  std::lock_guard lock(mutex_);
  return starts_;
}
std::uint32_t BootLoaderDevice::announced_length() const {
  std::lock_guard lock(mutex_);
  return length_;
}
std::uint32_t BootLoaderDevice::packets() const {
  std::lock_guard lock(mutex_);
  return packets_;
}
int BootLoaderDevice::frames_after_failure() const {
  std::lock_guard lock(mutex_);
  return frames_after_failure_;
}
std::vector<std::string> BootLoaderDevice::errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

// The count is the length rounded up to whole 64-byte packets, computed in 64 bits so a length
// near 2^32 cannot wrap. Length 130 gives (130 + 63) / 64 = 3, and bytes 2..3 must hold 3; only
// the low 16 bits are compared.
void BootLoaderDevice::take_start_locked(std::span<const std::uint8_t> f) {
  const std::uint32_t length = u32_at(f, 4);
  const auto count = static_cast<std::uint32_t>((std::uint64_t{length} + kPacketSize - 1) / kPacketSize);
  if (u16_at(f, 2) != static_cast<std::uint16_t>(count & 0xFFFF)) error_locked("start frame: count field wrong");
  if (!zero_from(f, kStartSize)) error_locked("start frame: fill not zero");
  if (started_ && length != length_) error_locked("start frame repeated with another length");
  started_ = true;
  length_ = length;
  count_ = count;
  ++starts_;
  log_.push_back("start");
  // With start_unanswered nullopt, no start frame is answered. With n, the first n are silent: n =
  // 2 leaves starts 1 and 2 unanswered and answers the third with BA C0 01.
  const bool silent = !faults_.start_unanswered || starts_ <= *faults_.start_unanswered;
  if (silent)
    no_answer_locked();
  else
    answer_locked(reply_with({{0, kTag}, {1, kStartCode}, {2, 0x01}}));
}

void BootLoaderDevice::take_end_locked(std::span<const std::uint8_t> f) {
  log_.push_back("end");
  ended_ = true;
  std::uint32_t sum = 0;
  for (std::uint8_t b : image_) sum += b;
  if (u16_at(f, 2) != static_cast<std::uint16_t>(count_ & 0xFFFF)) error_locked("end frame: count field wrong");
  if (u32_at(f, 4) != sum) error_locked("end frame: byte sum wrong");
  if (u32_at(f, 8) != length_) error_locked("end frame: length wrong");
  if (!zero_from(f, kEndSize)) error_locked("end frame: fill not zero");
  if (image_.size() != length_) error_locked("end frame: image incomplete");
  // end_ok_ needs errors_ to be empty, so an error from any earlier frame also forces Refuse,
  // whatever end_answer says.
  end_ok_ = errors_.empty();
  const EndAnswer a = end_ok_ ? faults_.end_answer : EndAnswer::Refuse;
  switch (a) {
    case EndAnswer::Accept:
      answer_locked(reply_with({{0, kAnswerTag}, {1, kEndCode}, {kEndResultByte, kAccepted}}));
      break;
    case EndAnswer::AcceptOtherTag:
      answer_locked(reply_with({{0, kTag}, {1, kEndCode}, {kEndResultByte, kAccepted}}));
      break;
    case EndAnswer::Refuse:
      answer_locked(reply_with({{0, kAnswerTag}, {1, kEndCode}}));
      break;
    case EndAnswer::None:
      no_answer_locked();
      break;
  }
}

int BootLoaderDevice::on_send_feature(std::span<const std::uint8_t> report) {
  bool leave = false;
  int result = static_cast<int>(report.size());
  {
    std::lock_guard lock(mutex_);
    if (failed_) ++frames_after_failure_;
    if (report.size() != kReportSize || report[0] != 0) {
      error_locked("report of " + std::to_string(report.size()) + " bytes or with a report id");
      log_.push_back("unexpected");
      return result;
    }
    const auto f = report.subspan(1);
    const bool is_start = f[0] == kTag && f[1] == kStartCode;
    const bool is_end = f[0] == kTag && f[1] == kEndCode;
    if (!started_ && f[0] == kTag && f[1] == kHandshakeCode) {
      log_.push_back("handshake");
      if (!same(f, wire_frame(kHandshake, true))) error_locked("handshake frame wrong");
      ++handshakes_;
      if (handshakes_ <= faults_.handshake_misses) {
        if (faults_.handshake_silent)
          no_answer_locked();
        else
          answer_locked(reply_with({{0, faults_.handshake_miss_answer[0]}, {1, faults_.handshake_miss_answer[1]}}));
      } else {
        answer_locked(reply_with({{0, kAnswerTag}, {1, kHandshakeCode}}));
      }
    } else if (is_start && (!started_ || (next_fails_ && packets_ == 0 && !ended_))) {
      take_start_locked(f);
    } else if (started_ && !ended_ && packets_ < count_) {
      // The failing send stores nothing and packets_ stays the same, so resending that packet
      // fails again.
      if (faults_.fail_packet && *faults_.fail_packet == packets_) {
        failed_ = true;
        return -1;
      }
      // For length 130, packets 0 and 1 carry 64 bytes each and packet 2 carries 130 - 128 = 2, so
      // frame bytes 2..65 must be zero. Bytes 64 and 65 of every frame are fill.
      const std::size_t n = std::min<std::size_t>(kPacketSize, length_ - std::size_t{packets_} * kPacketSize);
      if (!zero_from(f, n)) error_locked("packet " + std::to_string(packets_) + ": fill not zero");
      image_.insert(image_.end(), f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n));
      log_.push_back("packet");
      leave = faults_.unplug_after_packet && *faults_.unplug_after_packet == packets_;
      ++packets_;
    } else if (started_ && !ended_ && is_end) {
      take_end_locked(f);
    } else {
      error_locked("unexpected frame");
      log_.push_back("unexpected");
    }
  }
  if (leave) {
    {
      std::lock_guard lock(mutex_);
      failed_ = true;
    }
    unplug(path());
  }
  return result;
}

// Data packets leave next_reply_ and next_fails_ unchanged, so a read after a packet repeats the
// previous answer or failure.
int BootLoaderDevice::on_get_feature(std::span<std::uint8_t> buf) {
  std::lock_guard lock(mutex_);
  if (next_fails_) return -1;
  copy_reply(buf, next_reply_);
  return static_cast<int>(buf.size());
}

// ---- BootFamilyDevice -------------------------------------------------------------

BootFamilyDevice::BootFamilyDevice(DeviceInfo info, std::shared_ptr<BootLoaderDevice> boot)
    : BootFamilyDevice(std::move(info), std::move(boot), Options{}) {}

BootFamilyDevice::BootFamilyDevice(DeviceInfo info, std::shared_ptr<BootLoaderDevice> boot, Options options)
    : VirtualDevice(std::move(info)), boot_(std::move(boot)), options_(std::move(options)) {}

void BootFamilyDevice::set_device_id(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  device_id_ = id;
}
int BootFamilyDevice::enter_boot_frames() const {
  std::lock_guard lock(mutex_);
  return enter_boot_;
}
int BootFamilyDevice::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}
std::vector<std::string> BootFamilyDevice::errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

int BootFamilyDevice::on_send_feature(std::span<const std::uint8_t> report) {
  bool go_boot = false;
  {
    std::lock_guard lock(mutex_);
    ++frames_;
    if (report.size() != kReportSize || report[0] != 0) {
      errors_.push_back("report of " + std::to_string(report.size()) + " bytes or with a report id");
      return static_cast<int>(report.size());
    }
    const auto f = report.subspan(1);
    next_reply_.assign(kReplySize, 0);
    // Any frame starting with 7F must equal the whole checked enter-boot frame, including checksum
    // 82 and zero fill. A near miss is logged as an error and the device stays on the bus.
    if (f[0] == kEnterBoot[0]) {
      if (same(f, wire_frame(kEnterBoot, true))) {
        ++enter_boot_;
        go_boot = true;
      } else {
        errors_.push_back("enter-boot frame wrong");
      }
    } else if (f[0] == kIdCommand) {
      // The id follows 8F little-endian: id 0x12345678 reads 8F 78 56 34 12.
      next_reply_[0] = kIdCommand;
      for (std::size_t i = 0; i < 4; ++i) next_reply_[1 + i] = static_cast<std::uint8_t>(device_id_ >> (8 * i));
    }
  }
  // With neither on_boot nor boot_after_enumerations set, the device leaves the bus and its boot
  // loader never appears.
  if (go_boot) {
    unplug(path());
    if (options_.on_boot)
      options_.on_boot(boot_);
    else if (options_.boot_after_enumerations)
      plug_after_enumerations(boot_, *options_.boot_after_enumerations);
  }
  return static_cast<int>(report.size());
}

int BootFamilyDevice::on_get_feature(std::span<std::uint8_t> buf) {
  std::lock_guard lock(mutex_);
  copy_reply(buf, next_reply_);
  return static_cast<int>(buf.size());
}

}  // namespace hid_emu::models::boot_family
