/*
 * Implements the four stores: property setters that store a value and emit its change signal,
 * `on_...` methods that forward each QML call's arguments unchanged to the matching CallbackSlot,
 * and factories that build records for QML. Only `on_get_packet_delay` and `on_select_file` pass a
 * handler's result back to the QML caller. `make_window_state` creates the stores with no QObject
 * parent, so the deleter it gives the shared pointer is the only thing that frees them.
 */
#include "ui_shell/stores.h"

#include "ui_shell/window_handle.h"

namespace ui_shell {

// ---- DeviceStore -------------------------------------------------------------

DeviceStore::DeviceStore(QObject* parent) : QObject(parent) {}

void DeviceStore::set_device_list(QList<UiDDev> rows) {
  device_list_ = std::move(rows);
  emit device_list_changed();
}

// Builds a new list on each read, with every row wrapped as a UiDDev value, so QML receives the
// records as value types; changing that list in QML leaves `device_list_` untouched.
QVariantList DeviceStore::device_list_variant() const {
  QVariantList out;
  // Sizing the list to the row count up front avoids regrowing it while the rows are appended.
  out.reserve(device_list_.size());
  for (const auto& row : device_list_) out.push_back(QVariant::fromValue(row));
  return out;
}

void DeviceStore::set_merge_upgrade(bool value) {
  // Because of this comparison, writing `false` twice in a row emits `merge_upgrade_changed` only
  // once.
  if (merge_upgrade_ == value) return;
  merge_upgrade_ = value;
  emit merge_upgrade_changed();
}

void DeviceStore::set_upgrade_control(const UiDControl& value) {
  // The comparison uses UiDControl's defaulted `==`, so a write that differs in any one of path,
  // info, method or delay notifies.
  if (upgrade_control_ == value) return;
  upgrade_control_ = value;
  emit upgrade_control_changed();
}

void DeviceStore::set_control_names(QStringList names) {
  control_names_ = std::move(names);
  emit control_names_changed();
}

// There is no comparison here: two identical reports in a row both emit.
void DeviceStore::set_progress(const UiProgress& value) {
  progress_ = value;
  emit progress_changed();
}

void DeviceStore::set_upgrade_count(const UiUpgradeCount& value) {
  if (upgrade_count_ == value) return;
  upgrade_count_ = value;
  emit upgrade_count_changed();
}

void DeviceStore::on_file_select(const QString& method) { file_select_.invoke(method); }
void DeviceStore::on_get_boot_id(const UiDDev& row) { get_boot_id_.invoke(row); }
void DeviceStore::on_get_pair_address(const UiDDev& row) { get_pair_address_.invoke(row); }
// The int the handler returns goes back to the QML caller as this call's result.
int DeviceStore::on_get_packet_delay(const QString& method) { return get_packet_delay_.invoke(method); }
void DeviceStore::on_get_verison(const UiDDev& row, const UiDUpgrade& request) { get_verison_.invoke(row, request); }
void DeviceStore::on_start_upgrade(const UiDDev& row, const UiDUpgrade& request) {
  start_upgrade_.invoke(row, request);
}
void DeviceStore::on_loop_upgrade(const UiDDev& row, const UiDUpgrade& request) { loop_upgrade_.invoke(row, request); }
void DeviceStore::on_stop_loop_upgrade() { stop_loop_upgrade_.invoke(); }

// The braces fill UiDUpgrade's fields in declaration order (name, path, method, delay, endless),
// so the parameter order must keep matching that order.
UiDUpgrade DeviceStore::make_upgrade(const QString& name, const QString& path, const QString& method, int delay,
                                     bool endless) const {
  return UiDUpgrade{name, path, method, delay, endless};
}

UiDControl DeviceStore::make_control(const QString& path, const QString& info, const QString& method,
                                     int delay) const {
  return UiDControl{path, info, method, delay};
}

// For example, `make_upgrade_count(1, 4, 30)` gives failed 1, success 4 and total_time 30.
UiUpgradeCount DeviceStore::make_upgrade_count(int failed, int success, int total_time) const {
  return UiUpgradeCount{failed, success, total_time};
}

// ---- FileStore ---------------------------------------------------------------

void FileStore::on_create_file_zip(const QString& name, const UiFileCut& slots_record) {
  // The whole seven-slot record reaches the handler together with the name.
  create_file_zip_.invoke(name, slots_record);
}

// The handler's text is returned to QML as the call's result.
QString FileStore::on_select_file() { return select_file_.invoke(); }

UiFileCutSlot FileStore::make_file_cut_slot(const QString& file, const QString& offset) const {
  return UiFileCutSlot{file, offset};
}

UiFileCut FileStore::make_file_cut(const UiFileCutSlot& flash, const UiFileCutSlot& mled, const UiFileCutSlot& nordic,
                                   const UiFileCutSlot& oled, const UiFileCutSlot& rf,
                                   const UiFileCutSlot& touchscreen, const UiFileCutSlot& usb) const {
  // The slots are assigned by position; reordering UiFileCut's fields would silently hand each
  // slot to a different field.
  return UiFileCut{flash, mled, nordic, oled, rf, touchscreen, usb};
}

// ---- HallStore ---------------------------------------------------------------

void HallStore::set_calibrating(bool value) {
  if (calibrating_ == value) return;
  calibrating_ = value;
  emit calibrating_changed();
}

void HallStore::set_key_travel(const UiKeyTravel& value) {
  if (key_travel_ == value) return;
  key_travel_ = value;
  emit key_travel_changed();
}

void HallStore::set_status_text(const QString& value) {
  if (status_text_ == value) return;
  status_text_ = value;
  emit status_text_changed();
}

// The `start` flag passes through unchanged, so a single handler serves both starting and stopping
// a calibration.
void HallStore::on_calibrate_travel(const UiDDev& row, bool start) { calibrate_travel_.invoke(row, start); }
void HallStore::on_set_color(const UiDDev& row, const QColor& color) { set_color_.invoke(row, color); }
void HallStore::on_set_reset(const UiDDev& row) { set_reset_.invoke(row); }
void HallStore::on_set_travel(const UiDDev& row, int travel) { set_travel_.invoke(row, travel); }
void HallStore::on_start_report(const UiDDev& row) { start_report_.invoke(row); }
void HallStore::on_stop_report(const UiDDev& row) { stop_report_.invoke(row); }

// ---- LoadStore ---------------------------------------------------------------

void LoadStore::set_load_list(QStringList names) {
  // The list is always replaced and announced, even when it equals the old one.
  load_list_ = std::move(names);
  emit load_list_changed();
}

void LoadStore::set_load_text(const QString& text) {
  if (load_text_ == text) return;
  load_text_ = text;
  emit load_text_changed();
}

// ---- Window state --------------------------------------------------------------

std::shared_ptr<WindowState> make_window_state(QObject* window) {
  // The stores are allocated without a parent, so no Qt object tree deletes them.
  auto* state = new WindowState;
  state->device_store = new DeviceStore;
  state->file_store = new FileStore;
  state->hall_store = new HallStore;
  state->load_store = new LoadStore;
  // The window pointer is only recorded; the deleter below never deletes it.
  state->window = window;
  // The deleter frees the four stores first and the state last, which keeps `s` valid while its
  // members are deleted.
  return std::shared_ptr<WindowState>(state, [](WindowState* s) {
    delete s->device_store;
    delete s->file_store;
    delete s->hall_store;
    delete s->load_store;
    delete s;
  });
}

}  // namespace ui_shell
