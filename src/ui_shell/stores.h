#pragma once
// The four store globals of the main window: DeviceStore, FileStore, HallStore
// and LoadStore. All state between the UI and the logic travels through them.
// They live on the UI thread; background tasks reach them only through the
// posting functions (store/posting.h).
//
// Every callback is a Q_INVOKABLE method that calls the handler registered with
// the matching set_on_... function (see CallbackSlot for the rules). A scalar or
// record property notifies only when the written value differs; list
// properties are always replaced whole and notify on every write. The one
// exception is `progress`, which notifies on every write, so that each posted
// progress report is seen.

#include "ui_shell/callback_slot.h"
#include "ui_shell/ui_records.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

namespace ui_shell {

struct WindowState;

class DeviceStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList device_list READ device_list_variant NOTIFY device_list_changed)
  Q_PROPERTY(bool merge_upgrade READ merge_upgrade WRITE set_merge_upgrade NOTIFY merge_upgrade_changed)
  Q_PROPERTY(ui_shell::UiDControl upgrade_control READ upgrade_control WRITE set_upgrade_control NOTIFY
                 upgrade_control_changed)
  Q_PROPERTY(QStringList control_names READ control_names WRITE set_control_names NOTIFY control_names_changed)
  Q_PROPERTY(ui_shell::UiProgress progress READ progress WRITE set_progress NOTIFY progress_changed)
  Q_PROPERTY(ui_shell::UiUpgradeCount upgrade_count READ upgrade_count WRITE set_upgrade_count NOTIFY
                 upgrade_count_changed)

 public:
  explicit DeviceStore(QObject* parent = nullptr);

  // device_list: the rows, replaced whole.
  QList<UiDDev> device_list() const { return device_list_; }
  void set_device_list(QList<UiDDev> rows);
  QVariantList device_list_variant() const;

  bool merge_upgrade() const { return merge_upgrade_; }
  void set_merge_upgrade(bool value);

  UiDControl upgrade_control() const { return upgrade_control_; }
  void set_upgrade_control(const UiDControl& value);

  QStringList control_names() const { return control_names_; }
  void set_control_names(QStringList names);

  UiProgress progress() const { return progress_; }
  void set_progress(const UiProgress& value);

  UiUpgradeCount upgrade_count() const { return upgrade_count_; }
  void set_upgrade_count(const UiUpgradeCount& value);

  // Callbacks (invoked from QML).
  Q_INVOKABLE void on_file_select(const QString& method);
  Q_INVOKABLE void on_get_boot_id(const ui_shell::UiDDev& row);
  Q_INVOKABLE void on_get_pair_address(const ui_shell::UiDDev& row);
  Q_INVOKABLE int on_get_packet_delay(const QString& method);
  Q_INVOKABLE void on_get_verison(const ui_shell::UiDDev& row, const ui_shell::UiDUpgrade& request);
  Q_INVOKABLE void on_start_upgrade(const ui_shell::UiDDev& row, const ui_shell::UiDUpgrade& request);
  Q_INVOKABLE void on_loop_upgrade(const ui_shell::UiDDev& row, const ui_shell::UiDUpgrade& request);
  Q_INVOKABLE void on_stop_loop_upgrade();

  // Handler registration (a later registration replaces the earlier one).
  void set_on_file_select(std::function<void(QString)> handler) { file_select_.set(std::move(handler)); }
  void set_on_get_boot_id(std::function<void(UiDDev)> handler) { get_boot_id_.set(std::move(handler)); }
  void set_on_get_pair_address(std::function<void(UiDDev)> handler) { get_pair_address_.set(std::move(handler)); }
  void set_on_get_packet_delay(std::function<int(QString)> handler) { get_packet_delay_.set(std::move(handler)); }
  void set_on_get_verison(std::function<void(UiDDev, UiDUpgrade)> handler) { get_verison_.set(std::move(handler)); }
  void set_on_start_upgrade(std::function<void(UiDDev, UiDUpgrade)> handler) {
    start_upgrade_.set(std::move(handler));
  }
  void set_on_loop_upgrade(std::function<void(UiDDev, UiDUpgrade)> handler) { loop_upgrade_.set(std::move(handler)); }
  void set_on_stop_loop_upgrade(std::function<void()> handler) { stop_loop_upgrade_.set(std::move(handler)); }

  // Record factories for QML, which cannot build a record from an object literal.
  Q_INVOKABLE ui_shell::UiDUpgrade make_upgrade(const QString& name, const QString& path, const QString& method,
                                                int delay, bool endless) const;
  Q_INVOKABLE ui_shell::UiDControl make_control(const QString& path, const QString& info, const QString& method,
                                                int delay) const;
  Q_INVOKABLE ui_shell::UiUpgradeCount make_upgrade_count(int failed, int success, int total_time) const;
  // An empty row (no device chosen: its vid is empty).
  Q_INVOKABLE ui_shell::UiDDev empty_row() const { return {}; }

 Q_SIGNALS:
  void device_list_changed();
  void merge_upgrade_changed();
  void upgrade_control_changed();
  void control_names_changed();
  void progress_changed();
  void upgrade_count_changed();

 private:
  QList<UiDDev> device_list_;
  bool merge_upgrade_ = false;
  UiDControl upgrade_control_;
  QStringList control_names_;
  UiProgress progress_;
  UiUpgradeCount upgrade_count_;

  CallbackSlot<void(QString)> file_select_;
  CallbackSlot<void(UiDDev)> get_boot_id_;
  CallbackSlot<void(UiDDev)> get_pair_address_;
  CallbackSlot<int(QString)> get_packet_delay_;
  CallbackSlot<void(UiDDev, UiDUpgrade)> get_verison_;
  CallbackSlot<void(UiDDev, UiDUpgrade)> start_upgrade_;
  CallbackSlot<void(UiDDev, UiDUpgrade)> loop_upgrade_;
  CallbackSlot<void()> stop_loop_upgrade_;
};

class FileStore : public QObject {
  Q_OBJECT

 public:
  explicit FileStore(QObject* parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE void on_create_file_zip(const QString& name, const ui_shell::UiFileCut& slots_record);
  Q_INVOKABLE QString on_select_file();

  void set_on_create_file_zip(std::function<void(QString, UiFileCut)> handler) {
    create_file_zip_.set(std::move(handler));
  }
  void set_on_select_file(std::function<QString()> handler) { select_file_.set(std::move(handler)); }

  // Record factories for QML.
  Q_INVOKABLE ui_shell::UiFileCutSlot make_file_cut_slot(const QString& file, const QString& offset) const;
  Q_INVOKABLE ui_shell::UiFileCut make_file_cut(const ui_shell::UiFileCutSlot& flash, const ui_shell::UiFileCutSlot& mled,
                                                const ui_shell::UiFileCutSlot& nordic,
                                                const ui_shell::UiFileCutSlot& oled, const ui_shell::UiFileCutSlot& rf,
                                                const ui_shell::UiFileCutSlot& touchscreen,
                                                const ui_shell::UiFileCutSlot& usb) const;

 private:
  CallbackSlot<void(QString, UiFileCut)> create_file_zip_;
  CallbackSlot<QString()> select_file_;
};

class HallStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool calibrating READ calibrating WRITE set_calibrating NOTIFY calibrating_changed)
  Q_PROPERTY(ui_shell::UiKeyTravel key_travel READ key_travel WRITE set_key_travel NOTIFY key_travel_changed)
  Q_PROPERTY(QString status_text READ status_text WRITE set_status_text NOTIFY status_text_changed)

 public:
  explicit HallStore(QObject* parent = nullptr) : QObject(parent) {}

  bool calibrating() const { return calibrating_; }
  void set_calibrating(bool value);
  UiKeyTravel key_travel() const { return key_travel_; }
  void set_key_travel(const UiKeyTravel& value);
  QString status_text() const { return status_text_; }
  void set_status_text(const QString& value);

  Q_INVOKABLE void on_calibrate_travel(const ui_shell::UiDDev& row, bool start);
  Q_INVOKABLE void on_set_color(const ui_shell::UiDDev& row, const QColor& color);
  Q_INVOKABLE void on_set_reset(const ui_shell::UiDDev& row);
  Q_INVOKABLE void on_set_travel(const ui_shell::UiDDev& row, int travel);
  Q_INVOKABLE void on_start_report(const ui_shell::UiDDev& row);
  Q_INVOKABLE void on_stop_report(const ui_shell::UiDDev& row);

  void set_on_calibrate_travel(std::function<void(UiDDev, bool)> handler) { calibrate_travel_.set(std::move(handler)); }
  void set_on_set_color(std::function<void(UiDDev, QColor)> handler) { set_color_.set(std::move(handler)); }
  void set_on_set_reset(std::function<void(UiDDev)> handler) { set_reset_.set(std::move(handler)); }
  void set_on_set_travel(std::function<void(UiDDev, int)> handler) { set_travel_.set(std::move(handler)); }
  void set_on_start_report(std::function<void(UiDDev)> handler) { start_report_.set(std::move(handler)); }
  void set_on_stop_report(std::function<void(UiDDev)> handler) { stop_report_.set(std::move(handler)); }

 Q_SIGNALS:
  void calibrating_changed();
  void key_travel_changed();
  void status_text_changed();

 private:
  bool calibrating_ = false;
  UiKeyTravel key_travel_;
  QString status_text_;

  CallbackSlot<void(UiDDev, bool)> calibrate_travel_;
  CallbackSlot<void(UiDDev, QColor)> set_color_;
  CallbackSlot<void(UiDDev)> set_reset_;
  CallbackSlot<void(UiDDev, int)> set_travel_;
  CallbackSlot<void(UiDDev)> start_report_;
  CallbackSlot<void(UiDDev)> stop_report_;
};

class LoadStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList load_list READ load_list WRITE set_load_list NOTIFY load_list_changed)
  Q_PROPERTY(QString load_text READ load_text WRITE set_load_text NOTIFY load_text_changed)

 public:
  explicit LoadStore(QObject* parent = nullptr) : QObject(parent) {}

  QStringList load_list() const { return load_list_; }
  void set_load_list(QStringList names);
  QString load_text() const { return load_text_; }
  void set_load_text(const QString& text);

 Q_SIGNALS:
  void load_list_changed();
  void load_text_changed();

 private:
  QStringList load_list_;
  QString load_text_;
};

// A window state with four fresh stores (all defaults) and the given window
// object (none for tests without a window). The stores are deleted with the
// last strong reference, which must be dropped on the UI thread.
std::shared_ptr<WindowState> make_window_state(QObject* window = nullptr);

}  // namespace ui_shell
