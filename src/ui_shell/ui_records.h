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
  // Not shown: with the path, vid and pid, which interface the row stands for.
  // Linux hands a freed node to the next interface, often another one of the
  // same device, and a row must never lead to an interface it does not show.
  qint32 interface_number = -1;
  quint16 usage_page = 0;
  quint16 usage = 0;

  bool operator==(const UiDDev&) const = default;
};

// What the device-upgrade page uses for its next action.
struct UiDControl {
Q_GADGET
  Q_PROPERTY(QString path MEMBER path)
  Q_PROPERTY(QString info MEMBER info)
  Q_PROPERTY(QString method MEMBER method)
  Q_PROPERTY(int delay MEMBER delay)

 public:
  QString path;
  QString info;
  QString method = QStringLiteral("KPX");
  qint32 delay = 5;

  bool operator==(const UiDControl&) const = default;
};

// The request passed with a device row to the query and upgrade callbacks.
struct UiDUpgrade {
Q_GADGET
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString path MEMBER path)
  Q_PROPERTY(QString method MEMBER method)
  Q_PROPERTY(int delay MEMBER delay)
  Q_PROPERTY(bool endless MEMBER endless)

 public:
  QString name;
  QString path;
  QString method;
  qint32 delay = -1;
  bool endless = false;

  bool operator==(const UiDUpgrade&) const = default;
};

// The latest progress report; an empty key means no upgrade is running.
struct UiProgress {
Q_GADGET
  Q_PROPERTY(QString key MEMBER key)
  Q_PROPERTY(float value MEMBER value)

 public:
  QString key;
  float value = 0.0f;

  bool operator==(const UiProgress&) const = default;
};

// Result counters of the upgrades started from the device-upgrade page.
struct UiUpgradeCount {
Q_GADGET
  Q_PROPERTY(int failed MEMBER failed)
  Q_PROPERTY(int success MEMBER success)
  Q_PROPERTY(int total_time MEMBER total_time)

 public:
  qint32 failed = 0;
  qint32 success = 0;
  qint32 total_time = 0;

  bool operator==(const UiUpgradeCount&) const = default;
};

// Key-travel simulation state of the Hall-axis page.
struct UiKeyTravel {
Q_GADGET
  Q_PROPERTY(float value MEMBER value)
  Q_PROPERTY(bool active MEMBER active)

 public:
  float value = 0.0f;
  bool active = false;

  bool operator==(const UiKeyTravel&) const = default;
};

// One slot of the file-cut page: the chosen file and its cut position.
struct UiFileCutSlot {
Q_GADGET
  Q_PROPERTY(QString file MEMBER file)
  Q_PROPERTY(QString offset MEMBER offset)

 public:
  QString file;
  QString offset;

  bool operator==(const UiFileCutSlot&) const = default;
};

// The seven slots of the file-cut page (fourteen texts), in field-name order.
struct UiFileCut {
Q_GADGET
  Q_PROPERTY(ui_shell::UiFileCutSlot flash MEMBER flash)
  Q_PROPERTY(ui_shell::UiFileCutSlot mled MEMBER mled)
  Q_PROPERTY(ui_shell::UiFileCutSlot nordic MEMBER nordic)
  Q_PROPERTY(ui_shell::UiFileCutSlot oled MEMBER oled)
  Q_PROPERTY(ui_shell::UiFileCutSlot rf MEMBER rf)
  Q_PROPERTY(ui_shell::UiFileCutSlot touchscreen MEMBER touchscreen)
  Q_PROPERTY(ui_shell::UiFileCutSlot usb MEMBER usb)

 public:
  UiFileCutSlot flash;
  UiFileCutSlot mled;
  UiFileCutSlot nordic;
  UiFileCutSlot oled;
  UiFileCutSlot rf;
  UiFileCutSlot touchscreen;
  UiFileCutSlot usb;

  bool operator==(const UiFileCut&) const = default;
};

}  // namespace ui_shell

Q_DECLARE_METATYPE(ui_shell::UiDDev)
Q_DECLARE_METATYPE(ui_shell::UiDControl)
Q_DECLARE_METATYPE(ui_shell::UiDUpgrade)
Q_DECLARE_METATYPE(ui_shell::UiProgress)
Q_DECLARE_METATYPE(ui_shell::UiUpgradeCount)
Q_DECLARE_METATYPE(ui_shell::UiKeyTravel)
Q_DECLARE_METATYPE(ui_shell::UiFileCutSlot)
Q_DECLARE_METATYPE(ui_shell::UiFileCut)
