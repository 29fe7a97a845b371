/*
 * Binds the DANGLE4K entry points to the shared dual-path upgrade by passing dual_path::kDangle4k
 * as the member. Its file length checks, RF status polling and step after an RF transfer all come
 * from that member's settings. enter_boot and wait_rf_normal take no member, since the USB-path
 * entry and the wait for normal status are the same for every dual-path family.
 */
#include "upgrade/method/dangle4k.h"

#include "upgrade/method/dual_path.h"

namespace upgrade::method::dangle4k {

runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev dev, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress) {
  co_return co_await dual_path::upgrade_device(dual_path::kDangle4k, std::move(dev), std::move(firmware),
                                               packet_delay_ms, std::move(progress));
}

runtime::Task<UpgradeResult> upgrade_device_rf(device_manage::OpenDev dev, FirmwareBytes firmware,
                                               std::uint64_t packet_delay_ms, Progress progress) {
  co_return co_await dual_path::upgrade_device_rf(dual_path::kDangle4k, std::move(dev), std::move(firmware),
                                                  packet_delay_ms, std::move(progress));
}

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev dev) {
  co_return co_await dual_path::enter_boot(std::move(dev));
}

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot_rf(device_manage::OpenDev dev) {
  co_return co_await dual_path::enter_boot_rf(dual_path::kDangle4k, std::move(dev));
}

// The offset replaces the member's transfer data_offset; the dual-path upgrades pass
// kUsbDataOffset or kRfDataOffset here.
runtime::Task<UpgradeResult> transfer_firmware(device_manage::OpenDev dev, Progress progress,
                                               std::uint64_t packet_delay_ms, FirmwareBytes firmware,
                                               std::uint32_t offset) {
  co_return co_await dual_path::transfer_firmware(dual_path::kDangle4k, std::move(dev), std::move(progress),
                                                  packet_delay_ms, std::move(firmware), offset);
}

runtime::Task<bool> wait_rf_normal(device_manage::OpenDev dev) {
  co_return co_await dual_path::wait_rf_normal(std::move(dev));
}

}  // namespace upgrade::method::dangle4k
