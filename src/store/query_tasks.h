#pragma once
// The device queries of the device-upgrade page: file choice, version,
// pairing address and boot id. Each task marks itself busy under its
// callback's name for its whole run and shows its result in the page.

#include "runtime/runtime.h"
#include "ui_shell/ui_records.h"
#include "ui_shell/window_handle.h"
#include "upgrade/method/methods.h"

#include <string>

namespace store {

// Asks for a firmware file and shows its path and model text in upgrade_control.
runtime::Task<void> file_select_task(ui_shell::MainWindowWeak window, upgrade::method::UpgradeMethod method);

// Reads the versions of the open interface the row shows (at the row's path,
// with its identity; the open list stays locked for the whole exchange) and
// shows them in the row. Nothing is sent or shown when that interface is not open.
runtime::Task<void> get_verison_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row,
                                     upgrade::method::UpgradeMethod method);

// Reads the pairing address of the open interface the row shows (as above),
// keeps it in the entry and shows it.
runtime::Task<void> get_pair_address_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row);

// Finds the row's device again and shows its boot id in the row.
runtime::Task<void> get_boot_id_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row);

}  // namespace store
