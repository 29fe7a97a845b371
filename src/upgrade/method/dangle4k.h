/*
 * Declares the six DANGLE4K entry points, each forwarding to its dual_path counterpart: the boot
 * entries give the device to talk to or none, the upgrades an UpgradeResult.
 */
#pragma once
// DANGLE4K (USB path) and DANGLE4KRF (through the receiver): the receiver of the 4K products.

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/result.h"

#include <cstdint>
#include <optional>

namespace upgrade::method::dangle4k {

runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev dev, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress);
runtime::Task<UpgradeResult> upgrade_device_rf(device_manage::OpenDev dev, FirmwareBytes firmware,
                                               std::uint64_t packet_delay_ms, Progress progress);
// Goes through the boot-device search; enter_boot_rf below keeps the same handle and returns it
// once the receiver reports boot status.
runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev dev);
runtime::Task<std::optional<device_manage::OpenDev>> enter_boot_rf(device_manage::OpenDev dev);
runtime::Task<UpgradeResult> transfer_firmware(device_manage::OpenDev dev, Progress progress,
                                               std::uint64_t packet_delay_ms, FirmwareBytes firmware,
                                               std::uint32_t offset);
runtime::Task<bool> wait_rf_normal(device_manage::OpenDev dev);

}  // namespace upgrade::method::dangle4k
