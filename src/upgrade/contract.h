#pragma once
// The contract between the upgrade driver and the method routines: the firmware
// they are given, the error value, the packet pause and the progress targets.

#include "upgrade/result.h"
#include "ui_shell/window_handle.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace upgrade {

using FirmwareBytes = std::vector<std::uint8_t>;

// "当前升级为Unknow, 无法升级!!!"
UpgradeError unknown_method_error();

// Failures shared by several protocol families (texts in upgrade/texts.h).
UpgradeError enter_boot_error();      // the boot loader could not be reached
UpgradeError send_data_error();       // a firmware data packet could not be sent
UpgradeError upgrade_failed_error();  // the device refused or did not confirm the image
UpgradeError file_size_error();       // the image is too short for the data offset

// Reports a run's progress as the fraction itself.
struct ProgressTarget {
  ui_shell::MainWindowWeak window;
  std::string key;
  void report(float p) const;
  void finish() const;
};

// Reports a run's progress on its part of the bar: base + p * span.
struct RangedProgress {
  ui_shell::MainWindowWeak window;
  std::string key;
  float base = 0.0f;
  float span = 1.0f;
  void report(float p) const;
  void finish() const;
  // The part of method i of n: base i / n, span 1 / n.
  static RangedProgress for_method(ui_shell::MainWindowWeak window, std::string key, std::size_t index,
                                   std::size_t count);
};

// Either kind of target; routines are written once against this.
class Progress {
 public:
  Progress(ProgressTarget t) : v_(std::move(t)) {}
  Progress(RangedProgress t) : v_(std::move(t)) {}
  void report(float p) const {
    std::visit([p](const auto& t) { t.report(p); }, v_);
  }
  void finish() const {
    std::visit([](const auto& t) { t.finish(); }, v_);
  }
  // The fraction of packet i of count, as every routine reports it.
  static float fraction(std::size_t i, std::size_t count) {
    return static_cast<float>(i) / static_cast<float>(count);
  }

 private:
  std::variant<ProgressTarget, RangedProgress> v_;
};

}  // namespace upgrade
