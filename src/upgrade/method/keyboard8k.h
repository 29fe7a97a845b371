/*
 * Declares the USB-path and receiver-path upgrades of the 8K keyboards, together with their boot
 * entries and the shared transfer. The signatures match dual_path's operations without the Member
 * argument. The boot entries return the device to transfer to, or none.
 */
#pragma once
// KEYBOARD8K (USB path) and KEYBOARD8KRF (through the receiver): the 8K keyboards.

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/result.h"

#include <cstdint>
#include <optional>

namespace upgrade::method::keyboard8k {

runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev dev, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress);
runtime::Task<UpgradeResult> upgrade_device_rf(device_manage::OpenDev dev, FirmwareBytes firmware,
                                               std::uint64_t packet_delay_ms, Progress progress);
runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev dev);
runtime::Task<std::optional<device_manage::OpenDev>> enter_boot_rf(device_manage::OpenDev dev);
// offset is where the transfer starts reading the file; the two upgrade paths choose it.
runtime::Task<UpgradeResult> transfer_firmware(device_manage::OpenDev dev, Progress progress,
                                               std::uint64_t packet_delay_ms, FirmwareBytes firmware,
                                               std::uint32_t offset);

}  // namespace upgrade::method::keyboard8k
