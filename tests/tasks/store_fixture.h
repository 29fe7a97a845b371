#pragma once
// What the store, task and packing tests share: a window state with the four
// stores and every handler registered as at start-up, the history of the
// properties the tasks write, devices listed in normal_devs the way an opener
// lists them, dialog answers, and a clean start for every test.

#include "device_manage/records.h"
#include "hid_emu/hid_emu.h"
#include "store/upgrade_gate.h"
#include "ui_shell/stores.h"
#include "ui_shell/window_handle.h"
#include "upgrade/method/methods.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <ostream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Readable QString values in test messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace store_test {

class StoreWorld {
 public:
  // Fresh stores with every initialiser run; waits recorded, time factor 0,
  // both dialogs answer "cancelled".
  StoreWorld();
  ~StoreWorld();
  StoreWorld(const StoreWorld&) = delete;
  StoreWorld& operator=(const StoreWorld&) = delete;

  ui_shell::MainWindowWeak weak() const { return ui_shell::MainWindowWeak(state_); }
  ui_shell::DeviceStore& device() const { return *state_->device_store; }
  ui_shell::HallStore& hall() const { return *state_->hall_store; }
  ui_shell::FileStore& file() const { return *state_->file_store; }
  ui_shell::LoadStore& load() const { return *state_->load_store; }
  const store::UpgradeGate& gate() const { return gate_; }

  // Every value the property took, in order (runs the posted jobs first).
  std::vector<QStringList> load_lists();
  std::vector<ui_shell::UiProgress> progress_reports();
  std::vector<QString> load_texts();
  std::vector<QString> status_texts();

  // Drains posted jobs until the condition holds (false after the limit).
  bool wait_until(const std::function<bool()>& condition,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(20000));
  // Waits until the busy list has been non-empty and is empty again.
  bool wait_busy_cycle();
  // Waits until the upgrade gate is open again.
  bool wait_upgrade_end();

  // Drops the window: later posts do nothing.
  void close_window();

 private:
  std::shared_ptr<ui_shell::WindowState> state_;
  store::UpgradeGate gate_;
  std::vector<QStringList> load_lists_;
  std::vector<ui_shell::UiProgress> progress_;
  std::vector<QString> load_texts_;
  std::vector<QString> status_texts_;
};

// A row of the given kind for a device path, with the ids and the interface
// (number, usage page, usage) of the device plugged there (when none is:
// 3151:4025 for a boot row, 3151:4026 otherwise, and no interface).
ui_shell::UiDDev row_for(const std::string& path, ui_shell::UiDKind kind = ui_shell::UiDKind::Device,
                         std::int32_t dev_id = 0);

// Opens the plugged virtual device and appends its entry to normal_devs with
// the method and mode given.
void list_device(const hid_emu::VirtualDevice& dev, upgrade::method::UpgradeMethod method,
                 std::uint8_t mode = device_manage::kModeNormal);
std::vector<std::string> listed_paths();
bool detection_on();

// Unplugs every virtual device, empties the open lists, switches detection on.
void reset_world();

// The dialog answers; the fixture restores "cancelled" at its end.
void answer_open_dialog(std::optional<QString> path);
// The save dialog answers `path`; the default name it was offered is kept.
void answer_save_dialog(std::optional<QString> path, std::shared_ptr<QString> offered_name = nullptr);

// Standard output printed while the object lives. A test failure recorded
// meanwhile is also written to standard error, so it is never swallowed.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  std::string take();

 private:
  bool active_ = true;
};

// A file in the test's own folder with the given bytes; returns its path.
std::string write_file(const std::string& name, const std::vector<std::uint8_t>& bytes);
std::string scratch_dir();

}  // namespace store_test
