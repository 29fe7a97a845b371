/*
 * Builds the YC3123 start and end frames and judges the end answer. kMember hands these to the
 * shared OTA transfer, which upgrade_device runs after the boot-device entry with kEntryOptions;
 * enter_boot runs that entry alone. Frame values are written as little-endian 32-bit numbers. The
 * length arguments are accepted but never written.
 */
#include "upgrade/method/yc3123.h"

namespace upgrade::method::yc3123 {
namespace {

using device_manage::hid_normal::Bytes;

constexpr std::uint8_t kFrameTag = kAnswerTag;  // the answer echoes it
constexpr std::uint8_t kStartCode = 0xC0;
constexpr std::uint8_t kEndCode = 0xC2;
constexpr std::size_t kStartFrameSize = 12;
constexpr std::size_t kEndFrameSize = 16;
constexpr std::size_t kCountAt = 8;
constexpr std::size_t kSumAt = 12;

// Writes v little-endian into out[at] to out[at + 3], so out must already hold at + 4 bytes. For
// example, 0x00000123 at offset 8 gives bytes 23 01 00 00 at 8 to 11.
void put_u32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

UpgradeError file_mismatch_error() { return UpgradeError("烧录档不匹配"); }

// Count 3 gives BA C0 00 00 00 00 00 00 03 00 00 00: bytes 2 to 7 stay zero from the constructor.
Bytes start_frame(std::uint32_t count, std::uint32_t /*length: not carried*/) {
  Bytes f(kStartFrameSize, 0);
  f[0] = kFrameTag;
  f[1] = kStartCode;
  put_u32(f, kCountAt, count);
  return f;
}

// The sum lands at bytes 12 to 15, right after the count, which fills the 16 bytes exactly.
Bytes end_frame(std::uint32_t count, std::uint32_t sum, std::uint32_t /*length: not carried*/) {
  Bytes f(kEndFrameSize, 0);
  f[0] = kFrameTag;
  f[1] = kEndCode;
  put_u32(f, kCountAt, count);
  put_u32(f, kSumAt, sum);
  return f;
}

// Three cases count as a general failure rather than a mismatch: no answer, an answer too short to
// reach byte 2, or an answer whose first byte is not the tag.
UpgradeResult judge_end(const device_manage::hid_normal::Reply& answer) {
  if (!answer || answer->size() <= kVerdictByte || (*answer)[0] != kAnswerTag) return upgrade_failed_error();
  switch ((*answer)[kVerdictByte]) {
    case kVerdictMismatch:
      return file_mismatch_error();
    case kVerdictAccepted:
      return UpgradeResult::success();
    default:
      return upgrade_failed_error();
  }
}

runtime::Task<std::optional<device_manage::OpenDev>> enter_boot(device_manage::OpenDev device) {
  auto result = co_await boot_device_entry(std::move(device), kEntryOptions);
  co_return result;
}

runtime::Task<UpgradeResult> upgrade_device(device_manage::OpenDev device, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress) {
  auto result = co_await ota::upgrade_through_boot_device(std::move(device), std::move(firmware), packet_delay_ms,
                                                          std::move(progress), kEntryOptions, kMember);
  co_return result;
}

}  // namespace upgrade::method::yc3123
