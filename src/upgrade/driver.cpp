/*
 * Maps each upgrade method to the coroutine routine that drives it, and runs one upgrade through
 * that routine. routine_for is a plain switch that returns function pointers, so several methods
 * can share a routine and a method without one yields null. upgrade_driver reports 0, looks the
 * routine up and awaits it, passing the device, firmware and progress along by move.
 */
#include "upgrade/driver.h"

#include "upgrade/method/bk100.h"
#include "upgrade/method/dangle4k.h"
#include "upgrade/method/flash.h"
#include "upgrade/method/keyboard8k.h"
#include "upgrade/method/kpx.h"
#include "upgrade/method/kpx24.h"
#include "upgrade/method/mled.h"
#include "upgrade/method/mouse.h"
#include "upgrade/method/mouse8k.h"
#include "upgrade/method/nordic_dangle.h"
#include "upgrade/method/nordic_keyboard.h"
#include "upgrade/method/oled.h"
#include "upgrade/method/pan101.h"
#include "upgrade/method/touch_screen.h"
#include "upgrade/method/yc3016a.h"
#include "upgrade/method/yc3123.h"

namespace upgrade {

using method::UpgradeMethod;

Routine routine_for(UpgradeMethod m) {
  switch (m) {
    case UpgradeMethod::KPX: return method::kpx::upgrade_device;
    case UpgradeMethod::KPX24: return method::kpx24::upgrade_device;
    case UpgradeMethod::YC3016A: return method::yc3016a::upgrade_device;
    case UpgradeMethod::OLED: return method::oled::upgrade_device;
    case UpgradeMethod::MLED: return method::mled::upgrade_device;
    // MOUSE, DANGLE1K and PAN108 share the mouse routine; a routine gets no method value, so it
    // cannot tell them apart.
    case UpgradeMethod::MOUSE:
    case UpgradeMethod::DANGLE1K:
    case UpgradeMethod::PAN108: return method::mouse::upgrade_device;
    case UpgradeMethod::MOUSE8K: return method::mouse8k::upgrade_device;
    // The RF variants use separate entry points in the same method namespace.
    case UpgradeMethod::MOUSE8KRF: return method::mouse8k::upgrade_device_rf;
    case UpgradeMethod::DANGLE4K: return method::dangle4k::upgrade_device;
    case UpgradeMethod::DANGLE4KRF: return method::dangle4k::upgrade_device_rf;
    case UpgradeMethod::KEYBOARD8K: return method::keyboard8k::upgrade_device;
    case UpgradeMethod::KEYBOARD8KRF: return method::keyboard8k::upgrade_device_rf;
    case UpgradeMethod::NORDICDANGLE: return method::nordic_dangle::upgrade_device;
    case UpgradeMethod::NORDICKEYBOARD: return method::nordic_keyboard::upgrade_device;
    case UpgradeMethod::FLASH: return method::flash::upgrade_device;
    case UpgradeMethod::YC3123: return method::yc3123::upgrade_device;
    case UpgradeMethod::BK100: return method::bk100::upgrade_device;
    case UpgradeMethod::TOUCHSCREEN: return method::touch_screen::upgrade_device;
    case UpgradeMethod::PAN101: return method::pan101::upgrade_device;
    case UpgradeMethod::YC3123DANGLE:
    case UpgradeMethod::Unknow: return nullptr;
  }
  // Reached for a value that no case names, such as an out-of-range cast.
  return nullptr;
}

// Parameters are taken by value so that the coroutine frame owns them across suspensions.
runtime::Task<UpgradeResult> upgrade_driver(device_manage::OpenDev device, Progress progress,
                                            std::uint64_t packet_delay_ms, FirmwareBytes firmware,
                                            UpgradeMethod method) {
  // The report comes first, so the bar is reset even when the method turns out to be unknown.
  progress.report(0.0f);
  const Routine routine = routine_for(method);
  if (!routine) co_return unknown_method_error();
  // The firmware was handed over by value: the routine owns that copy.
  auto result = co_await routine(std::move(device), std::move(firmware), packet_delay_ms, std::move(progress));
  co_return result;
}

}  // namespace upgrade
