#pragma once
// The flash part's upgrade: no boot loader is entered; a start frame (B2)
// announces the packet count, then self-describing packets (32, index, length,
// checksum, up to 56 data bytes) follow. There is no end frame: the run ends
// 5 ms after the pause that follows the last packet. A start frame that could
// not be sent, or an answer to it other than B2 01, fails with "0xB2 Failed"
// before any packet; no answer at all lets the transfer go on. The count and
// the packet index are 16 bits wide: an image of more than 65,535 packets fails
// with file_size_error() before any frame is sent.

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/result.h"

#include <cstddef>
#include <cstdint>

namespace upgrade::method::flash {

inline constexpr std::size_t kChunkSize = 56;
// The start frame's count and every packet's index are 16 bits wide: the
// largest image the part can take is 65,535 full packets. The image is the
// whole file.
inline constexpr std::uint32_t kMaxPacketCount = 0xFFFF;
inline constexpr std::size_t kMaxImageSize = std::size_t{kMaxPacketCount} * kChunkSize;

// ceil(length / 56) in single precision, saturated to u32.
std::uint32_t packet_count(std::uint32_t length);

runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev dev, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress);

}  // namespace upgrade::method::flash
