#pragma once
// A flash part as a virtual device. It takes the start frame (B2, count u16,
// checksum at byte 7) and answers it with B2 01, then packets of the form
// 32, index u16, length, 00 00 00, checksum of bytes 0..6, data (1 to 56 bytes),
// zeros. Every report is checked (report id, length, checksum over the header
// only, index order, chunk lengths, zero fill); the data bytes make up the
// image. The count of the start frame is kept as announced (its low 16 bits):
// whether the packets match it is for the test to judge.

#include "hid_emu/hid_emu.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hid_emu::models {

class FlashDevice : public VirtualDevice {
 public:
  enum class Fault {
    None,
    StartSilent,  // the start frame gets no answer (the read fails)
    FailStart,    // the start frame cannot be sent
    FailData,     // data packet `n` cannot be sent
  };

  explicit FlashDevice(std::string path);

  void set_fault(Fault fault, std::uint32_t n = 0);
  // The answer to the start frame (default B2 01).
  void set_start_answer(std::vector<std::uint8_t> answer);

  std::vector<std::uint8_t> image() const;
  std::vector<std::string> violations() const;
  std::vector<std::string> trace() const;  // "start", "data" per accepted report
  std::optional<std::uint32_t> announced_count() const;
  std::uint32_t packets() const;

  int on_send_feature(std::span<const std::uint8_t> report) override;
  int on_get_feature(std::span<std::uint8_t> buf) override;

 private:
  void violation(std::string what);

  Fault fault_ = Fault::None;
  std::uint32_t fault_n_ = 0;
  std::vector<std::uint8_t> start_answer_;
  bool started_ = false;  // a start frame came (sent or not)
  std::optional<std::uint32_t> count_;
  std::uint32_t packets_ = 0;
  bool short_seen_ = false;
  std::vector<std::uint8_t> image_;
  std::vector<std::string> violations_;
  std::vector<std::string> trace_;
  bool mute_ = false;
  std::vector<std::uint8_t> answer_;
};

}  // namespace hid_emu::models
