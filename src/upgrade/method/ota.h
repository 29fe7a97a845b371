#pragma once
// The OTA transfer: a start frame (BA C0) announces the packet count and the
// data length, the data follows in 64-byte packets with the packet pause before
// each, and the boot loader's answer to the end frame (BA C2: count, byte sum,
// length) decides success. One routine serves every family that speaks it; a
// Member row holds what the families do differently:
//
//   member         data      lines             start tries/pause  end pause; read  end test
//   KPX            0x10000   size              10 / 1 s           5 ms;  10 ms     [0]=AB, [4]=55
//   MOUSE family   0x10000   size, count, end  10 / 1 s           10 ms; 100 ms    [4]=55
//   PAN101         0x8000*   size, count, end  10 / 1 s           10 ms; 100 ms    [4]=55
//   ... (KPX24, Nordic receiver, dual-path families, YC3123 fill in their rows)
//   (* padded with zeros to a multiple of 256)
//
// Every run: size line, count line, start exchange and "bac0res: {}", "开始传输+++",
// packets with progress i / count after each, "传输结束===", end exchange, end
// line, verdict; progress finish on success. An end frame that could not be
// sent is a failure ("升级失败, 请插拔设备重试..."), whatever the member's verdict
// on a missing answer. A failure ends the run at once: nothing more is sent and
// no further progress is posted.

#include "device_manage/hid_normal.h"
#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/method/boot_entry.h"
#include "upgrade/result.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace upgrade::method::ota {

using device_manage::hid_normal::Bytes;
using device_manage::hid_normal::Reply;

inline constexpr std::size_t kPacketSize = 64;
inline constexpr std::uint32_t kBootDataOffset = 0x10000;  // KPX, MOUSE, DANGLE1K, PAN108
inline constexpr int kStartTries = 10;
inline constexpr std::uint64_t kStartPauseMs = 1000;
inline constexpr std::uint64_t kEndPauseMs = 10;
inline constexpr std::uint64_t kKpxEndPauseMs = 5;
inline constexpr std::uint64_t kEndReadDelayMs = 100;  // send_and_read_delay
inline constexpr std::uint64_t kShortReadDelayMs = device_manage::hid_normal::kDefaultReplyWaitMs;  // send_and_read
inline constexpr std::size_t kEndResultByte = 4;
inline constexpr std::uint8_t kEndAccepted = 0x55;
inline constexpr std::uint8_t kKpxEndTag = 0xAB;

inline constexpr std::string_view kStartFailedText = "bac0res failed";

// Packets of 64 bytes needed for length bytes (integer arithmetic).
std::uint32_t packet_count(std::uint64_t length);
// Wrapping 32-bit sum of the bytes.
std::uint32_t byte_sum(std::span<const std::uint8_t> data);

// BA C0, count (low 16 bits, LE), length (u32 LE): 8 bytes.
Bytes cmd_ota_start(std::uint32_t count, std::uint32_t length);
// BA C2, count (low 16 bits, LE), sum (u32 LE), length (u32 LE): 12 bytes.
Bytes cmd_ota_end(std::uint32_t count, std::uint32_t sum, std::uint32_t length);

using StartFrameFn = Bytes (*)(std::uint32_t count, std::uint32_t length);
using EndFrameFn = Bytes (*)(std::uint32_t count, std::uint32_t sum, std::uint32_t length);
// Judges the end answer (none when the exchange got no answer).
using EndJudgeFn = UpgradeResult (*)(const Reply& answer);

// Byte 4 is 0x55 (MOUSE family, PAN101, dual-path families, Nordic receiver).
UpgradeResult end_byte4_accepted(const Reply& answer);
// Byte 0 is 0xAB and byte 4 is 0x55 (KPX).
UpgradeResult end_kpx_accepted(const Reply& answer);
// Success whatever came back (KPX24); the end frame must still have been sent.
UpgradeResult end_not_judged(const Reply& answer);

// How the end answer is printed.
enum class EndLine : std::uint8_t {
  None,      // not printed
  Prefixed,  // "cmd_ota_end_h: [..]\n", only when an answer came
  Bare,      // "None\n" or "Some([..])\n"
};

struct Member {
  std::uint32_t data_offset = kBootDataOffset;
  std::uint32_t pad_to = 0;        // zero-pad the data to a multiple of this (0: as it is)
  bool size_line = true;           // "升级文件大小：{}kb"
  bool count_line = true;          // "发送数据包总数{}"
  bool start_answer_line = true;   // "bac0res: {}"
  std::string_view start_failed_text = kStartFailedText;
  StartFrameFn start_frame = cmd_ota_start;
  int start_tries = kStartTries;
  std::uint64_t start_pause_ms = kStartPauseMs;  // after every start try
  std::uint64_t end_pause_ms = kEndPauseMs;      // before the end exchange
  std::uint64_t end_read_delay_ms = kEndReadDelayMs;
  EndFrameFn end_frame = cmd_ota_end;
  EndLine end_line = EndLine::Prefixed;
  EndJudgeFn judge_end = end_byte4_accepted;
};

inline constexpr Member kKpxMember{
    .count_line = false,
    .end_pause_ms = kKpxEndPauseMs,
    .end_read_delay_ms = kShortReadDelayMs,
    .end_line = EndLine::None,
    .judge_end = end_kpx_accepted,
};
inline constexpr Member kMouseMember{};

// The frames carry the data length in 32 bits (YC3123's frames the packet
// count), so the transfer sets no limit of its own short of 4 GiB, far beyond
// what any boot loader holds. It is made for data parts of up to 16 MiB: up to
// there a count of 64-byte packets kept in single precision, as the boot
// loaders' host tools compute it (flash::packet_count still does), is exact.
inline constexpr std::size_t kMaxDataSize = std::size_t{1} << 24;
// The largest file a member sends: the largest data part after its offset.
constexpr std::size_t max_file_size(const Member& member) { return member.data_offset + kMaxDataSize; }

// The transfer on a device that is already in its boot loader (steps after
// the boot entry). The firmware must hold at least data_offset bytes; a
// shorter one gives file_size_error() with nothing sent.
runtime::Task<UpgradeResult> transfer(device_manage::OpenDev boot, FirmwareBytes firmware,
                                      std::uint64_t packet_delay_ms, Progress progress, Member member);

// A whole routine of the boot-device family: a firmware shorter than the data
// offset fails with file_size_error() before anything is sent or reported;
// then progress 0.0, boot_device_entry with the entry options ("进入boot失败"
// when it gives none), and the transfer on the device it returned.
runtime::Task<UpgradeResult> upgrade_through_boot_device(device_manage::OpenDev dev, FirmwareBytes firmware,
                                                         std::uint64_t packet_delay_ms, Progress progress,
                                                         BootEntryOptions entry, Member member);

}  // namespace upgrade::method::ota
