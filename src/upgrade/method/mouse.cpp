/*
 * Runs the MOUSE-family upgrade by handing the device to the shared boot-device entry and the OTA
 * transfer, with this family's entry options and the default transfer row, kMouseMember.
 */
#include "upgrade/method/mouse.h"

#include "upgrade/method/ota.h"

namespace upgrade::method::mouse {

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev dev) {
  return boot_device_entry(std::move(dev), kEntryOptions);
}

runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev dev, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress) {
  return ota::upgrade_through_boot_device(std::move(dev), std::move(firmware), packet_delay_ms,
                                          std::move(progress), kEntryOptions, ota::kMouseMember);
}

}  // namespace upgrade::method::mouse
