#pragma once
// Turning device records into UI rows.

#include "device_manage/records.h"
#include "ui_shell/ui_records.h"

#include <QList>

#include <string>

namespace device_manage {

// The version text of a new row ("USBV105-KeyboardV12", ...).
std::string version_text(const UsbDev& dev);

// Whether a row shows this record: the record's interface identity (path,
// vendor and product ids, interface number, usage page and usage). Another
// interface that took over a freed path needs a row of its own, and every
// lookup from a row by its path finds only the entry this is true of.
bool row_shows(const ui_shell::UiDDev& row, const UsbDev& dev);
// Whether two rows stand for the same interface.
bool same_row_interface(const ui_shell::UiDDev& a, const ui_shell::UiDDev& b);

// The row for a record: the current row that shows it, unchanged, when there
// is one; otherwise a new row. Runs on the UI thread.
ui_shell::UiDDev to_ui_ddev(UsbDev dev, const QList<ui_shell::UiDDev>& current_rows);

}  // namespace device_manage
