#include "upgrade/method/mouse8k.h"

#include "upgrade/method/dual_path.h"

namespace upgrade::method::mouse8k {

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev device) {
  co_return co_await dual_path::enter_boot(std::move(device));
}

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot_rf(device_manage::OpenDev device) {
  co_return co_await dual_path::enter_boot_rf(dual_path::kMouse8k, std::move(device));
}

runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev device, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress) {
  co_return co_await dual_path::upgrade_device(dual_path::kMouse8k, std::move(device), std::move(firmware),
                                               packet_delay_ms, std::move(progress));
}

runtime::Task<UpgradeResult> upgrade_device_rf(device_manage::OpenDev device, FirmwareBytes firmware,
                                               std::uint64_t packet_delay_ms, Progress progress) {
  co_return co_await dual_path::upgrade_device_rf(dual_path::kMouse8k, std::move(device), std::move(firmware),
                                                  packet_delay_ms, std::move(progress));
}

}  // namespace upgrade::method::mouse8k
