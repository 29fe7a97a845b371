#pragma once
// Registers the handlers of every store callback of the main window, once at
// start-up, before the window is shown.

namespace ui_shell {
class MainWindow;
}

namespace store {

// Runs the store initialisers in order: the device store, the Hall store and
// the file store.
void init_stores(ui_shell::MainWindow& window);

}  // namespace store
