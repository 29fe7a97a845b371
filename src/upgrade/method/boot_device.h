#pragma once
// The boot device: the open command interface (vendor id 0x3151, product id
// 0x4025, boot mode) that a device shows while its boot loader runs.

#include "device_manage/records.h"
#include "device_manage/state.h"
#include "runtime/runtime.h"

#include <cstdint>
#include <optional>

namespace upgrade::method {

inline constexpr std::uint16_t kBootVid = 0x3151;
inline constexpr std::uint16_t kBootPid = 0x4025;

bool is_boot_device(const device_manage::UsbDev& dev);

// A copy (sharing the handle) of the first entry of normal_devs that is a boot
// device whose identity is not in `present_at_command` (the interfaces present
// just before the enter-boot command, device_manage::present_interfaces), or
// none. All boot loaders share one vid/pid, so a boot device that was on the bus
// before the command (another device left in its boot loader) is never taken,
// even when its entry was dropped and opened again since; the device's own boot
// loader under the device's freed path is taken, since its ids differ from the
// device's. Holds the list lock for the scan only; never waits or retries.
runtime::Task<std::optional<device_manage::OpenDev>> find_boot_device(
    const device_manage::PresentInterfaces& present_at_command);

}  // namespace upgrade::method
