// The posting functions: each copies its arguments into a job, queues the job to
// the UI event loop and returns at once. The job reaches the stores through the
// weak window handle and does nothing when the window is gone. Lists are never
// edited in place: every job builds a new list and stores it whole.

#include "store/posting.h"

#include "device_manage/ui_rows.h"
#include "ui_shell/stores.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Hands a job to the UI event loop. Without an event loop nothing can ever show
// the result, so the program stops.
void post_or_stop(const ui_shell::MainWindowWeak& window, std::function<void(ui_shell::WindowState&)> job) {
  if (!window.post(std::move(job))) {
    std::fprintf(stderr, "internal error: the UI platform provides no event loop to post to\n");
    std::fflush(stderr);
    std::abort();
  }
}

QString to_qstring(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

namespace load_store {

void set_loading(const ui_shell::MainWindowWeak& window, bool busy, std::string name) {
  post_or_stop(window, [busy, name = to_qstring(name)](ui_shell::WindowState& state) {
    QStringList rows = state.load_store->load_list();
    if (busy) {
      rows.append(name);
    } else {
      const qsizetype at = rows.indexOf(name);
      if (at >= 0) rows.removeAt(at);
    }
    state.load_store->set_load_list(std::move(rows));
  });
}

void set_load_text(const ui_shell::MainWindowWeak& window, std::string text) {
  post_or_stop(window, [text = to_qstring(text)](ui_shell::WindowState& state) {
    state.load_store->set_load_text(text);
  });
}

}  // namespace load_store

namespace hall_store {

void set_status_text(const ui_shell::MainWindowWeak& window, std::string text) {
  post_or_stop(window, [text = to_qstring(text)](ui_shell::WindowState& state) {
    state.hall_store->set_status_text(text);
  });
}

void show_key_travel(const ui_shell::MainWindowWeak& window, std::uint8_t value) {
  // The key travel of a report: its byte over 34, not clamped (255 gives 7.5).
  constexpr float kTravelScale = 34.0f;
  post_or_stop(window, [value](ui_shell::WindowState& state) {
    if (!state.hall_store->key_travel().active) return;
    state.hall_store->set_key_travel(ui_shell::UiKeyTravel{static_cast<float>(value) / kTravelScale, true});
  });
}

}  // namespace hall_store

namespace device_store {

namespace {

// Replaces the first row that stands for the given row's interface (its path
// with its identity) by that row, every field of it; a row that another
// interface took the path over from is no longer there to change. The list is
// stored anew also when no row matches. Runs on the UI thread.
void change_store_list(ui_shell::DeviceStore& store, const ui_shell::UiDDev& row) {
  QList<ui_shell::UiDDev> rows = store.device_list();
  for (auto& current : rows) {
    if (device_manage::same_row_interface(current, row)) {
      current = row;
      break;
    }
  }
  store.set_device_list(std::move(rows));
}

}  // namespace

void set_progress(const ui_shell::MainWindowWeak& window, std::string key, float value) {
  post_or_stop(window, [key = to_qstring(key), value](ui_shell::WindowState& state) {
    state.device_store->set_progress(ui_shell::UiProgress{key, value});
  });
}

void update_row_info(const ui_shell::MainWindowWeak& window, ui_shell::UiDDev row, std::string text) {
  row.info = to_qstring(text);
  post_or_stop(window, [row = std::move(row)](ui_shell::WindowState& state) {
    change_store_list(*state.device_store, row);
  });
}

void set_device_list(const ui_shell::MainWindowWeak& window, std::vector<std::string> paths,
                     std::vector<device_manage::UsbDev> devices) {
  post_or_stop(window, [paths = std::move(paths), devices = std::move(devices)](ui_shell::WindowState& state) {
    const QList<ui_shell::UiDDev> current = state.device_store->device_list();
    // Replaced when the sequence of paths changed, or a path now belongs to another device.
    bool same = static_cast<std::size_t>(current.size()) == paths.size() && paths.size() == devices.size();
    for (std::size_t i = 0; same && i < paths.size(); ++i) {
      const ui_shell::UiDDev& row = current[static_cast<qsizetype>(i)];
      same = row.path.toStdString() == paths[i] && device_manage::row_shows(row, devices[i]);
    }
    if (same) return;
    QList<ui_shell::UiDDev> rows;
    rows.reserve(static_cast<qsizetype>(devices.size()));
    for (const auto& dev : devices) rows.append(device_manage::to_ui_ddev(dev, current));
    state.device_store->set_device_list(std::move(rows));
  });
}

void remove_device_row(const ui_shell::MainWindowWeak& window, std::string path) {
  post_or_stop(window, [path = to_qstring(path)](ui_shell::WindowState& state) {
    QList<ui_shell::UiDDev> rows = state.device_store->device_list();
    for (qsizetype i = 0; i < rows.size(); ++i) {
      if (rows[i].path == path) {
        rows.removeAt(i);
        break;
      }
    }
    state.device_store->set_device_list(std::move(rows));
  });
}

void set_file_choice(const ui_shell::MainWindowWeak& window, std::string info, std::string path) {
  post_or_stop(window, [info = to_qstring(info), path = to_qstring(path)](ui_shell::WindowState& state) {
    ui_shell::UiDControl control = state.device_store->upgrade_control();
    control.info = info;
    control.path = path;
    state.device_store->set_upgrade_control(control);
  });
}

void add_upgrade_result(const ui_shell::MainWindowWeak& window, bool ok, std::uint64_t seconds) {
  // The UI's counter is a 32-bit integer: it takes the low 32 bits.
  const auto total_time = static_cast<qint32>(static_cast<std::uint32_t>(seconds));
  post_or_stop(window, [ok, total_time](ui_shell::WindowState& state) {
    ui_shell::UiUpgradeCount count = state.device_store->upgrade_count();
    if (ok)
      ++count.success;
    else
      ++count.failed;
    count.total_time = total_time;
    state.device_store->set_upgrade_count(count);
  });
}

}  // namespace device_store
