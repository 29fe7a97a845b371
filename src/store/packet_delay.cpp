/*
 * A switch picks the delay: OLED gives 10 ms, TOUCHSCREEN 20 ms, and any method not listed falls
 * through to 5 ms.
 */
#include "store/packet_delay.h"

namespace store {

std::uint64_t packet_delay_ms(upgrade::method::UpgradeMethod method) {
  using M = upgrade::method::UpgradeMethod;
  switch (method) {
    case M::KPX24:
    case M::OLED:
    case M::MLED:
    case M::DANGLE4K:
      return kSlowPacketDelayMs;
    case M::TOUCHSCREEN:
      return kTouchPacketDelayMs;
    default:
      return kDefaultPacketDelayMs;
  }
}

}  // namespace store
