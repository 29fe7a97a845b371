#pragma once
// Texts of the control upgrade panel that follow a rule: the title of a device
// row (also used by the Hall page's device selector) and the percentage of the
// progress row.

#include "ui_shell/ui_records.h"

#include <QColor>
#include <QObject>
#include <QString>

namespace ui_shell {

namespace control_format {

struct DeviceTitle {
  QString text;
  QColor color;

  bool operator==(const DeviceTitle&) const = default;
};

// Title of a device row from its kind (UiDKind value) and device id.
DeviceTitle device_title(int kind, qint32 dev_id);
DeviceTitle device_title(const UiDDev& row);

// The row stands for a device in its boot loader.
bool is_boot_device(const UiDDev& row);

// The fraction done as a whole percentage: fraction x 100 rounded half away
// from zero, written without decimal point, followed by "%".
QString percent_text(double fraction);

}  // namespace control_format

// The same rules for QML (singleton "ControlFormat" of the module "VqUi").
// QML hands over whole rows: it cannot read a row's one-byte kind itself.
class ControlFormat : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE QString title_text(const ui_shell::UiDDev& row) const;
  Q_INVOKABLE QColor title_color(const ui_shell::UiDDev& row) const;
  Q_INVOKABLE bool is_boot_device(const ui_shell::UiDDev& row) const;
  Q_INVOKABLE QString percent_text(double fraction) const;
};

// Registers the singleton ControlFormat with the QML module "VqUi".
// Call once before the first QML engine loads a page.
void register_control_format_types();

}  // namespace ui_shell
