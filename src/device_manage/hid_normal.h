#pragma once
// The command transport: 66-byte command frames sent as 67-byte feature reports
// (report id 0), 64-byte replies read from a 65-byte feature report.

#include "device_manage/records.h"
#include "runtime/runtime.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace device_manage::hid_normal {

enum class ChecksumMode : std::uint8_t { Byte7 = 0, Byte8 = 1, NoChecksum = 2 };

inline constexpr std::size_t kFrameSize = 66;
inline constexpr std::size_t kReportSize = kFrameSize + 1;
inline constexpr std::size_t kReplySize = 64;
inline constexpr std::size_t kReadSize = kReplySize + 1;
inline constexpr std::uint64_t kDefaultReplyWaitMs = 10;

using Bytes = std::vector<std::uint8_t>;
using Reply = std::optional<Bytes>;

// A command as it goes out: the report id, then its frame.
using Report = std::array<std::uint8_t, kReportSize>;

// The 66-byte frame for a command: cut or zero-padded, then checksummed.
Bytes build_frame(std::span<const std::uint8_t> command, ChecksumMode mode);
// The same frame behind the report id, built without touching the heap.
Report build_report(std::span<const std::uint8_t> command, ChecksumMode mode);

// Sends a command as one feature report; false (with the reason printed) when
// the device is not open or took less than the whole report.
runtime::Task<bool> send_msg(const OpenDev& dev, std::span<const std::uint8_t> command, ChecksumMode mode);
// send_msg for a report built beforehand, e.g. during the pause before it, so
// that the time between two packets holds the send alone.
runtime::Task<bool> send_report(const OpenDev& dev, const Report& report);
runtime::Task<Reply> read_msg(const OpenDev& dev);
runtime::Task<Reply> send_and_read(const OpenDev& dev, std::span<const std::uint8_t> command,
                                   ChecksumMode mode);
runtime::Task<Reply> send_and_read_delay(const OpenDev& dev, std::span<const std::uint8_t> command,
                                         ChecksumMode mode, std::uint64_t delay_ms);

}  // namespace device_manage::hid_normal
