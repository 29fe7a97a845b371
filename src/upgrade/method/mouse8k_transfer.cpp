/*
 * Binds the shared dual_path transfer to the 8K mouse's row and re-exports the receiver wait
 * unchanged, so the MOUSE8K routines call these two without naming dual_path themselves.
 */
#include "upgrade/method/mouse8k_transfer.h"

#include "upgrade/method/dual_path.h"

namespace upgrade::method::mouse8k {

runtime::Task<UpgradeResult> transfer_firmware(device_manage::OpenDev dev, Progress progress,
                                               std::uint64_t packet_delay_ms, FirmwareBytes firmware,
                                               std::uint32_t offset) {
  // The start offset is the caller's argument, passed through unchanged.
  co_return co_await dual_path::transfer_firmware(dual_path::kMouse8k, std::move(dev), std::move(progress),
                                                  packet_delay_ms, std::move(firmware), offset);
}

runtime::Task<bool> wait_rf_normal(device_manage::OpenDev dev) {
  co_return co_await dual_path::wait_rf_normal(std::move(dev));
}

}  // namespace upgrade::method::mouse8k
