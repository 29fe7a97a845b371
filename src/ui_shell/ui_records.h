#pragma once
// Records the UI and the logic exchange. Value types (Qt gadgets) with their
// fields in the documented order; QML reads them as value types.

#include <QObject>
#include <QString>

namespace ui_shell {
Q_NAMESPACE

// Kind of a device row.
enum class UiDKind : quint8 { Device = 0, Dongle = 1, Boot = 2 };
Q_ENUM_NS(UiDKind)

// One device row of the UI.
struct UiDDev {
Q_GADGET
  Q_PROPERTY(QString method MEMBER method)
  Q_PROPERTY(QString info MEMBER info)
  Q_PROPERTY(QString path MEMBER path)
  Q_PROPERTY(QString pid MEMBER pid)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QString vid MEMBER vid)
  Q_PROPERTY(int dev_id MEMBER dev_id)
  Q_PROPERTY(ui_shell::UiDKind kind MEMBER kind)

 public:
  QString method;
  QString info;
  QString path;
  QString pid;
  QString label;
  QString vid;
  qint32 dev_id = 0;
  UiDKind kind = UiDKind::Device;

  bool operator==(const UiDDev&) const = default;
};

}  // namespace ui_shell

Q_DECLARE_METATYPE(ui_shell::UiDDev)
