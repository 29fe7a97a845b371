#pragma once
// The file-store initialiser: registers the handlers of every FileStore callback.

#include "ui_shell/window_handle.h"

namespace ui_shell {
class FileStore;
class MainWindow;
}  // namespace ui_shell

namespace store::file_store {

void init(ui_shell::FileStore& store, const ui_shell::MainWindowWeak& window);
void init(ui_shell::MainWindow& window);

}  // namespace store::file_store
