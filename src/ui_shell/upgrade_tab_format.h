#pragma once
// Rules of the device-upgrade tab that are not plain bindings: the upgrade-time
// input rule, the method list, the chip-note methods, the method filter of the
// device rows and the lock of a row's buttons. The percentage of the progress
// row is the control panel's (control_format::percent_text).

#include "ui_shell/ui_records.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace ui_shell {

namespace upgrade_tab_format {

// What an edit of the upgrade-time input leads to: the text the input shows
// afterwards and the delay (milliseconds) stored in upgrade_control.
struct TimeEdit {
  QString text;
  qint32 delay = 0;

  bool operator==(const TimeEdit&) const = default;
};

// The largest packet delay the input accepts; larger numbers are cut to it.
inline constexpr qint32 kMaxPacketDelay = 100;

// The upgrade-time rule for the input's new text: a text that is no decimal
// number stays as it is and stores 0; a number is rewritten in its shortest
// decimal form, cut to 100 above 100, and stored truncated toward zero.
TimeEdit upgrade_time_edit(const QString& text);

// The methods offered by the method list, in list order.
const QStringList& method_names();

// The chip note is shown for these methods only.
bool shows_chip_note(const QString& method);

// A device row is shown for the chosen method when its own method fits it.
bool row_fits_method(const QString& chosen, const QString& row_method);

// Every button of a row is disabled while an upgrade runs on any row, or when
// the row's device has no upgrade method.
bool row_locked(const QString& progress_key, const QString& row_method);

}  // namespace upgrade_tab_format

// The same rules for QML (singleton "UpgradeTabFormat" of the module "VqUi").
class UpgradeTabFormat : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList method_names READ method_names CONSTANT)

 public:
  using QObject::QObject;

  QStringList method_names() const { return upgrade_tab_format::method_names(); }
  // The rewritten text of the time input (the input keeps `text` when equal).
  Q_INVOKABLE QString time_text(const QString& text) const;
  // The delay stored for the time input's text.
  Q_INVOKABLE int time_delay(const QString& text) const;
  Q_INVOKABLE bool shows_chip_note(const QString& method) const;
  Q_INVOKABLE bool row_fits_method(const QString& chosen, const QString& row_method) const;
  Q_INVOKABLE bool row_locked(const QString& progress_key, const QString& row_method) const;
};

// Registers the singleton UpgradeTabFormat with the QML module "VqUi".
// Idempotent; register_qml_types calls it.
void register_upgrade_tab_format_types();

}  // namespace ui_shell
