#pragma once
// BK100 as virtual devices: the normal interface, which takes the enter-boot
// command 7F 55 AA 55 AA 00 00 82, and the boot loader (vendor id 0x3151,
// product id 0x4025), which takes the boot start (01), the download command
// (02, count u32), count raw 64-byte packets, the length check (83, count u32,
// answered with 0x01 at byte 1) and the closing command (7F). Every report is
// checked (report id, length, checksums, zero fill, order, counts); the packets
// make up the transfer buffer (image and 0xFF fill).

#include "hid_emu/hid_emu.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hid_emu::models {

class Bk100Device : public VirtualDevice {
 public:
  explicit Bk100Device(std::string path);
  int boot_commands() const;  // valid enter-boot commands taken
  std::vector<std::string> violations() const;
  int on_send_feature(std::span<const std::uint8_t> report) override;

 private:
  int boot_commands_ = 0;
  std::vector<std::string> violations_;
};

class Bk100BootLoader : public VirtualDevice {
 public:
  enum class Fault {
    None,
    FailBootStart,     // the 01 frame cannot be sent
    FailDownload,      // the 02 frame cannot be sent
    FailData,          // data packet `n` cannot be sent
    LengthSilent,      // the length check gets no answer (the read fails)
    LengthRefused,     // the length check is answered with byte 1 = 0x00
  };

  explicit Bk100BootLoader(std::string path);

  void set_fault(Fault fault, std::uint32_t n = 0);

  std::vector<std::uint8_t> buffer() const;      // the packets received, in order
  std::vector<std::string> violations() const;
  std::vector<std::string> trace() const;        // "01", "02", "data", "83", "7F" per accepted report
  std::optional<std::uint32_t> announced_count() const;
  bool closed() const;

  int on_send_feature(std::span<const std::uint8_t> report) override;
  int on_get_feature(std::span<std::uint8_t> buf) override;

 private:
  enum class State { Idle, Started, Data, Checked, Closed };
  void violation(std::string what);

  State state_ = State::Idle;
  Fault fault_ = Fault::None;
  std::uint32_t fault_n_ = 0;
  std::optional<std::uint32_t> count_;
  std::uint32_t packets_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::vector<std::string> violations_;
  std::vector<std::string> trace_;
  bool mute_ = false;
  std::vector<std::uint8_t> answer_;
};

}  // namespace hid_emu::models
