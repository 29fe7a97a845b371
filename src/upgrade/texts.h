#pragma once
// Error texts shared by several upgrade routines. Each text exists once, here;
// a text used by one routine only lives in that routine's file.

namespace upgrade::texts {

// The firmware file is too short to hold the image at the family's offset.
inline constexpr const char* kFirmwareSizeWrong = "升级文件大小错误(Firmware file size is wrong)";
// The device did not reach its boot loader.
inline constexpr const char* kEnterBootFailed = "进入boot失败(Failed to enter boot)";
// A firmware data packet could not be sent.
inline constexpr const char* kSendDataFailed = "发送升级数据失败";
// The device did not accept the firmware.
inline constexpr const char* kUpgradeFailedReplug =
    "升级失败, 请插拔设备重试(Upgrade failed, please plug and unplug the device and try again)";

}  // namespace upgrade::texts
