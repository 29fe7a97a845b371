#pragma once
// The native file dialogs of the store callbacks. Each dialog is a replaceable
// function object that runs on the UI thread; the program uses the platform's
// dialogs (the defaults), tests put their own answer in their place.
//
// A task never shows a dialog itself: it asks the UI thread and awaits the
// answer without holding a pool thread.

#include "runtime/runtime.h"
#include "ui_shell/window_handle.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace store::dialogs {

// Chooses one firmware file ("file": *.bin, *.dat; starting in "/"); none when cancelled.
using OpenFileDialog = std::function<std::optional<QString>()>;
// Chooses where to save an archive ("保存文件", "zip": *.zip) with the default
// file name given; none when cancelled.
using SaveFileDialog = std::function<std::optional<QString>(const QString& default_name)>;

// Replace the dialogs; an empty function brings the platform's dialog back.
void set_open_file_dialog(OpenFileDialog dialog);
void set_save_file_dialog(SaveFileDialog dialog);

// Run the current dialog on the calling (UI) thread.
std::optional<QString> choose_firmware_file();
std::optional<QString> choose_zip_path(const QString& default_name);

// From a task: shows the dialog on the UI thread of the window and awaits its
// answer as UTF-8 text. None when cancelled or when the window is gone.
runtime::Task<std::optional<std::string>> ask_firmware_file(ui_shell::MainWindowWeak window);
runtime::Task<std::optional<std::string>> ask_zip_path(ui_shell::MainWindowWeak window, std::string default_name);

}  // namespace store::dialogs
