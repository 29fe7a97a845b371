#pragma once
// The TOUCHSCREEN upgrade: the in-place boot protocol with the TOUCHSCREEN values.

#include "upgrade/method/inplace.h"

namespace upgrade::method::touch_screen {

inline runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev dev) {
  return inplace::enter_boot(inplace::kTouchScreen, std::move(dev));
}

inline runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev dev, FirmwareBytes firmware,
                                                   std::uint64_t packet_delay_ms, Progress progress) {
  return inplace::upgrade_device(inplace::kTouchScreen, std::move(dev), std::move(firmware), packet_delay_ms,
                                 std::move(progress));
}

}  // namespace upgrade::method::touch_screen
