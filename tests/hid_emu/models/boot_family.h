#pragma once
// Virtual devices of the boot-device family (KPX, MOUSE, DANGLE1K, PAN108, and
// the boot-device side of KPX24 and the Nordic receiver).
//
// BootFamilyDevice: a device in its normal firmware. The enter-boot frame
// (7F 55 AA 55 AA 00 00 82) makes it leave the bus; its boot loader then
// appears as a BootLoaderDevice at a new path, after a chosen number of
// enumerations (or never, or through a callback for tests that list devices
// themselves). It answers the id probe 8F with its device id and every other
// command with zeros.
//
// BootLoaderDevice: the boot device (vid 0x3151, pid 0x4025). It answers the
// handshake BA FF with AB FF (or, as a fault, with AB 00 or BA FF), takes the start frame (BA C0), the 64-byte data
// packets and the end frame (BA C2), checks every frame (report id, length,
// zero fill, count, length and byte sum fields, order), reassembles the image
// and answers the end frame with AB at byte 0 and 55 at byte 4 when all was
// right. Fault switches cover the failures of the boot entry and the transfer.

#include "hid_emu/hid_emu.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hid_emu::models::boot_family {

inline constexpr std::uint16_t kBootVid = 0x3151;
inline constexpr std::uint16_t kBootPid = 0x4025;
inline constexpr std::uint16_t kUsagePage = 0xFF00;
inline constexpr std::uint16_t kUsage = 0x0001;
inline constexpr int kInterface = 1;
inline constexpr std::size_t kFrameSize = 66;
inline constexpr std::size_t kReplySize = 64;
inline constexpr std::size_t kPacketSize = 64;

// The 66-byte frame the host must send for a command: zero-filled, and with
// checksum7 the bitwise NOT of the sum of bytes 0..6 in byte 7.
Bytes wire_frame(std::span<const std::uint8_t> command, bool checksum7);

// Enumeration fields of a boot device at a path.
DeviceInfo boot_device_info(const std::string& path);

class BootLoaderDevice : public VirtualDevice {
 public:
  enum class EndAnswer {
    Accept,          // AB .. .. .. 55: accepted
    AcceptOtherTag,  // BA .. .. .. 55: byte 4 accepts, byte 0 is not AB
    Refuse,          // AB .. .. .. 00
    None,            // the read after the end frame fails
  };
  struct Faults {
    int handshake_misses = 0;          // the first n handshakes are answered AB 00
    bool handshake_silent = false;     // ... or not at all (the read fails)
    // Bytes 0 and 1 of a missed handshake's answer: AB 00, or BA FF (the
    // query echoed), each of which has one of the two bytes of AB FF.
    std::array<std::uint8_t, 2> handshake_miss_answer{0xAB, 0x00};
    std::optional<int> start_unanswered = 0;    // the first n start frames get no answer; nullopt: none ever
    std::optional<std::uint32_t> fail_packet = std::nullopt;          // the send of packet i fails
    std::optional<std::uint32_t> unplug_after_packet = std::nullopt;  // leaves the bus after taking packet i
    EndAnswer end_answer = EndAnswer::Accept;  // for a correct transfer; a wrong one is refused
  };

  explicit BootLoaderDevice(std::string path);
  explicit BootLoaderDevice(DeviceInfo info);

  void set_faults(Faults f);

  // One entry per frame taken: "handshake", "start", "packet", "end", "unexpected".
  std::vector<std::string> log() const;
  Bytes image() const;                   // the data bytes in packet order
  bool end_ok() const;                   // an end frame arrived and everything checked out
  int start_frames() const;
  std::uint32_t announced_length() const;
  std::uint32_t packets() const;
  // Frames that reached the device after a send failed or the device refused.
  int frames_after_failure() const;
  std::vector<std::string> errors() const;  // protocol violations in words

  int on_send_feature(std::span<const std::uint8_t> report) override;
  int on_get_feature(std::span<std::uint8_t> buf) override;

 private:
  void error_locked(std::string text) { errors_.push_back(std::move(text)); }
  void take_start_locked(std::span<const std::uint8_t> f);
  void take_end_locked(std::span<const std::uint8_t> f);
  void answer_locked(Bytes reply) {
    next_reply_ = std::move(reply);
    next_fails_ = false;
  }
  void no_answer_locked() { next_fails_ = true; }

  Faults faults_;
  std::vector<std::string> log_;
  std::vector<std::string> errors_;
  Bytes image_;
  bool started_ = false;
  bool ended_ = false;
  bool end_ok_ = false;
  bool failed_ = false;  // a send failed: nothing more should come
  int frames_after_failure_ = 0;
  int handshakes_ = 0;
  int starts_ = 0;
  std::uint32_t length_ = 0;
  std::uint32_t count_ = 0;
  std::uint32_t packets_ = 0;
  Bytes next_reply_;
  bool next_fails_ = false;
};

class BootFamilyDevice : public VirtualDevice {
 public:
  struct Options {
    // Enumerations after the enter-boot frame until the boot device shows
    // (0: the next one); nullopt: it never shows.
    std::optional<int> boot_after_enumerations = 0;
    // Called (on the HID call's thread, without locks) after the device left
    // the bus, instead of plugging the boot device; for tests that list
    // devices themselves.
    std::function<void(std::shared_ptr<BootLoaderDevice>)> on_boot = nullptr;
  };

  BootFamilyDevice(DeviceInfo info, std::shared_ptr<BootLoaderDevice> boot);
  BootFamilyDevice(DeviceInfo info, std::shared_ptr<BootLoaderDevice> boot, Options options);

  void set_device_id(std::uint32_t id);
  int enter_boot_frames() const;
  int frames() const;
  std::vector<std::string> errors() const;
  std::shared_ptr<BootLoaderDevice> boot() const { return boot_; }

  int on_send_feature(std::span<const std::uint8_t> report) override;
  int on_get_feature(std::span<std::uint8_t> buf) override;

 private:
  std::shared_ptr<BootLoaderDevice> boot_;
  Options options_;
  std::uint32_t device_id_ = 0;
  int enter_boot_ = 0;
  int frames_ = 0;
  Bytes next_reply_;
  std::vector<std::string> errors_;
};

}  // namespace hid_emu::models::boot_family
