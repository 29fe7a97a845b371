#pragma once
// A device of the in-place boot family as a virtual device. Its normal firmware
// takes the enter-boot command (C 55 AA 55 AA 00 00 cs, touch screen with 01 at
// byte 8) and switches the same interface into its boot loader; the boot
// loader answers the probe (echo of the probe code at byte 0, state at byte 1),
// takes the start frame with the packet count, the raw data packets and the end
// frame with the byte sum, and answers the end frame with 0x55 at byte 1.
// Every report is checked (report id, length, checksum at byte 7, marker at
// byte 8, zero fill, order, count, sum); the packets make up the image.

#include "hid_emu/hid_emu.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hid_emu::models {

// What the device expects, per family (written from the wire formats, not
// taken from the host's tables).
struct InplaceSpec {
  std::uint8_t command;
  std::uint8_t probe;
  std::uint8_t start_code;
  std::uint8_t end_code;
  bool long_frames;  // touch screen: 0x01 at byte 8, 64-byte start and end frames
};

inline constexpr InplaceSpec kMledSpec{0x40, 0xC0, 0x41, 0xC1, false};
inline constexpr InplaceSpec kOledSpec{0x30, 0xB0, 0x31, 0xB1, false};
inline constexpr InplaceSpec kNordicKeyboardSpec{0x43, 0xC3, 0x44, 0xC4, false};
inline constexpr InplaceSpec kTouchScreenSpec{0x30, 0xB0, 0x31, 0xB1, true};

class InplaceDevice : public VirtualDevice {
 public:
  enum class Fault {
    None,
    FailEnterBoot,  // the enter-boot report cannot be sent
    ProbeSilent,    // the first `n` probes get no answer (the read fails)
    ProbeWrongEcho, // the first `n` probes are answered with another byte 0
    ProbeNotBoot,   // probes are echoed with byte 1 = 0x00 (not the boot loader)
    FailStart,      // the start frame cannot be sent
    FailData,       // data packet `n` cannot be sent
    EndSilent,      // the first `n` end frames get no answer
    EndRefused,     // the first `n` end frames are answered with byte 1 = 0x00
  };

  InplaceDevice(std::string path, InplaceSpec spec);

  void set_fault(Fault fault, std::uint32_t n = 1);

  std::vector<std::uint8_t> image() const;       // the data packets, 64 bytes each, in order
  std::vector<std::string> violations() const;   // protocol errors seen
  std::vector<std::string> trace() const;        // "boot", "probe", "start", "data", "end" per accepted report
  std::uint32_t announced_count() const;         // the count of the start frame
  bool done() const;                             // an end frame was accepted

  int on_send_feature(std::span<const std::uint8_t> report) override;
  int on_get_feature(std::span<std::uint8_t> buf) override;

 private:
  enum class State { Normal, Boot, Data, Done };
  void violation(std::string what);
  bool take_fault(Fault f);
  void answer(std::uint8_t byte0, std::uint8_t byte1);

  InplaceSpec spec_;
  State state_ = State::Normal;
  Fault fault_ = Fault::None;
  std::uint32_t fault_n_ = 0;
  bool have_start_ = false;
  std::uint32_t count_ = 0;
  std::uint32_t packets_ = 0;
  std::uint32_t sum_ = 0;
  std::vector<std::uint8_t> image_;
  std::vector<std::string> violations_;
  std::vector<std::string> trace_;
  bool mute_ = false;
  std::vector<std::uint8_t> answer_;
};

}  // namespace hid_emu::models
