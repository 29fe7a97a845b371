/*
 * Turns a device row's kind and id into a title text and colour, and a progress fraction into a
 * whole-percent text. The ControlFormat methods only forward to the free functions, so C++ code
 * and QML pages get the same answer for the same row. register_control_format_types makes that
 * object available to QML as a singleton.
 */
#include "ui_shell/control_format.h"

#include <QtQml/qqml.h>

#include <cmath>

namespace ui_shell {

namespace control_format {

namespace {

// The kinds a device row can have (UiDKind).
constexpr int kKindDevice = 0;
constexpr int kKindDongle = 1;
constexpr int kKindBoot = 2;

const QString kDeviceIdPrefix = QStringLiteral("Deivce ID:");
const QString kDongleTitle = QStringLiteral("Dongle Deivce");
const QString kBootTitle = QStringLiteral("Boot Deivce");
const QString kUnknownTitle = QStringLiteral("Unknown Deivce");
const QColor kNormalColor = QColor(0xFF, 0xFF, 0xFF);
const QColor kAlertColor = QColor(0xFF, 0x00, 0x00);

}  // namespace

// Kinds other than 0, 1 and 2 get the unknown title in the alert colour. Only a plain device row
// carries its id: kind 0 with id 42 gives the prefix followed by "42".
DeviceTitle device_title(int kind, qint32 dev_id) {
  switch (kind) {
    case kKindDevice: return {kDeviceIdPrefix + QString::number(dev_id), kNormalColor};
    case kKindDongle: return {kDongleTitle, kNormalColor};
    case kKindBoot: return {kBootTitle, kAlertColor};
    default: return {kUnknownTitle, kAlertColor};
  }
}

DeviceTitle device_title(const UiDDev& row) { return device_title(static_cast<int>(row.kind), row.dev_id); }

bool is_boot_device(const UiDDev& row) { return static_cast<int>(row.kind) == kKindBoot; }

QString percent_text(double fraction) {
  // Example: 0.125 gives 12.5, which rounds to 13; -0.004 gives -0.4, which rounds to -0 and would
  // print with a sign without the next line.
  double p = std::round(fraction * 100.0);  // halves away from zero
  if (p == 0) p = 0;                         // no "-0"
  return QString::number(p, 'f', 0) + QLatin1Char('%');
}

}  // namespace control_format

QString ControlFormat::title_text(const UiDDev& row) const { return control_format::device_title(row).text; }

QColor ControlFormat::title_color(const UiDDev& row) const { return control_format::device_title(row).color; }

bool ControlFormat::is_boot_device(const UiDDev& row) const { return control_format::is_boot_device(row); }

QString ControlFormat::percent_text(double fraction) const { return control_format::percent_text(fraction); }

// Later calls return at once, so the type is registered a single time. The factory builds a new
// ControlFormat for each engine that asks.
void register_control_format_types() {
  static bool done = false;
  if (done) return;
  done = true;
  qmlRegisterSingletonType<ControlFormat>("VqUi", 1, 0, "ControlFormat",
                                          [](QQmlEngine*, QJSEngine*) -> QObject* { return new ControlFormat; });
}

}  // namespace ui_shell
