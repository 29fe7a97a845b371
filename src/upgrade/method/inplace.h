#pragma once
// The in-place boot protocol: a command switches the device's own command
// interface into its boot loader, and the firmware then goes over that same
// interface (no boot device shows up). Four device families speak it; they
// differ only in the values of their Member entry below.

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/result.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace upgrade::method::inplace {

inline constexpr std::size_t kPacketSize = 64;
// The start frame carries the packet count in 16 bits: the largest image is
// 65,535 full packets.
inline constexpr std::uint32_t kMaxPacketCount = 0xFFFF;
inline constexpr std::size_t kMaxImageSize = std::size_t{kMaxPacketCount} * kPacketSize;

// Short frames carry code, count or sum only; long frames (touch screen) are
// 64 bytes with 0x01 at byte 8, and so are its enter-boot command and probe.
enum class FrameShape : std::uint8_t { Short, Long };

// How the end frame is exchanged.
enum class EndExchange : std::uint8_t {
  Repeated,  // up to five attempts, 500 ms before each, answer read after 100 ms
  Once,      // 10 ms, then one exchange with the answer read after 1000 ms
};

// Everything that differs between the members.
struct Member {
  std::uint8_t command;             // enter-boot command code
  std::uint8_t probe;               // probe code; an echo of it at byte 0 is an answer
  std::uint64_t boot_wait_ms;       // wait after the enter-boot command
  std::uint64_t probe_retry_ms;     // sleep after a failed probe
  std::size_t image_offset;         // where the image starts in the file
  std::uint8_t start_code;          // start frame code
  std::uint8_t end_code;            // end frame code
  FrameShape shape;
  EndExchange end_exchange;
  bool pause_around_start;          // 100 ms before and after the start frame
};

//                                 command probe  wait   retry  offset   start end   shape              end exchange           pause
inline constexpr Member kMled{          0x40, 0xC0, 3000, 100,  0x10000, 0x41, 0xC1, FrameShape::Short, EndExchange::Repeated, true};
inline constexpr Member kNordicKeyboard{0x43, 0xC3, 3000, 1000, 0,       0x44, 0xC4, FrameShape::Short, EndExchange::Once,     false};
inline constexpr Member kOled{          0x30, 0xB0, 5000, 5000, 0x10000, 0x31, 0xB1, FrameShape::Short, EndExchange::Once,     false};
inline constexpr Member kTouchScreen{   0x30, 0xB0, 5000, 5000, 0x10000, 0x31, 0xB1, FrameShape::Long,  EndExchange::Once,     false};

// The largest file any member takes: the largest image after the member's offset.
inline constexpr std::size_t kMaxFileSize =
    std::max({kMled.image_offset, kNordicKeyboard.image_offset, kOled.image_offset, kTouchScreen.image_offset}) +
    kMaxImageSize;

// Sends the enter-boot command, waits and probes until the device reports its
// boot loader. Returns the same device, or none.
runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(Member member,
                                                                device_manage::OpenDev dev);

// Enters the boot loader and sends start frame, data packets and end frame.
// A file too short for the image, or whose image needs more than 65,535
// packets (the start frame's 16-bit count), fails with file_size_error()
// before anything is sent; a start frame that could not be sent fails with
// upgrade_failed_error() and no packet follows.
runtime::Task<UpgradeResult> upgrade_device(Member member, device_manage::OpenDev dev,
                                            FirmwareBytes firmware, std::uint64_t packet_delay_ms,
                                            Progress progress);

}  // namespace upgrade::method::inplace
