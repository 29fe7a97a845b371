#pragma once
// YC3016A block protocol: the boot loader takes the firmware after its first
// 0x7000 bytes in blocks of 4096 bytes. One opening exchange (frame 01), per
// block a header (frame 02), 64 data packets and a check (frame 03), and a
// closing exchange (frame 04); frame 05 aborts a transfer the boot loader could
// not confirm.

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace upgrade::method::yc3016a {

inline constexpr std::size_t kHeaderSkip = 0x7000;
inline constexpr std::size_t kBlockSize = 4096;
inline constexpr std::size_t kPacketSize = 64;
inline constexpr std::size_t kPacketsPerBlock = kBlockSize / kPacketSize;
// The block index is one byte: at most 256 blocks (1 MiB of data).
inline constexpr std::size_t kMaxBlocks = 256;
// The largest file: the part before the data and 256 full blocks.
inline constexpr std::size_t kMaxFileSize = kHeaderSkip + kMaxBlocks * kBlockSize;
inline constexpr std::uint8_t kFillByte = 0xFF;

inline constexpr std::uint8_t kFrameOpen = 0x01;
inline constexpr std::uint8_t kFrameHeader = 0x02;
inline constexpr std::uint8_t kFrameCheck = 0x03;
inline constexpr std::uint8_t kFrameClose = 0x04;
inline constexpr std::uint8_t kFrameAbort = 0x05;
// Byte 0 of an answer that confirms a frame.
inline constexpr std::uint8_t kConfirmed = 0x01;

// The pattern the boot loader requires after the abort code before it drops a
// transfer: the entry guard's bytes in reverse order, so that a closing frame
// (which carries the entry guard) can never be taken for an abort.
inline constexpr std::array<std::uint8_t, 4> kAbortGuard = {0xAA, 0x55, 0xAA, 0x55};

inline constexpr int kStepTries = 5;
inline constexpr std::uint64_t kStepPauseMs = 100;
inline constexpr int kAbortTries = 5;
inline constexpr std::uint64_t kAbortPauseMs = 1000;

using Frame = std::vector<std::uint8_t>;

Frame open_frame();
Frame header_frame(std::size_t block);
Frame check_frame(std::uint32_t block_sum);
Frame close_frame();
Frame abort_frame();

// Number of 4096-byte blocks of a data part of `length` bytes.
std::size_t block_count(std::size_t length);
// Block s of the data part, filled up with 0xFF to 4096 bytes.
std::vector<std::uint8_t> cut_block(std::span<const std::uint8_t> data, std::size_t block);

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev device);

// Sends frame 05 until the boot loader confirms it (five tries, 1 s after each);
// prints the abort line when it never does. True when confirmed.
runtime::Task<bool> send_abort(device_manage::OpenDev device);

// An image shorter than 0x7000 bytes ("升级文件大小错误(...)") or with more than
// 256 blocks after it ("升级文件过大(...)") fails before anything is reported or
// sent. Progress: 0, s / N before block s, 1 after the closing frame.
runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev device, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress);

}  // namespace upgrade::method::yc3016a
