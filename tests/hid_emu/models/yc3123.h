#pragma once
// The YC3123 boot loader as a virtual device (vid 0x3151, pid 0x4025). It takes
// the 12-byte start frame (BA C0, six zeros, the packet count as 32 bits), the
// data packets and the 16-byte end frame (BA C2, six zeros, count, byte sum),
// checks every report (report id, length, zero fill, count and sum fields,
// order) and answers the end frame with BA at byte 0 and 55 at byte 2 when all
// was right. The frames carry no length, so the image it reassembles is the
// packets as they arrived: the data followed by the zero fill of the last one.

#include "hid_emu/hid_emu.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hid_emu::models {

class Yc3123BootLoader : public VirtualDevice {
 public:
  enum class EndAnswer {
    Accept,    // BA 00 55
    Mismatch,  // BA 00 A5: the burn file does not match
    OtherTag,  // AB 00 55: byte 0 is not BA
    Refuse,    // BA 00 00
    None,      // the read after the end frame fails
  };
  struct Faults {
    std::optional<int> start_unanswered = 0;    // first n start frames unanswered; nullopt: all
    std::optional<std::uint32_t> fail_packet;   // the send of packet i fails
    EndAnswer end_answer = EndAnswer::Accept;   // for a correct transfer; a wrong one is refused
    std::uint8_t end_byte1 = 0x00;              // byte 1 of the end answer (plays no part)
  };

  explicit Yc3123BootLoader(std::string path);

  void set_faults(Faults f);

  std::vector<std::uint8_t> image() const;
  std::vector<std::string> log() const;       // "start", "packet", "end", "unexpected"
  std::vector<std::string> violations() const;
  bool end_ok() const;
  std::uint32_t announced_count() const;
  int frames_after_failure() const;

  int on_send_feature(std::span<const std::uint8_t> report) override;
  int on_get_feature(std::span<std::uint8_t> buf) override;

 private:
  void answer_locked(std::vector<std::uint8_t> reply);

  Faults faults_;
  bool started_ = false;
  bool ended_ = false;
  bool end_ok_ = false;
  bool failed_ = false;
  int frames_after_failure_ = 0;
  int starts_ = 0;
  std::uint32_t count_ = 0;
  std::uint32_t packets_ = 0;
  std::vector<std::uint8_t> image_;
  std::vector<std::string> log_;
  std::vector<std::string> violations_;
  std::vector<std::uint8_t> reply_;
  bool silent_ = false;
};

}  // namespace hid_emu::models
