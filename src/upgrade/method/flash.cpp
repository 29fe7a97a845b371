#include "upgrade/method/flash.h"

#include "device_manage/hid_normal.h"
#include "upgrade/debug_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace upgrade::method::flash {
namespace {

using device_manage::OpenDev;
using device_manage::hid_normal::Bytes;
using device_manage::hid_normal::ChecksumMode;
namespace hid_normal = device_manage::hid_normal;

constexpr std::uint8_t kStartCode = 0xB2;
constexpr std::uint8_t kStartAccepted = 0x01;  // answer byte 1
constexpr std::uint8_t kPacketCode = 0x32;
constexpr std::size_t kHeaderSize = 8;  // code, index u16, length, 3 zero bytes, checksum
constexpr std::size_t kLengthIndex = 3;
constexpr std::uint64_t kEndSleepMs = 5;
constexpr float kMaxCount = 4294967296.0f;

constexpr const char* kStartFailedText = "0xB2 Failed";

Bytes start_frame(std::uint32_t count) {
  return {kStartCode, static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>((count >> 8) & 0xFF)};
}

// Packet `index` of the image as it goes out: header, the chunk, zeros.
hid_normal::Report data_packet(std::uint32_t index, std::span<const std::uint8_t> image) {
  const std::size_t from = std::min<std::size_t>(std::size_t{index} * kChunkSize, image.size());
  const std::size_t to = std::min<std::size_t>(from + kChunkSize, image.size());
  std::array<std::uint8_t, kHeaderSize + kChunkSize> p{};
  p[0] = kPacketCode;
  p[1] = static_cast<std::uint8_t>(index & 0xFF);
  p[2] = static_cast<std::uint8_t>((index >> 8) & 0xFF);
  p[kLengthIndex] = static_cast<std::uint8_t>(to - from);
  // Byte 7 stays 0 here; the transport writes the header checksum into it.
  std::copy(image.begin() + static_cast<std::ptrdiff_t>(from), image.begin() + static_cast<std::ptrdiff_t>(to),
            p.begin() + kHeaderSize);
  return hid_normal::build_report(p, ChecksumMode::Byte7);
}

// No answer lets the transfer go on; an answer must be B2 01.
bool start_answer_ok(const hid_normal::Reply& answer) {
  if (!answer) return true;
  return answer->size() > 1 && (*answer)[0] == kStartCode && (*answer)[1] == kStartAccepted;
}

}  // namespace

std::uint32_t packet_count(std::uint32_t length) {
  const float c = std::ceil(static_cast<float>(length) / static_cast<float>(kChunkSize));
  if (c >= kMaxCount) return UINT32_MAX;
  return static_cast<std::uint32_t>(c);
}

runtime::Task<UpgradeResult> upgrade_device(OpenDev dev, FirmwareBytes firmware, std::uint64_t packet_delay_ms,
                                            Progress progress) {
  progress.report(0.0f);
  const std::span<const std::uint8_t> image(firmware);
  const auto length = static_cast<std::uint32_t>(image.size());
  debug_format::print("升级文件大小：" + debug_format::size_kb(length) + "kb\n");
  // A count the start frame cannot carry would announce another transfer than
  // the one that follows: such an image is refused before the first frame.
  if (image.size() > kMaxImageSize) co_return file_size_error();
  const std::uint32_t count = packet_count(length);

  // The exchange of send_and_read, with the send's result kept: a missing
  // answer lets the transfer go on, but a start frame that never left means the
  // device was not told a transfer is coming, so no packet may follow it.
  const Bytes start = start_frame(count);
  const bool start_sent = co_await hid_normal::send_msg(dev, start, ChecksumMode::Byte7);
  if (!start_sent) co_return UpgradeError(kStartFailedText);
  co_await runtime::sleep_ms(hid_normal::kDefaultReplyWaitMs);
  const hid_normal::Reply answer = co_await hid_normal::read_msg(dev);
  if (!start_answer_ok(answer)) co_return UpgradeError(kStartFailedText);

  // The pause after a packet runs from the moment the packet has left; the
  // progress report and the next packet are made within it, so that the time
  // between two packets is the pause and the send alone.
  hid_normal::Report packet = data_packet(0, image);
  for (std::uint32_t i = 0; i < count; ++i) {
    const bool sent = co_await hid_normal::send_report(dev, packet);
    if (!sent) co_return send_data_error();
    const runtime::PrecisePause pause(packet_delay_ms);
    progress.report(Progress::fraction(i, count));
    if (i + 1 < count) packet = data_packet(i + 1, image);
    pause.wait();
  }

  // The device confirms nothing after the last packet.
  co_await runtime::sleep_ms(kEndSleepMs);
  progress.finish();
  co_return UpgradeResult::success();
}

}  // namespace upgrade::method::flash
