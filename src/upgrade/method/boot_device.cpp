/*
 * Finds the boot loader a device came up as after an enter-boot command. is_boot_device tests the
 * fixed boot ids and boot mode. find_boot_device scans normal_devs under its lock for the first
 * such entry missing from the snapshot taken before the command.
 */
#include "upgrade/method/boot_device.h"

#include "device_manage/state.h"

namespace upgrade::method {

bool is_boot_device(const device_manage::UsbDev& dev) {
  return dev.vid == kBootVid && dev.pid == kBootPid && dev.mode == device_manage::kModeBoot;
}

runtime::Task<std::optional<device_manage::OpenDev>> find_boot_device(
    const device_manage::PresentInterfaces& present_at_command) {
  auto list = co_await device_manage::device_manage().normal_devs.lock();
  for (const auto& entry : *list)
    if (is_boot_device(entry.dev) && !present_at_command.contains(device_manage::identity_of(entry.dev)))
      co_return entry;
  co_return std::nullopt;
}

}  // namespace upgrade::method
