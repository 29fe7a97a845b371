#pragma once
// The device-store initialiser: registers the handlers of every DeviceStore
// callback and sets the properties the logic fixes at start-up.

#include "store/upgrade_gate.h"
#include "ui_shell/window_handle.h"

namespace ui_shell {
class DeviceStore;
class MainWindow;
}  // namespace ui_shell

namespace store::device_store {

// Sets merge_upgrade to true and control_names to ["USB"], and registers the
// handlers: packet delay, file choice, pairing address, version, boot id, stop
// and loop upgrade, control-panel upgrade. The loop and control-panel upgrades
// share `gate`: while one runs, further requests of either kind are ignored.
void init(ui_shell::DeviceStore& store, const ui_shell::MainWindowWeak& window, UpgradeGate gate = {});
void init(ui_shell::MainWindow& window);

}  // namespace store::device_store
