#pragma once
// The upgrade driver: runs one upgrade of one device with one method. It
// reports 0.0, hands the device, the firmware, the packet pause and the
// progress target to the method's routine and returns the routine's result
// unchanged. It adds no retry, no final report and no switching of detection;
// those belong to the calling upgrade task and to the routines.

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/method/methods.h"
#include "upgrade/result.h"

#include <cstdint>

namespace upgrade {

// The shape of every method routine.
using Routine = runtime::Task<UpgradeResult> (*)(device_manage::OpenDev device, FirmwareBytes firmware,
                                                 std::uint64_t packet_delay_ms, Progress progress);

// The routine that serves a method; null for YC3123DANGLE and Unknow, which
// no routine serves.
Routine routine_for(method::UpgradeMethod method);

// Runs `method` on `device`. YC3123DANGLE and Unknow (and any value outside
// the enumeration) end with unknown_method_error() without touching the device.
runtime::Task<UpgradeResult> upgrade_driver(device_manage::OpenDev device, Progress progress,
                                            std::uint64_t packet_delay_ms, FirmwareBytes firmware,
                                            method::UpgradeMethod method);

}  // namespace upgrade
