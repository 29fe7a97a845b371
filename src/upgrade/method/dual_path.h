#pragma once
// The dual-path families: products whose USB side is upgraded through the boot
// device and whose 2.4 GHz side is upgraded through the receiver interface it
// is reached by (F7 status query, F8 enter-boot command, transfer on the same
// interface, then a wait for normal firmware). One implementation serves
// dangle4k, keyboard8k and the receiver helpers of mouse8k; `Member` holds what
// the families do differently.

#include "device_manage/hid_normal.h"
#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/method/ota.h"
#include "upgrade/result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace upgrade::method::dual_path {

// ---- sizes ----------------------------------------------------------------

// The USB path takes files up to this length, the RF path files from it on.
inline constexpr std::uint32_t kPathSplitLength = 0x25800;
inline constexpr std::uint32_t kUsbDataOffset = 0x5000;
inline constexpr std::uint32_t kRfDataOffset = 0x10000;
// The USB path's largest file is kPathSplitLength; the RF path's is the OTA
// transfer's largest data part after its offset.
inline constexpr std::size_t kMaxRfFileSize = kRfDataOffset + ota::kMaxDataSize;

// ---- frames of the receiver -------------------------------------------------

inline constexpr std::uint8_t kStatusQueryCode = 0xF7;
inline constexpr std::uint8_t kRfEnterBootCode = 0xF8;
// The status query F7 (checksum mode 0: on the wire F7 00 00 00 00 00 00 08).
inline constexpr std::array<std::uint8_t, 1> kStatusQuery = {kStatusQueryCode};
// The RF enter-boot command F8 55 AA 55 AA 00 00 (checksum mode 0: byte 7 = 09).
inline constexpr std::array<std::uint8_t, 7> kRfEnterBoot = {kRfEnterBootCode, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00};

// Where the 2.4 GHz side reports its mode in the status answer.
inline constexpr std::size_t kStatusByteA = 7;
inline constexpr std::size_t kStatusByteB = 8;

enum class RfStatus : std::uint8_t {
  Boot,     // bytes 7 and 8 both 1
  Normal,   // bytes 7 and 8 both 0
  Neither,  // any other pair, or no answer
};

RfStatus rf_status_of(const device_manage::hid_normal::Reply& answer);

// One status exchange (send, 10 ms, read) on the receiver interface.
runtime::Task<RfStatus> query_rf_status(const device_manage::OpenDev& dev);

// ---- the members ------------------------------------------------------------

enum class AfterRfTransfer : std::uint8_t {
  WaitRfNormal,   // poll the status until the 2.4 GHz side runs normal firmware
  SleepOneSecond  // sleep 1 s and call it done
};

inline constexpr std::string_view kStartNoneText = "bac0res: None";

struct Member {
  bool report_zero_first;  // transfer_firmware reports 0.0 before its size line
  // The OTA transfer's row; data_offset is set per call from the path.
  ota::Member transfer;
  // enter_boot_rf: one second more after the command when the device id is not 0xFFFFFFFF
  bool extra_second_with_device_id;
  AfterRfTransfer after_rf;  // upgrade_device_rf, after a good transfer
};

// dangle4k and keyboard8k: no start-answer line, "bac0res: None", no end line.
inline constexpr ota::Member kReceiverTransfer{
    .start_answer_line = false,
    .start_failed_text = kStartNoneText,
    .end_line = ota::EndLine::None,
};

inline constexpr Member kDangle4k{.report_zero_first = false,
                                  .transfer = kReceiverTransfer,
                                  .extra_second_with_device_id = false,
                                  .after_rf = AfterRfTransfer::WaitRfNormal};
inline constexpr Member kKeyboard8k{.report_zero_first = false,
                                    .transfer = kReceiverTransfer,
                                    .extra_second_with_device_id = true,
                                    .after_rf = AfterRfTransfer::SleepOneSecond};
// mouse8k transfers exactly as the MOUSE family does once it is in its boot loader.
inline constexpr Member kMouse8k{.report_zero_first = true,
                                 .transfer = ota::kMouseMember,
                                 .extra_second_with_device_id = false,
                                 .after_rf = AfterRfTransfer::WaitRfNormal};

// ---- texts -------------------------------------------------------------------

// "现在为usb升级 bin文件不正确": a USB-path file longer than 0x25800 bytes, or
// too short to hold data from 0x5000 on.
UpgradeError usb_file_error();
// "现在为rf升级 bin文件不正确": an RF-path file shorter than 0x25800 bytes.
UpgradeError rf_file_error();

// Length checks of the two paths (no frame is sent before them).
bool usb_length_ok(std::size_t length);
bool rf_length_ok(std::size_t length);

// ---- operations ---------------------------------------------------------------

// The USB path's way into the boot loader: the boot-device entry without options.
runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev dev);

// Brings the 2.4 GHz side into its boot loader through the receiver interface.
// Returns a copy of the given device once the status shows the boot loader.
runtime::Task<std::optional<device_manage::OpenDev>> enter_boot_rf(const Member& member,
                                                                   device_manage::OpenDev dev);

// After a transfer on the RF path: 2 s, then up to 10 status polls 100 ms apart
// until the 2.4 GHz side reports normal firmware.
runtime::Task<bool> wait_rf_normal(device_manage::OpenDev dev);

// Sends the firmware from `offset` on to `dev` (start frame, 64-byte packets,
// end frame judged by byte 4 = 0x55).
runtime::Task<UpgradeResult> transfer_firmware(const Member& member, device_manage::OpenDev dev,
                                               Progress progress, std::uint64_t packet_delay_ms,
                                               FirmwareBytes firmware, std::uint32_t offset);

// The USB path: length check, 0.0, enter_boot, transfer from 0x5000.
runtime::Task<UpgradeResult> upgrade_device(const Member& member, device_manage::OpenDev dev,
                                            FirmwareBytes firmware, std::uint64_t packet_delay_ms,
                                            Progress progress);

// The RF path: length check, 0.0, enter_boot_rf, transfer from 0x10000, then the
// member's step after the transfer.
runtime::Task<UpgradeResult> upgrade_device_rf(const Member& member, device_manage::OpenDev dev,
                                               FirmwareBytes firmware, std::uint64_t packet_delay_ms,
                                               Progress progress);

}  // namespace upgrade::method::dual_path
