#pragma once
// MOUSE, DANGLE1K and PAN108 (one routine): boot-device entry with wait and
// attempt lines and the BA FF handshake, then the OTA transfer of the firmware
// from 0x10000; the end answer must carry 55 at byte 4.

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/method/boot_entry.h"

#include <cstdint>
#include <optional>

namespace upgrade::method::mouse {

inline constexpr BootEntryOptions kEntryOptions{.wait_lines = true, .attempt_lines = true, .ba_ff_probe = true};

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev dev);

runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev dev, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress);

}  // namespace upgrade::method::mouse
