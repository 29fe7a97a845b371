#pragma once
// The YC3016A boot loader as a virtual device: it takes frame 01, then per block
// frame 02 with the block index, 64 data packets and frame 03 with the sum of
// the last packet, and frame 04 with the entry guard; frame 05 with the abort
// guard drops the transfer. Every report is checked (report id, length, zero
// fill, order, index, sum, guards); the blocks it accepted make up the image.

#include "hid_emu/hid_emu.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hid_emu::models {

class Yc3016aBootLoader : public VirtualDevice {
 public:
  enum class Fault {
    None,
    RefuseOpen,      // frame 01 answered with byte 0 != 0x01
    RefuseHeader,    // frame 02 of `fault_block` refused
    RefuseCheck,     // frame 03 of `fault_block` refused
    RefuseClose,     // frame 04 refused
    MuteOpen,        // frame 01 gets no answer (the read fails)
    FailData,        // data packet `fault_packet` of `fault_block` cannot be sent
  };

  explicit Yc3016aBootLoader(std::string path);

  // `refusals` answers are refused before the frame is confirmed (5 or more:
  // never confirmed).
  void set_fault(Fault fault, int refusals = 1000, std::size_t fault_block = 0, std::size_t fault_packet = 0);

  // Frame 05 is refused (on its own switch, so that it can join any fault above).
  void set_refuse_abort(bool refuse);

  std::vector<std::uint8_t> image() const;       // the blocks accepted, in order
  std::vector<std::string> violations() const;   // protocol errors seen
  std::vector<std::string> trace() const;        // "01", "02 00", "data", "03", "04", "05" per report
  bool closed() const;
  bool aborted() const;

  int on_send_feature(std::span<const std::uint8_t> report) override;
  int on_get_feature(std::span<std::uint8_t> buf) override;

 private:
  enum class State { Idle, Open, InBlock, AwaitCheck, Closed, Aborted };
  void violation(std::string what);
  bool refuse_now(Fault f);
  void answer(bool confirm);

  State state_ = State::Idle;
  Fault fault_ = Fault::None;
  bool refuse_abort_ = false;
  int refusals_left_ = 0;
  std::size_t fault_block_ = 0;
  std::size_t fault_packet_ = 0;
  std::size_t block_ = 0;       // the block being received
  std::size_t packets_ = 0;     // packets of the current block
  std::uint32_t last_sum_ = 0;  // sum of the last packet received
  std::vector<std::uint8_t> current_;
  std::vector<std::uint8_t> image_;
  std::vector<std::string> violations_;
  std::vector<std::string> trace_;
  bool mute_ = false;
  std::vector<std::uint8_t> answer_;
};

}  // namespace hid_emu::models
