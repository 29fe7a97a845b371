/*
 * Models a receiver whose frames go either to its own status and F8 handling or, while its 2.4 GHz
 * side is in boot mode and no end frame has come, to an inner boot-family loader that checks the
 * transfer. Mode changes after F8 and after an accepted end frame take effect on a later status
 * poll, as the faults set. Each send prepares what the next read returns: a stored reply, a
 * failure, or the loader's own answer.
 */
#include "hid_emu/models/receiver.h"

#include <algorithm>
#include <array>

namespace hid_emu::models {
namespace {

constexpr std::size_t kReportSize = boot_family::kFrameSize + 1;
constexpr std::size_t kReplySize = boot_family::kReplySize;
constexpr std::uint8_t kStatusCode = 0xF7;
constexpr std::uint8_t kRfBootCode = 0xF8;
constexpr std::size_t kStatusByteA = 7;
constexpr std::size_t kStatusByteB = 8;
constexpr std::uint8_t kTag = 0xBA;
constexpr std::uint8_t kEndCode = 0xC2;

constexpr std::array<std::uint8_t, 1> kStatusCmd = {kStatusCode};
constexpr std::array<std::uint8_t, 7> kRfBootCmd = {kRfBootCode, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00};

// The four-iterator equal requires the lengths to match as well as the bytes.
bool same(std::span<const std::uint8_t> a, const Bytes& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

}  // namespace

ReceiverModel::ReceiverModel(std::string path, Rf initial)
    : VirtualDevice(DeviceInfo{std::move(path), 0x3151, 0x4026, 0xFF00, 0x01, 1, L"receiver"}),
      rf_(initial),
      loader_(std::make_shared<boot_family::BootLoaderDevice>(info().path + "#rf-boot-loader")) {}

// Transfer faults are copied to the inner loader; the status and mode-change faults stay here.
void ReceiverModel::set_faults(Faults f) {
  std::lock_guard lock(mutex_);
  faults_ = f;
  boot_family::BootLoaderDevice::Faults lf;
  lf.start_unanswered = f.start_unanswered;
  lf.fail_packet = f.fail_packet;
  lf.end_answer = f.end_answer;
  loader_->set_faults(lf);
}

std::vector<std::string> ReceiverModel::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}
ReceiverModel::Rf ReceiverModel::rf_state() const {
  std::lock_guard lock(mutex_);
  return rf_;
}
Bytes ReceiverModel::image() const { return loader_->image(); }
bool ReceiverModel::end_ok() const { return loader_->end_ok(); }
int ReceiverModel::start_frames() const { return loader_->start_frames(); }
std::vector<std::string> ReceiverModel::errors() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> all = errors_;
  for (auto& e : loader_->errors()) all.push_back("transfer: " + e);
  return all;
}

// True from the first start frame until an end frame; while true, a frame starting with F7 is
// treated as part of the transfer rather than as a status query.
bool ReceiverModel::transfer_running_locked() const { return loader_->start_frames() > 0 && !transfer_ended_; }

Bytes ReceiverModel::status_reply_locked() const {
  Bytes r(kReplySize, 0);
  r[0] = kStatusCode;
  const std::uint8_t v = rf_ == Rf::Boot ? 1 : 0;
  r[kStatusByteA] = v;
  r[kStatusByteB] = v;
  if (faults_.status_pair) {
    r[kStatusByteA] = faults_.status_pair->first;
    r[kStatusByteB] = faults_.status_pair->second;
  }
  // Zeroes everything from index n on, clamped to the reply size; for example, n = 7 clears bytes
  // 7 and 8, so a receiver in boot mode reads as normal.
  if (faults_.status_fill)
    std::fill(r.begin() + static_cast<std::ptrdiff_t>(std::min(*faults_.status_fill, r.size())), r.end(), 0);
  return r;
}

int ReceiverModel::on_send_feature(std::span<const std::uint8_t> report) {
  std::lock_guard lock(mutex_);
  // Per-frame reply state is reset first, so a rejected frame is answered with zeros rather than
  // with the previous reply.
  to_loader_ = false;
  next_fails_ = false;
  next_reply_.assign(kReplySize, 0);
  const int taken = static_cast<int>(report.size());
  if (report.size() != kReportSize || report[0] != 0) {
    errors_.push_back("report of " + std::to_string(report.size()) + " bytes or with a report id");
    log_.push_back("unexpected");
    return taken;
  }
  const auto frame = report.subspan(1);

  if (!transfer_running_locked() && frame[0] == kStatusCode) {
    log_.push_back("status");
    if (!same(frame, boot_family::wire_frame(kStatusCmd, true))) errors_.push_back("status query malformed");
    // polls_ was reset by F8 and counts only while a change is pending and a poll limit is set;
    // with a limit of 1, the first status after F8 already shows boot.
    if (boot_pending_ && faults_.boot_after_polls && ++polls_ >= *faults_.boot_after_polls) {
      boot_pending_ = false;
      rf_ = Rf::Boot;
    }
    if (normal_pending_ && faults_.normal_after_polls && ++polls_ >= *faults_.normal_after_polls) {
      normal_pending_ = false;
      rf_ = Rf::Normal;
    }
    next_reply_ = status_reply_locked();
    next_fails_ = faults_.status_silent;
    return taken;
  }

  if (rf_ == Rf::Normal || transfer_ended_) {
    // Only an F8 in normal mode is taken, and only once until the status shows boot; everything
    // else here is logged as unexpected.
    if (rf_ == Rf::Normal && !boot_pending_ && frame[0] == kRfBootCode) {
      log_.push_back("rf_boot");
      if (!same(frame, boot_family::wire_frame(kRfBootCmd, true))) errors_.push_back("RF enter-boot command malformed");
      boot_pending_ = true;
      polls_ = 0;
    } else {
      log_.push_back("unexpected");
      errors_.push_back(rf_ == Rf::Normal ? "frame while the 2.4 GHz side runs its normal firmware"
                                          : "frame after the end of the transfer");
    }
    return taken;
  }

  // The 2.4 GHz side runs its boot loader: the frame belongs to the transfer.
  const int starts = loader_->start_frames();
  const std::uint32_t packets = loader_->packets();
  // Counters are read before forwarding, so the end frame is recognised only when the packets
  // already covered the announced length before this frame.
  const bool before_end = starts > 0 && packets * std::uint64_t{boot_family::kPacketSize} >= loader_->announced_length();
  to_loader_ = true;
  const int result = loader_->on_send_feature(report);
  // The frame is classified by which loader counter moved; a failed send counts as a packet.
  if (loader_->start_frames() != starts) {
    log_.push_back("start");
  } else if (loader_->packets() != packets || result < 0) {
    log_.push_back("packet");
  } else if (before_end && frame[0] == kTag && frame[1] == kEndCode) {
    log_.push_back("end");
    transfer_ended_ = true;
    // The side heads back to normal firmware only when the loader reports end_ok and the
    // end-answer fault is Accept or AcceptOtherTag.
    const bool accepted = faults_.end_answer == EndAnswer::Accept || faults_.end_answer == EndAnswer::AcceptOtherTag;
    if (loader_->end_ok() && accepted) {
      normal_pending_ = true;
      polls_ = 0;
    }
  } else {
    log_.push_back("unexpected");
  }
  return result;
}

int ReceiverModel::on_get_feature(std::span<std::uint8_t> buf) {
  std::lock_guard lock(mutex_);
  // After a transfer frame, the read is the loader's own answer; otherwise the stored reply is
  // copied from byte 1 on, zero-padded.
  if (to_loader_) return loader_->on_get_feature(buf);
  if (next_fails_) return -1;
  for (std::size_t i = 1; i < buf.size(); ++i) buf[i] = i - 1 < next_reply_.size() ? next_reply_[i - 1] : 0;
  return static_cast<int>(buf.size());
}

}  // namespace hid_emu::models
