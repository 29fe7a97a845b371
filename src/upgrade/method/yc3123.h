#pragma once
// YC3123: the boot-device entry without handshake, then the OTA transfer of the
// firmware from 0x10000 on with frames of its own (the count as 32 bits at byte
// 8, no length), start tries 50 ms apart, a 5 ms pause before the end exchange
// and an end answer that can also say the burn file does not match.

#include "device_manage/hid_normal.h"
#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/method/boot_entry.h"
#include "upgrade/method/ota.h"

#include <cstdint>
#include <optional>

namespace upgrade::method::yc3123 {

inline constexpr std::uint32_t kDataOffset = 0x10000;
inline constexpr std::uint64_t kStartPauseMs = 50;
inline constexpr std::uint64_t kEndPauseMs = 5;
// End answer: byte 0 echoes the frame tag, byte 2 gives the verdict.
inline constexpr std::uint8_t kAnswerTag = 0xBA;
inline constexpr std::size_t kVerdictByte = 2;
inline constexpr std::uint8_t kVerdictAccepted = 0x55;
inline constexpr std::uint8_t kVerdictMismatch = 0xA5;

// "烧录档不匹配": the boot loader says the burn file does not match the device.
UpgradeError file_mismatch_error();

// BA C0, six zero bytes, count (u32 LE): 12 bytes.
device_manage::hid_normal::Bytes start_frame(std::uint32_t count, std::uint32_t length);
// BA C2, six zero bytes, count (u32 LE), byte sum (u32 LE): 16 bytes.
device_manage::hid_normal::Bytes end_frame(std::uint32_t count, std::uint32_t sum, std::uint32_t length);
// Byte 0 must be 0xBA; byte 2 0x55 accepts, 0xA5 is the mismatch, anything else fails.
UpgradeResult judge_end(const device_manage::hid_normal::Reply& answer);

inline constexpr BootEntryOptions kEntryOptions{.wait_lines = true, .attempt_lines = true, .ba_ff_probe = false};
inline constexpr ota::Member kMember{
    .data_offset = kDataOffset,
    .count_line = false,
    .start_frame = start_frame,
    .start_pause_ms = kStartPauseMs,
    .end_pause_ms = kEndPauseMs,
    .end_read_delay_ms = ota::kShortReadDelayMs,
    .end_frame = end_frame,
    .end_line = ota::EndLine::None,
    .judge_end = judge_end,
};

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev device);

runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev device, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress);

}  // namespace upgrade::method::yc3123
