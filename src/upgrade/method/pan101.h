#pragma once
// PAN101: the boot-device entry with the BA FF handshake, then the OTA transfer
// of the firmware from 0x8000 on, zero-padded to a multiple of 256 bytes; every
// length, count and sum of the transfer is taken from the padded data.

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/method/boot_entry.h"
#include "upgrade/method/ota.h"

#include <cstdint>
#include <optional>

namespace upgrade::method::pan101 {

inline constexpr std::uint32_t kDataOffset = 0x8000;
inline constexpr std::uint32_t kPadTo = 256;

inline constexpr BootEntryOptions kEntryOptions{.wait_lines = true, .attempt_lines = true, .ba_ff_probe = true};
inline constexpr ota::Member kMember{.data_offset = kDataOffset, .pad_to = kPadTo};

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev device);

runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev device, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress);

}  // namespace upgrade::method::pan101
