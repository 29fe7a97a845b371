#pragma once
// The way into the boot loader shared by the boot-device family: send the
// enter-boot command, wait, search normal_devs for the boot device (the
// detection loop opens it meanwhile) and, for some members, confirm it with the
// BA FF handshake. Each family's enter_boot is boot_device_entry with its own
// options:
//
//   family                                  wait_lines attempt_lines ba_ff_probe
//   kpx, yc3123, yc3016a, bk100, kpx24        yes        yes           no
//   mouse (MOUSE, DANGLE1K, PAN108), pan101   yes        yes           yes
//   mouse8k (USB path), dangle4k, keyboard8k  no         no            no
//   nordic_dangle                             no         yes           no
//
// A device already in boot mode is returned at once: nothing is printed or sent.
// Otherwise only a boot device that was not on the bus just before the
// enter-boot command counts (see find_boot_device): one that was there before it
// (another device left in its boot loader), listed or not, opened or not, is
// never written to, and when none comes up the entry fails.

#include "device_manage/hid_normal.h"
#include "device_manage/records.h"
#include "runtime/runtime.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace upgrade::method {

struct BootEntryOptions {
  bool wait_lines = false;     // "开始等待" / "等待结束" around the wait after the command
  bool attempt_lines = false;  // "!!!!!!!!!!!! {n}" before every search attempt
  bool ba_ff_probe = false;    // the boot loader must answer BA FF with AB FF
};

// The four bytes the boot loaders require after a boot command code.
inline constexpr std::array<std::uint8_t, 4> kEntryGuard{0x55, 0xAA, 0x55, 0xAA};
inline constexpr std::uint8_t kEnterBootCode = 0x7F;

inline constexpr std::uint64_t kAfterCommandWaitMs = 1000;
inline constexpr int kSearchAttempts = 10;
inline constexpr std::uint64_t kAfterSearchWaitMs = 2000;
inline constexpr int kProbeTries = 10;
inline constexpr std::uint64_t kProbeReadDelayMs = 100;
inline constexpr std::uint64_t kAfterProbeMissWaitMs = 200;

// 7F, the entry guard, 00 00, 00 (the transport writes the checksum 0x82 into byte 7).
device_manage::hid_normal::Bytes enter_boot_command();
// The command's first 8 bytes as they go on the wire (checksum included).
device_manage::hid_normal::Bytes enter_boot_wire_bytes();
// "发进入boot命令 0x7f , 0x55 , 0xaa , 0x55 , 0xaa, 0x00, 0x00, 0x82\n"
std::string enter_boot_line();

// The boot device to talk to (or the device itself when it is in boot mode), or none.
runtime::Task<std::optional<device_manage::OpenDev>> boot_device_entry(device_manage::OpenDev dev,
                                                                       BootEntryOptions options);

}  // namespace upgrade::method
