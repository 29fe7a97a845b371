/*
 * Builds the BA C0 start and BA C2 end frames and runs the shared OTA transfer on a device already
 * in its boot loader, reading every family difference from the Member row it is given. transfer
 * cuts the data part after data_offset and pads it when the row asks. It then takes the packet
 * count, length and byte sum from that one buffer and runs the start exchange, the packets, the
 * end exchange and the row's verdict. upgrade_through_boot_device puts the boot-device entry in
 * front of it.
 */
#include "upgrade/method/ota.h"

#include "upgrade/debug_format.h"

#include <limits>
#include <string>

namespace upgrade::method::ota {
namespace {

namespace hid = device_manage::hid_normal;

constexpr std::uint8_t kFrameTag = 0xBA;
constexpr std::uint8_t kStartCode = 0xC0;
constexpr std::uint8_t kEndCode = 0xC2;
constexpr std::size_t kStartFrameSize = 8;
constexpr std::size_t kEndFrameSize = 12;

void put_u16(Bytes& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Frames carry only the low 16 bits of the count: 0x12345 packets go out as 0x2345.
std::uint16_t low16(std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFFFFu); }

}  // namespace

std::uint32_t packet_count(std::uint64_t length) {
  // Rounds up: 100 bytes give (100 + 63) / 64 = 2 packets, 128 bytes give exactly 2, and 0 bytes
  // give 0.
  return static_cast<std::uint32_t>((length + kPacketSize - 1) / kPacketSize);
}

std::uint32_t byte_sum(std::span<const std::uint8_t> data) {
  std::uint32_t sum = 0;
  for (std::uint8_t b : data) sum += b;
  return sum;
}

Bytes cmd_ota_start(std::uint32_t count, std::uint32_t length) {
  Bytes f(kStartFrameSize, 0);
  f[0] = kFrameTag;
  f[1] = kStartCode;
  // Example: count 2 and length 100 give BA C0 02 00 64 00 00 00.
  put_u16(f, 2, low16(count));
  put_u32(f, 4, length);
  return f;
}

Bytes cmd_ota_end(std::uint32_t count, std::uint32_t sum, std::uint32_t length) {
  Bytes f(kEndFrameSize, 0);
  f[0] = kFrameTag;
  f[1] = kEndCode;
  put_u16(f, 2, low16(count));
  put_u32(f, 4, sum);
  put_u32(f, 8, length);
  return f;
}

UpgradeResult end_byte4_accepted(const Reply& answer) {
  // The size test comes first, so a short or missing answer fails instead of being indexed past
  // its end.
  if (answer && answer->size() > kEndResultByte && (*answer)[kEndResultByte] == kEndAccepted) return {};
  return upgrade_failed_error();
}

UpgradeResult end_kpx_accepted(const Reply& answer) {
  if (answer && answer->size() > kEndResultByte && (*answer)[0] == kKpxEndTag &&
      (*answer)[kEndResultByte] == kEndAccepted)
    return {};
  return upgrade_failed_error();
}

UpgradeResult end_not_judged(const Reply&) { return {}; }

runtime::Task<UpgradeResult> transfer(device_manage::OpenDev boot, FirmwareBytes firmware,
                                      std::uint64_t packet_delay_ms, Progress progress, Member member) {
  if (firmware.size() < member.data_offset) co_return file_size_error();
  // The data part: used in place, or a zero-padded copy.
  std::span<const std::uint8_t> data(firmware.data() + member.data_offset, firmware.size() - member.data_offset);
  Bytes padded;
  // Example with pad_to 256: 4660 data bytes leave 52 over, so 204 zeros are added for 4864 = 19 *
  // 256. An exact multiple, or pad_to 0, keeps the data in place.
  if (member.pad_to && data.size() % member.pad_to) {
    padded.assign(data.begin(), data.end());
    padded.resize(data.size() + (member.pad_to - data.size() % member.pad_to), 0);
    data = padded;
  }
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) co_return file_size_error();
  const auto length = static_cast<std::uint32_t>(data.size());
  const std::uint32_t count = packet_count(length);

  if (member.size_line) debug_format::print("升级文件大小：" + debug_format::size_kb(length) + "kb\n");
  if (member.count_line) debug_format::print("发送数据包总数" + std::to_string(count) + "\n");

  const Bytes start = member.start_frame(count, length);
  Reply answer;
  // Stops at the first answer; the pause runs after every try, including the one that answered.
  for (int tries = 0; !answer && tries < member.start_tries; ++tries) {
    answer = co_await hid::send_and_read(boot, start, hid::ChecksumMode::NoChecksum);
    co_await runtime::sleep_ms(member.start_pause_ms);
  }
  if (member.start_answer_line) debug_format::print("bac0res: " + debug_format::optional_bytes(answer) + "\n");
  // A start frame left unanswered after every try fails with the row's text, and no packet is
  // sent.
  if (!answer) co_return UpgradeError(std::string(member.start_failed_text));

  debug_format::print("开始传输+++\n");
  for (std::uint32_t i = 0; i < count; ++i) {
    runtime::precise_sleep(packet_delay_ms);
    const std::size_t from = std::size_t{i} * kPacketSize;
    // Only the last packet can be short: 100 bytes go out as 64 and then 36.
    const std::size_t n = std::min(kPacketSize, data.size() - from);
    const std::span<const std::uint8_t> packet = data.subspan(from, n);
    const bool sent = co_await hid::send_msg(boot, packet, hid::ChecksumMode::NoChecksum);
    if (!sent) co_return send_data_error();
    progress.report(Progress::fraction(i, count));
  }
  debug_format::print("传输结束===\n");

  // The sum and length come from the padded data, the same bytes the packets carried.
  const Bytes end = member.end_frame(count, byte_sum(data), length);
  co_await runtime::sleep_ms(member.end_pause_ms);
  // The exchange of send_and_read_delay, with the send's result kept: an end
  // frame that never left cannot have been taken, whatever the member makes of
  // the answer.
  const bool end_sent = co_await hid::send_msg(boot, end, hid::ChecksumMode::NoChecksum);
  Reply end_answer;
  if (end_sent) {
    co_await runtime::sleep_ms(member.end_read_delay_ms);
    end_answer = co_await hid::read_msg(boot);
  }
  switch (member.end_line) {
    case EndLine::None:
      break;
    case EndLine::Prefixed:
      if (end_answer) debug_format::print("cmd_ota_end_h: " + debug_format::bytes(*end_answer) + "\n");
      break;
    case EndLine::Bare:
      debug_format::print(debug_format::optional_bytes(end_answer) + "\n");
      break;
  }
  // A judge is asked only when the end frame went out, so end_not_judged cannot pass a transfer
  // whose end frame failed to send.
  UpgradeResult verdict = end_sent ? member.judge_end(end_answer) : UpgradeResult(upgrade_failed_error());
  // finish is posted only on success; a failure leaves progress at the last fraction reported.
  if (verdict) progress.finish();
  co_return verdict;
}

runtime::Task<UpgradeResult> upgrade_through_boot_device(device_manage::OpenDev dev, FirmwareBytes firmware,
                                                         std::uint64_t packet_delay_ms, Progress progress,
                                                         BootEntryOptions entry, Member member) {
  // Refuse an image without a data part before the device leaves its firmware.
  if (firmware.size() < member.data_offset) co_return file_size_error();
  // Posted only after the size check, so a refused image reports nothing.
  progress.report(0.0f);
  auto boot = co_await boot_device_entry(std::move(dev), entry);
  if (!boot) co_return enter_boot_error();
  co_return co_await transfer(std::move(*boot), std::move(firmware), packet_delay_ms, std::move(progress),
                              member);
}

}  // namespace upgrade::method::ota
