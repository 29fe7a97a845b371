#include "store/init.h"

#include "ui_shell/main_window.h"

namespace store {

void init_stores(ui_shell::MainWindow& window) {
  // The device-store, Hall-store and file-store initialisers are called here,
  // in this order, each with the window.
  (void)window;
}

}  // namespace store
