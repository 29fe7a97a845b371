#pragma once
// The Hall-store initialiser: registers the handlers of every HallStore callback.

#include "ui_shell/window_handle.h"

namespace ui_shell {
class HallStore;
class MainWindow;
}  // namespace ui_shell

namespace store::hall_store {

void init(ui_shell::HallStore& store, const ui_shell::MainWindowWeak& window);
void init(ui_shell::MainWindow& window);

}  // namespace store::hall_store
