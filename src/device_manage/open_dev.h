#pragma once
// Opening command interfaces: open by path, probe the device id, make the
// first version query, then append the entry to normal_devs.

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/result.h"

#include <cstdint>

namespace device_manage {

// The id command and the id that marks a device in its boot loader.
inline constexpr std::uint8_t kCmdDeviceId = 0x8F;
inline constexpr std::uint32_t kBootModeDeviceId = 0xFFFFFFFF;
inline constexpr int kDeviceIdTries = 4;
inline constexpr std::uint64_t kDeviceIdPauseMs = 10;

// The device whose version is read when it is opened.
inline constexpr std::uint16_t kQueriedVid = 0x3151;
inline constexpr std::uint16_t kQueriedPid = 0x4026;

// Opens the record's path under the HID_API lock and builds its entry with a
// new handle; the error of a failed open otherwise.
runtime::Task<upgrade::Result<OpenDev>> open_normal_device(UsbDev record);

// The id probe: up to four tries of the id command; writes dev_id, and mode 2
// for an id of all ones.
runtime::Task<void> read_device_id(OpenDev& entry);

// The opening task of one new command interface (started by a detection pass,
// which has claimed the path in DeviceManage::opening_normal; the claim is
// released here when the task ends).
runtime::Task<void> open_normal_interface(UsbDev record);

}  // namespace device_manage
