#pragma once
// The packet delay of an upgrade method: what the device-upgrade page proposes
// for a method and what the control-panel upgrade uses.

#include "upgrade/method/methods.h"

#include <cstdint>

namespace store {

inline constexpr std::uint64_t kSlowPacketDelayMs = 10;    // KPX24, OLED, MLED, DANGLE4K
inline constexpr std::uint64_t kTouchPacketDelayMs = 20;   // TOUCHSCREEN
inline constexpr std::uint64_t kDefaultPacketDelayMs = 5;  // every other method, Unknow included

std::uint64_t packet_delay_ms(upgrade::method::UpgradeMethod method);

}  // namespace store
