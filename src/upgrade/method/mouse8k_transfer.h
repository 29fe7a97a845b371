#pragma once
// The transfer and the return check of the 8K mice, shared with the receiver
// families (dual_path). The MOUSE8K routines send their firmware with
// transfer_firmware and, on the receiver path, wait with wait_rf_normal.
// Their receiver entry is dual_path::enter_boot_rf(dual_path::kMouse8k, dev).

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/result.h"

#include <cstdint>

namespace upgrade::method::mouse8k {

// Reports 0.0, then sends the firmware from `offset` on to `dev`: start frame
// (up to 10 tries, "bac0res: {}" line, "bac0res failed"), 64-byte packets with
// the packet pause before each, end frame with its "cmd_ota_end_h: {}" line,
// success when byte 4 of the end answer is 0x55.
runtime::Task<UpgradeResult> transfer_firmware(device_manage::OpenDev dev, Progress progress,
                                               std::uint64_t packet_delay_ms, FirmwareBytes firmware,
                                               std::uint32_t offset);

// 2 s, then up to 10 status polls (F7) 100 ms apart until bytes 7 and 8 are 0.
runtime::Task<bool> wait_rf_normal(device_manage::OpenDev dev);

}  // namespace upgrade::method::mouse8k
