/*
 * Binds KPX24's constant rows to the shared routines. enter_boot runs the boot-device entry with
 * kEntryOptions, and upgrade_device hands the whole run, entry included, to the OTA boot-device
 * upgrade with kEntryOptions and kTransfer.
 */
#include "upgrade/method/kpx24.h"

namespace upgrade::method::kpx24 {

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev dev) {
  co_return co_await boot_device_entry(std::move(dev), kEntryOptions);
}

runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev dev, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress) {
  co_return co_await ota::upgrade_through_boot_device(std::move(dev), std::move(firmware), packet_delay_ms,
                                                      std::move(progress), kEntryOptions, kTransfer);
}

}  // namespace upgrade::method::kpx24
