#pragma once
// The BK100 upgrade: the boot-device entry, then a boot-start command, a 5 s
// pause, a download command announcing the packet count, the image from 0x8080
// in full 64-byte packets (the last filled with 0xFF), a length check the boot
// loader must confirm and a closing command.

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/method/ota.h"
#include "upgrade/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace upgrade::method::bk100 {

inline constexpr std::size_t kImageOffset = 0x8080;
// The download and length-check frames carry the packet count in 32 bits, so
// the protocol sets no limit of its own; its image is bounded like the OTA
// transfer's data part.
inline constexpr std::size_t kMaxFileSize = kImageOffset + ota::kMaxDataSize;

// The boot device to talk to (the device itself when it is in boot mode), or none.
runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev dev);

runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev dev, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress);

}  // namespace upgrade::method::bk100
