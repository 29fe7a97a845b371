#pragma once
// The boot device: the open command interface (vendor id 0x3151, product id
// 0x4025, boot mode) that a device shows while its boot loader runs.

#include "device_manage/records.h"
#include "runtime/runtime.h"

#include <cstdint>
#include <optional>

namespace upgrade::method {

inline constexpr std::uint16_t kBootVid = 0x3151;
inline constexpr std::uint16_t kBootPid = 0x4025;

bool is_boot_device(const device_manage::UsbDev& dev);

// A copy (sharing the handle) of the first entry of normal_devs that is a boot
// device, or none. Holds the list lock for the scan only; never waits or retries.
runtime::Task<std::optional<device_manage::OpenDev>> find_boot_device();

}  // namespace upgrade::method
