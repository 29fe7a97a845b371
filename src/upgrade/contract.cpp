/*
 * Builds the shared upgrade error values and forwards progress fractions to the device store for
 * the row named by key.
 */
#include "upgrade/contract.h"

#include "store/posting.h"
#include "upgrade/texts.h"

namespace upgrade {

UpgradeError unknown_method_error() { return UpgradeError("当前升级为Unknow, 无法升级!!!"); }
UpgradeError enter_boot_error() { return UpgradeError(texts::kEnterBootFailed); }
UpgradeError send_data_error() { return UpgradeError(texts::kSendDataFailed); }
UpgradeError upgrade_failed_error() { return UpgradeError(texts::kUpgradeFailedReplug); }
UpgradeError file_size_error() { return UpgradeError(texts::kFirmwareSizeWrong); }

void ProgressTarget::report(float p) const { device_store::set_progress(window, key, p); }
// finish sends exactly 1.0 rather than the last fraction, which can be below it.
void ProgressTarget::finish() const { device_store::set_progress(window, key, 1.0f); }

void RangedProgress::report(float p) const {
  // Example: base 0.5, span 0.5 and p 0.4 report 0.7.
  const float scaled = p * span;
  device_store::set_progress(window, key, base + scaled);
}
void RangedProgress::finish() const { device_store::set_progress(window, key, base + span); }

RangedProgress RangedProgress::for_method(ui_shell::MainWindowWeak window, std::string key, std::size_t index,
                                          std::size_t count) {
  // Method 1 of 4 gets base 0.25 and span 0.25, so its part runs from 0.25 to 0.5.
  const float n = static_cast<float>(count);
  return RangedProgress{std::move(window), std::move(key), static_cast<float>(index) / n, 1.0f / n};
}

}  // namespace upgrade
