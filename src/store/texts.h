/*
 * Holds the texts shown to the user and the busy-mark names as string constants in two namespaces.
 * Tasks pass a busy name to BusyMark, which posts it into the load list on creation and removes
 * one matching entry when the mark ends. Each name is therefore the key of its task's entry in
 * that list.
 */
#pragma once
// Texts the store tasks show to the user and the names of their busy marks.
// Each text exists once, here.

namespace store::texts {

// ---- upgrades ----
inline constexpr const char* kNoControlUpgrade =
    "无法找到当前控件的升级(Unable to find the upgrade for the current control)";
inline constexpr const char* kNoUpgradeNeeded = "当前设备无需升级(The current device does not require an upgrade)";
// Shown as the load text when a single upgrade finds no device; an endless loop just tries again
// in its next cycle.
inline constexpr const char* kDeviceNotFound = "未找到设备(Device not found)";
// Shown by the stop request right after it clears the loop flag; the running cycle still finishes.
inline constexpr const char* kStopAfterCurrent = "待升级完成后停止";

// ---- Hall keyboard ----
inline constexpr const char* kColorRed = "设备灯光颜色设置为红色";
inline constexpr const char* kColorGreen = "设备灯光颜色设置为绿色";
inline constexpr const char* kColorBlue = "设备灯光颜色设置为蓝色";
inline constexpr const char* kColorWhite = "设备灯光颜色设置为白色";
inline constexpr const char* kColorFailed = "设备灯光颜色设置失败";
inline constexpr const char* kTravelSetPrefix = "行程已设置成";
inline constexpr const char* kTravelSetSuffix = "mm, 请进入按键测试";
inline constexpr const char* kTravelFailed = "行程设置失败";
inline constexpr const char* kReportStarted = "按键行程模拟开始, 不使用请程序!!!";
inline constexpr const char* kReportStartFailed = "行程模拟开始失败";
inline constexpr const char* kCalibrationStarted = "行程校准开始, 请将所有按键摁到底";
inline constexpr const char* kCalibrationStartFailed = "行程校准开始失败";

// ---- ZIP packing ----
inline constexpr const char* kZipSavedPrefix = "ZIP文件已保存到: ";
inline constexpr const char* kZipTargetIsInput =
    "ZIP文件不能覆盖要截取的固件文件(The ZIP file cannot replace a firmware file it is cut from)";
inline constexpr const char* kSaveDialogTitle = "保存文件";
inline constexpr const char* kSaveDialogFilter = "zip (*.zip)";
inline constexpr const char* kDefaultArchiveName = "unknown";

// ---- firmware file dialog ----
inline constexpr const char* kOpenDialogFilter = "file (*.bin *.dat)";
inline constexpr const char* kOpenDialogFolder = "/";

}  // namespace store::texts

namespace store::busy {

// Busy marks: each task marks itself under its callback's own name.
inline constexpr const char* kFileSelect = "on_file_select";
// Two runs of the same task add the name twice; each end removes only the first match, so the name
// stays listed until both runs end.
inline constexpr const char* kGetPairAddress = "on_get_pair_address";
inline constexpr const char* kGetVerison = "on_get_verison";
inline constexpr const char* kGetBootId = "on_get_boot_id";
inline constexpr const char* kCreateFileZip = "on_create_file_zip";
inline constexpr const char* kSetColor = "on_set_color";
inline constexpr const char* kSetTravel = "on_set_travel";
inline constexpr const char* kStartReport = "on_start_report";
inline constexpr const char* kStopReport = "on_stop_report";
inline constexpr const char* kSetReset = "on_set_reset";
inline constexpr const char* kCalibrateTravel = "on_calibrate_travel";

}  // namespace store::busy
