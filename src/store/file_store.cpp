/*
 * Registers the file store's two callbacks. Choosing a file runs the dialog directly and returns
 * an empty string on cancel. Creating an archive spawns a task, and an empty name is replaced by
 * the default archive name.
 */
#include "store/file_store.h"

#include "store/dialogs.h"
#include "store/texts.h"
#include "store/zip_pack.h"
#include "ui_shell/main_window.h"
#include "ui_shell/stores.h"

#include <utility>

namespace store::file_store {

void init(ui_shell::FileStore& store, const ui_shell::MainWindowWeak& window) {
  store.set_on_select_file([] { return dialogs::choose_firmware_file().value_or(QString()); });
  store.set_on_create_file_zip([window](QString name, ui_shell::UiFileCut record) {
    std::string archive = name.isEmpty() ? std::string(texts::kDefaultArchiveName) : name.toStdString();
    runtime::spawn(create_file_zip_task(window, std::move(archive), std::move(record)), "on_create_file_zip");
  });
}

void init(ui_shell::MainWindow& window) { init(window.file_store(), window.weak()); }

}  // namespace store::file_store
