#pragma once
// Finds the open entry of normal_devs that belongs to a device row of the UI,
// waiting for it to appear (for instance after the device was reset).

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "ui_shell/ui_records.h"

#include <cstdint>
#include <optional>

namespace unitys {

inline constexpr int kFindAttempts = 10;
inline constexpr std::uint64_t kFindRetryWaitMs = 1000;

// Device ids that name no device: none was read, or the boot-mode answer.
inline constexpr std::uint32_t kNoDeviceId = 0;
inline constexpr std::uint32_t kBootDeviceId = 0xFFFFFFFF;

// Whether an open entry belongs to the row: a Device row by path, or by its
// device id when that is a real id; Dongle and Boot rows by path alone. A path
// matches only with the row's whole interface identity (see row_shows).
bool row_matches(const ui_shell::UiDDev& row, const device_manage::UsbDev& dev);

// A copy (sharing the handle) of the first matching entry in list order; up to
// 10 attempts with a 1 s wait after every miss; none after the tenth.
runtime::Task<std::optional<device_manage::OpenDev>> find_same_device(ui_shell::UiDDev row);

}  // namespace unitys
