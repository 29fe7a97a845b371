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
// device opened after the mark (device_manage::open_order_mark, taken before the
// enter-boot command), or none. All boot loaders share one vid/pid, so a boot
// device that was already open at the mark (another device left in its boot
// loader) is never taken, even when a later one has the same path. Holds the
// list lock for the scan only; never waits or retries.
runtime::Task<std::optional<device_manage::OpenDev>> find_boot_device(device_manage::OpenOrder opened_after);

}  // namespace upgrade::method
