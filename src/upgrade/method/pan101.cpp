#include "upgrade/method/pan101.h"

namespace upgrade::method::pan101 {

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev device) {
  auto result = co_await boot_device_entry(std::move(device), kEntryOptions);
  co_return result;
}

runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev device, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress) {
  auto result = co_await ota::upgrade_through_boot_device(std::move(device), std::move(firmware), packet_delay_ms,
                                                          std::move(progress), kEntryOptions, kMember);
  co_return result;
}

}  // namespace upgrade::method::pan101
