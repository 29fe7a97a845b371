#pragma once
// Posting functions: the only way background tasks change what the window shows.
// Each copies its arguments into a job for the UI thread and returns at once;
// the job does nothing when the window is gone.

#include "device_manage/records.h"
#include "ui_shell/ui_records.h"
#include "ui_shell/window_handle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace load_store {
void set_loading(const ui_shell::MainWindowWeak& window, bool busy, std::string name);
void set_load_text(const ui_shell::MainWindowWeak& window, std::string text);
}  // namespace load_store

namespace hall_store {
void set_status_text(const ui_shell::MainWindowWeak& window, std::string text);
void show_key_travel(const ui_shell::MainWindowWeak& window, std::uint8_t value);
}  // namespace hall_store

namespace device_store {
void set_progress(const ui_shell::MainWindowWeak& window, std::string key, float value);
void update_row_info(const ui_shell::MainWindowWeak& window, ui_shell::UiDDev row, std::string text);
void set_device_list(const ui_shell::MainWindowWeak& window, std::vector<std::string> paths,
                     std::vector<device_manage::UsbDev> devices);
void remove_device_row(const ui_shell::MainWindowWeak& window, std::string path);
void set_file_choice(const ui_shell::MainWindowWeak& window, std::string info, std::string path);
void add_upgrade_result(const ui_shell::MainWindowWeak& window, bool ok, std::uint64_t seconds);
}  // namespace device_store
