#pragma once
// NORDICDANGLE: the Nordic USB receivers. The receiver is sent into its boot
// loader with the boot-device entry (attempt lines only) and the whole file is
// sent to the boot device with the OTA transfer; byte 4 = 0x55 of the end
// answer means success.

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/method/boot_entry.h"
#include "upgrade/method/ota.h"
#include "upgrade/result.h"

#include <cstdint>
#include <optional>

namespace upgrade::method::nordic_dangle {

inline constexpr BootEntryOptions kEntryOptions{.wait_lines = false, .attempt_lines = true, .ba_ff_probe = false};
// The whole file is the image; lines, start tries and end exchange as the MOUSE family.
inline constexpr ota::Member kTransfer{.data_offset = 0};

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev dev);
runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev dev, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress);

}  // namespace upgrade::method::nordic_dangle
