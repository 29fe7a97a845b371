/*
 * Wires each Hall-store callback to a Hall task, spawned under the callback's name so that an
 * escaping exception is reported with it. Every handler takes the row by value and moves it into
 * the task.
 */
#include "store/hall_store.h"

#include "store/hall_tasks.h"
#include "ui_shell/main_window.h"
#include "ui_shell/stores.h"

#include <utility>

namespace store::hall_store {

using ui_shell::UiDDev;

void init(ui_shell::HallStore& store, const ui_shell::MainWindowWeak& window) {
  store.set_on_set_color([window](UiDDev row, QColor color) {
    // The colour is reduced to 0xRRGGBB and mapped to an index and a status text before the task
    // starts; an unlisted colour becomes index 0 with empty text.
    runtime::spawn(set_color_task(window, std::move(row), hall_color(color_to_rgb(color))), "on_set_color");
  });
  store.set_on_set_travel([window](UiDDev row, int travel) {
    runtime::spawn(set_travel_task(window, std::move(row), travel), "on_set_travel");
  });
  store.set_on_start_report(
      [window](UiDDev row) { runtime::spawn(start_report_task(window, std::move(row)), "on_start_report"); });
  store.set_on_stop_report(
      [window](UiDDev row) { runtime::spawn(stop_report_task(window, std::move(row)), "on_stop_report"); });
  store.set_on_set_reset(
      [window](UiDDev row) { runtime::spawn(set_reset_task(window, std::move(row)), "on_set_reset"); });
  store.set_on_calibrate_travel([window](UiDDev row, bool start) {
    runtime::spawn(calibrate_travel_task(window, std::move(row), start), "on_calibrate_travel");
  });
}

void init(ui_shell::MainWindow& window) { init(window.hall_store(), window.weak()); }

}  // namespace store::hall_store
