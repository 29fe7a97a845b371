#pragma once
// The upgrade of one device row from the control upgrade panel: the methods
// come from the firmware part the panel names (or the device's defaults), the
// firmware from the built-in sources, the packet delay from the method.

#include "runtime/runtime.h"
#include "store/upgrade_gate.h"
#include "ui_shell/ui_records.h"
#include "ui_shell/window_handle.h"
#include "upgrade/method/methods.h"

#include <string>
#include <vector>

namespace store {

// The whole task: finds the device, chooses the methods, prints them after
// "Methods " and runs them. `ticket` keeps the upgrade gate closed until the
// task ends.
runtime::Task<void> start_upgrade_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row, std::string key,
                                       std::string part_name, UpgradeGate::Ticket ticket);

// Runs the methods one after the other on the row's device, each on its own
// part of one progress bar, with detection posting off from before the first
// transfer to the end. The first failure is shown and ends the run; at the end
// the progress key is cleared and the device is dropped so that detection
// opens it afresh.
runtime::Task<void> run_upgrade_methods(ui_shell::MainWindowWeak window, ui_shell::UiDDev row, std::string key,
                                        std::vector<upgrade::method::UpgradeMethod> methods);

}  // namespace store
