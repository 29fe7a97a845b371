/*
 * Hands the same main window to the three store initialisers so their callback handlers all attach
 * to that one window.
 */
#include "store/init.h"

#include "store/device_store.h"
#include "store/file_store.h"
#include "store/hall_store.h"
#include "ui_shell/main_window.h"

namespace store {

void init_stores(ui_shell::MainWindow& window) {
  device_store::init(window);
  hall_store::init(window);
  file_store::init(window);
}

}  // namespace store
