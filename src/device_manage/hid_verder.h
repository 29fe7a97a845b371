#pragma once
// Vendor interfaces: opening them, one reader per interface that queues every
// input report with its kind, and the forwarder that hands key-travel reports
// to the UI.

#include "device_manage/records.h"
#include "runtime/async_mutex.h"
#include "runtime/channel.h"
#include "ui_shell/window_handle.h"

#include <cstdint>
#include <span>
#include <vector>

namespace device_manage::hid_verder {

// Report kinds, by the first four bytes of a report.
inline constexpr std::uint8_t kKindHallOn = 0;     // 05 0F 01 00
inline constexpr std::uint8_t kKindHallOff = 1;    // 05 0F 00 00
inline constexpr std::uint8_t kKindKeyTravel = 2;  // 05 1B xx xx: byte 2 is the travel
inline constexpr std::uint8_t kKindOther = 3;

inline constexpr std::size_t kReportDataSize = 32;  // bytes of a report that are kept
inline constexpr std::size_t kReadBufferSize = 65;
inline constexpr std::size_t kKeyTravelByte = 2;

struct VendorReport {
  std::uint8_t kind = kKindOther;
  std::vector<std::uint8_t> data;  // always kReportDataSize bytes
  bool operator==(const VendorReport&) const = default;
};

// The kind of a report from its first bytes (missing bytes count as zero).
std::uint8_t report_kind(std::span<const std::uint8_t> report);
// The queued form of a read buffer: its kind and its first 32 bytes, zero-filled.
VendorReport make_vendor_report(std::span<const std::uint8_t> buffer);

// The queue between all readers and the forwarder: room for one report. A
// reader holds `sender` for one send (including the wait for room); the
// forwarder holds `receiver` for its whole life. Lives as long as the process.
struct VendorReports {
  runtime::AsyncMutex sender;
  runtime::AsyncMutex receiver;
  runtime::Channel<VendorReport> channel{1};
};
VendorReports& vendor_reports();

// The opening task of one new vendor interface (started by a detection pass,
// which has claimed the path in DeviceManage::opening_vendor).
runtime::Task<void> open_vendor_interface(UsbDev record);

// Reads input reports until a read fails, queueing each one. The blocking
// reads run on a thread of this reader's own, so an idle interface never holds
// a thread of the task pool.
runtime::Task<void> vendor_report_reader(OpenDev entry);

// Takes the receiving end and passes every key-travel report's travel byte to
// the UI; other kinds are dropped.
runtime::Task<void> report_forwarder(ui_shell::MainWindowWeak window);

}  // namespace device_manage::hid_verder
