#pragma once
// A 2.4 GHz receiver of the dual-path families (DANGLE4KRF, KEYBOARD8KRF,
// MOUSE8KRF). It answers the status query F7 with the mode of the 2.4 GHz side
// in bytes 7 and 8 (1 1: boot loader, 0 0: normal firmware), switches the
// 2.4 GHz side into its boot loader on F8 55 AA 55 AA 00 00 09, takes the OTA
// transfer on the same interface and returns to normal firmware after an
// accepted end frame.
//
// The transfer itself is checked and reassembled by a boot-family boot loader
// (boot_family::BootLoaderDevice) that the receiver feeds the frames to while
// its 2.4 GHz side runs the boot loader: report id, length, zero fill, count,
// length and byte-sum fields and the order of the frames.

#include "hid_emu/hid_emu.h"
#include "hid_emu/models/boot_family.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace hid_emu::models {

class ReceiverModel : public VirtualDevice {
 public:
  enum class Rf { Normal, Boot };
  using EndAnswer = boot_family::BootLoaderDevice::EndAnswer;

  struct Faults {
    // Status polls after F8 until the status shows the boot loader (1: the
    // first poll sees it); nullopt: never.
    std::optional<int> boot_after_polls = 1;
    // Status polls after an accepted end frame until normal firmware shows;
    // nullopt: never (the status keeps showing the boot loader).
    std::optional<int> normal_after_polls = 1;
    // The status answer carries this pair in bytes 7 and 8 whatever the mode.
    std::optional<std::pair<std::uint8_t, std::uint8_t>> status_pair;
    // The status answer fills only its first n bytes (the rest read as zero).
    std::optional<std::size_t> status_fill;
    // Status queries get no answer (the read fails).
    bool status_silent = false;
    // Faults of the transfer.
    std::optional<int> start_unanswered = 0;  // first n start frames unanswered; nullopt: all
    std::optional<std::uint32_t> fail_packet;  // the send of data packet i fails
    EndAnswer end_answer = EndAnswer::Accept;
  };

  explicit ReceiverModel(std::string path, Rf initial = Rf::Normal);

  void set_faults(Faults f);

  // One entry per frame: "status", "rf_boot", "start", "packet", "end", "unexpected".
  std::vector<std::string> log() const;
  Rf rf_state() const;
  Bytes image() const;
  bool end_ok() const;
  int start_frames() const;
  // Frames that broke the protocol, in words (the transfer's included).
  std::vector<std::string> errors() const;

  int on_send_feature(std::span<const std::uint8_t> report) override;
  int on_get_feature(std::span<std::uint8_t> buf) override;

 private:
  bool transfer_running_locked() const;
  Bytes status_reply_locked() const;

  Rf rf_;
  Faults faults_;
  // The 2.4 GHz side's boot loader; never on the bus itself.
  std::shared_ptr<boot_family::BootLoaderDevice> loader_;
  bool boot_pending_ = false;    // F8 taken, boot loader not shown yet
  bool normal_pending_ = false;  // end accepted, normal firmware not shown yet
  bool transfer_ended_ = false;
  int polls_ = 0;                // status polls since the last change was asked for
  bool to_loader_ = false;       // the last frame went to the boot loader
  Bytes next_reply_;
  bool next_fails_ = false;
  std::vector<std::string> log_;
  std::vector<std::string> errors_;
};

}  // namespace hid_emu::models
