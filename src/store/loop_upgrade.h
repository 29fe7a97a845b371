#pragma once
// The upgrades of the device-upgrade page: one cycle ("Upgrade") or cycle after
// cycle ("Upgrade(∞)") with the user's firmware, method and packet delay, each
// cycle counted in DeviceStore.upgrade_count; and the stop request that ends
// every running loop after its current cycle.

#include "runtime/async_mutex.h"
#include "runtime/runtime.h"
#include "store/upgrade_gate.h"
#include "ui_shell/ui_records.h"
#include "ui_shell/window_handle.h"
#include "upgrade/contract.h"
#include "upgrade/method/methods.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace store {

// The one flag shared by the loop and stop requests and every running loop.
using LoopFlag = runtime::Guarded<bool>;

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Whole seconds from start to end, fractions dropped; 0 when end lies before start.
std::uint64_t whole_seconds(std::chrono::system_clock::time_point start, std::chrono::system_clock::time_point end);

struct LoopUpgradeJob {
  ui_shell::MainWindowWeak window;
  ui_shell::UiDDev row;
  std::string key;  // the row's path: the progress key and the entry to drop at the end
  upgrade::method::UpgradeMethod method = upgrade::method::UpgradeMethod::Unknow;
  upgrade::FirmwareBytes firmware;
  std::uint64_t packet_delay_ms = 0;
  bool endless = false;
  std::shared_ptr<LoopFlag> flag;
  WallClock clock = [] { return std::chrono::system_clock::now(); };  // times the driver runs
};

// The loop task. `ticket` keeps the upgrade gate closed until the task ends
// (none when the caller holds no gate).
runtime::Task<void> loop_upgrade_task(LoopUpgradeJob job, std::optional<UpgradeGate::Ticket> ticket);

// The stop request: clears the flag and says that the loops end after their
// current cycle.
runtime::Task<void> stop_loop_upgrade_task(ui_shell::MainWindowWeak window, std::shared_ptr<LoopFlag> flag);

}  // namespace store
