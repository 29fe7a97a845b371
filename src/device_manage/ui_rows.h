#pragma once
// Turning device records into UI rows.

#include "device_manage/records.h"
#include "ui_shell/ui_records.h"

#include <QList>

#include <string>

namespace device_manage {

// The version text of a new row ("USBV105-KeyboardV12", ...).
std::string version_text(const UsbDev& dev);

// The row for a record: the current row with the same path, unchanged, when
// there is one; otherwise a new row. Runs on the UI thread.
ui_shell::UiDDev to_ui_ddev(UsbDev dev, const QList<ui_shell::UiDDev>& current_rows);

}  // namespace device_manage
