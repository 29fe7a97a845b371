#pragma once
// File-cut ZIP packing: every slot of the file-cut page is read and cut at its
// offset, then the parts are written into one archive of stored entries
// (usb.bin, rf.bin, nordic.bin, mled.bin, oled.bin, touchscreen.bin,
// flash.bin, in this order; empty slots make no entry).
//
// Nothing is written before every slot has been read and cut. The archive is
// written to a temporary file beside the target and renamed over the target
// only when it is complete, so a failed run leaves an existing file untouched.

#include "runtime/runtime.h"
#include "ui_shell/ui_records.h"
#include "ui_shell/window_handle.h"
#include "upgrade/contract.h"
#include "upgrade/result.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace store {

struct CutPart {
  std::string name;              // the slot's name: "usb", "rf", ...
  upgrade::FirmwareBytes bytes;  // empty for an empty slot
};

// Whether the archive target is the file of one of the slots (the same file,
// however it is spelled). Packing refuses such a target: the archive would
// replace the firmware it was cut from.
bool target_is_input(const std::string& target, const ui_shell::UiFileCut& record);

// The seven slots in archive order, each cut at its offset; the first slot's
// error ends the reading (later slots are not read).
upgrade::Result<std::vector<CutPart>> list_firmware_files(const ui_shell::UiFileCut& record);

// The modification date and time of the entries: the UTC time in the format's
// two-second resolution, 1980-01-01 00:00:00 outside the years 1980 to 2107.
struct DosTime {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  bool operator==(const DosTime&) const = default;
};
DosTime dos_time_utc(std::chrono::system_clock::time_point when);

// Writes the archive of the parts to `target` (UTF-8 path), printing
// "name:<slot> len:<count>" for every part. On failure the target is as it was
// and no temporary file remains; the error carries the system's or the
// writer's text.
upgrade::UpgradeResult write_zip(const std::string& target, const std::vector<CutPart>& parts,
                                 std::chrono::system_clock::time_point when);

// The task behind on_create_file_zip: busy mark, save dialog (default name
// `name`), a target that is one of the slots' files refused, reading and
// cutting, writing, and the message of the outcome.
runtime::Task<void> create_file_zip_task(ui_shell::MainWindowWeak window, std::string name, ui_shell::UiFileCut record);

}  // namespace store
