#pragma once
// Virtual devices for device access: a command interface that answers the id
// and query commands from a script, and the enumeration fields of the
// interfaces the access tests use.

#include "hid_emu/hid_emu.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hid_emu::models {

// A command interface. Each frame is checked (report id 0, 67 bytes, the
// checksum byte where the command carries one). The answer to a command is
// taken from its queue of scripted answers first (none in the queue entry:
// the following read fails), then from its standing answer, else the reply
// is all zeros.
class CommandDevice : public VirtualDevice {
 public:
  explicit CommandDevice(DeviceInfo info);

  void answer(std::uint8_t command, Bytes reply);
  void answer_once(std::uint8_t command, std::optional<Bytes> reply);
  // The id command's standing answer: 8F and the id, little-endian, in bytes 1..4.
  void set_device_id(std::uint32_t id);
  // The id command is held this long (real time) before it is taken.
  void set_id_delay(std::chrono::milliseconds delay);

  std::vector<Bytes> frames() const;            // the 66-byte frames received
  std::vector<std::uint8_t> commands() const;   // byte 0 of every frame
  int count(std::uint8_t command) const;

  int on_send_feature(std::span<const std::uint8_t> report) override;

 private:
  std::map<std::uint8_t, Bytes> standing_;
  std::map<std::uint8_t, std::deque<std::optional<Bytes>>> queued_;
  std::vector<Bytes> frames_;
  std::chrono::milliseconds id_delay_{0};
};

// Enumeration fields of the interfaces in the access tests' support list.
DeviceInfo shown_device(const std::string& path);        // 3151:4026, support, MOUSE8K
DeviceInfo hidden_device(const std::string& path);       // 3151:4027, support, KPX (not shown in mode 1)
DeviceInfo receiver_device(const std::string& path);     // 3151:4028, support, DANGLE4K, dongle_common true
DeviceInfo receiver_false_device(const std::string& path);  // 3151:4029, support, DANGLE4K, dongle_common false
DeviceInfo boot_device(const std::string& path);         // 3151:4025, boot, MOUSE8K
DeviceInfo twice_listed_device(const std::string& path); // 3151:4030, boot (BK100) and support (KPX)
DeviceInfo boot_ids_device(const std::string& path);     // 3151:4025 on support's usage (matched by support)
DeviceInfo vendor_interface(const std::string& path, std::uint16_t vid = 0x1234, std::uint16_t pid = 0x5678);
DeviceInfo combined_interface(const std::string& path);  // 3151:4026 matched by support and vender
DeviceInfo unsupported_device(const std::string& path);  // nothing matches

// The id reply for a given id.
Bytes id_reply(std::uint32_t id);

}  // namespace hid_emu::models
