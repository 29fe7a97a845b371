/*
 * The MOUSE8K and MOUSE8KRF entry points, each a thin coroutine that awaits the matching dual_path
 * routine and passes its result on. The receiver entry and both upgrades select the mouse's row
 * with dual_path::kMouse8k.
 */
#include "upgrade/method/mouse8k.h"

#include "upgrade/method/dual_path.h"

namespace upgrade::method::mouse8k {

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev device) {
  // Unlike the other three calls, the USB boot entry takes no member row.
  auto result = co_await dual_path::enter_boot(std::move(device));
  co_return result;
}

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot_rf(device_manage::OpenDev device) {
  auto result = co_await dual_path::enter_boot_rf(dual_path::kMouse8k, std::move(device));
  co_return result;
}

runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev device, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress) {
  auto result = co_await dual_path::upgrade_device(dual_path::kMouse8k, std::move(device), std::move(firmware),
                                                   packet_delay_ms, std::move(progress));
  co_return result;
}

// Same arguments as upgrade_device; only the dual_path routine differs.
runtime::Task<UpgradeResult> upgrade_device_rf(device_manage::OpenDev device, FirmwareBytes firmware,
                                               std::uint64_t packet_delay_ms, Progress progress) {
  auto result = co_await dual_path::upgrade_device_rf(dual_path::kMouse8k, std::move(device), std::move(firmware),
                                                      packet_delay_ms, std::move(progress));
  co_return result;
}

}  // namespace upgrade::method::mouse8k
