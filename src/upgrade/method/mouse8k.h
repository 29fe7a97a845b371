#pragma once
// The 8K mice: MOUSE8K upgrades the mouse over USB through its boot device,
// MOUSE8KRF through its 2.4 GHz receiver. Both paths are those of the dual-path
// families (length checks, receiver entry, transfer, return check), run with the
// mouse's member row; the transfer and the return check live in
// mouse8k_transfer.h.
//
//   path        accepted file length          data from
//   USB         0x5000 .. 0x25800 bytes       0x5000
//   receiver    0x25800 bytes or more         0x10000

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/method/mouse8k_transfer.h"

#include <cstdint>
#include <optional>

namespace upgrade::method::mouse8k {

// The boot-device entry without wait or attempt lines and without handshake.
runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev device);
// Switches the mouse into boot mode through the receiver (F7 status, F8 command);
// a copy of the device once it reports boot mode, or none.
runtime::Task<std::optional<device_manage::OpenDev>> enter_boot_rf(device_manage::OpenDev device);

// MOUSE8K.
runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev device, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress);
// MOUSE8KRF.
runtime::Task<UpgradeResult> upgrade_device_rf(device_manage::OpenDev device, FirmwareBytes firmware,
                                               std::uint64_t packet_delay_ms, Progress progress);

}  // namespace upgrade::method::mouse8k
