#pragma once
// KPX24: the device is sent into its boot loader with the boot-device entry
// (wait and attempt lines) and the image from 0x10000 on goes to the boot
// device with the OTA transfer. The end answer is printed bare and not judged:
// a transfer whose start frame was answered and whose packets and end frame all
// went out succeeds; an end frame that could not be sent fails with the upgrade-
// failure text. A file shorter than 0x10000 bytes fails before anything is sent.

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/method/boot_entry.h"
#include "upgrade/method/ota.h"
#include "upgrade/result.h"

#include <cstdint>
#include <optional>

namespace upgrade::method::kpx24 {

inline constexpr std::uint32_t kDataOffset = 0x10000;
inline constexpr std::uint64_t kEndPauseMs = 5;

inline constexpr BootEntryOptions kEntryOptions{.wait_lines = true, .attempt_lines = true, .ba_ff_probe = false};
inline constexpr ota::Member kTransfer{
    .data_offset = kDataOffset,
    .end_pause_ms = kEndPauseMs,
    .end_read_delay_ms = ota::kShortReadDelayMs,
    .end_line = ota::EndLine::Bare,
    .judge_end = ota::end_not_judged,
};

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev dev);
runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev dev, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress);

}  // namespace upgrade::method::kpx24
