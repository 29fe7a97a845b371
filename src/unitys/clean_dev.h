#pragma once
// Drops a device's open entry and its UI row after an upgrade, so that the next
// detection pass opens the interface afresh and the row is rebuilt.

#include "runtime/runtime.h"
#include "ui_shell/window_handle.h"

#include <string>

namespace unitys {

// Removes the first entry of normal_devs with the path (none: nothing) and,
// still under the list lock, posts the removal of the row with that path.
runtime::Task<void> clean_dev(ui_shell::MainWindowWeak window, std::string path);

}  // namespace unitys
