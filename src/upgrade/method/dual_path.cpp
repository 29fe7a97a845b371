#include "upgrade/method/dual_path.h"

#include "upgrade/debug_format.h"
#include "upgrade/method/boot_entry.h"

#include <string>

namespace upgrade::method::dual_path {
namespace {

using device_manage::OpenDev;
using device_manage::hid_normal::ChecksumMode;

constexpr std::uint8_t kStatusBoot = 1;
constexpr std::uint8_t kStatusNormal = 0;

// enter_boot_rf
constexpr std::uint64_t kBeforeRfCommandMs = 100;
constexpr std::uint64_t kAfterRfCommandMs = 3000;
constexpr std::uint64_t kExtraAfterRfCommandMs = 1000;
constexpr std::uint32_t kNoDeviceId = 0xFFFFFFFF;
constexpr int kStatusPolls = 10;
constexpr std::uint64_t kAfterStatusPollMs = 100;
// wait_rf_normal
constexpr std::uint64_t kBeforeNormalPollsMs = 2000;
// KEYBOARD8KRF after its transfer
constexpr std::uint64_t kAfterRfTransferMs = 1000;

// The line printed before the RF enter-boot command. It names F8 and the first
// three guard bytes, then the checksum of the 7F entry command (0x82), as the
// boot loaders' tools have always printed it.
std::string rf_enter_boot_line() {
  const auto guard = kEntryGuard;
  const auto wire = enter_boot_wire_bytes();
  return "发进入boot命令 " + debug_format::hex_byte(kRfEnterBootCode) + " , " + debug_format::hex_byte(guard[0]) +
         " , " + debug_format::hex_byte(guard[1]) + " , " + debug_format::hex_byte(guard[2]) + " , " +
         debug_format::hex_byte(wire[7]) + "\n";
}

// Polls the status up to 10 times, 100 ms after every poll, until it shows `wanted`.
runtime::Task<bool> poll_status(const OpenDev& dev, RfStatus wanted) {
  bool seen = false;
  for (int n = 0; n < kStatusPolls && !seen; ++n) {
    const RfStatus status = co_await query_rf_status(dev);
    seen = status == wanted;
    co_await runtime::sleep_ms(kAfterStatusPollMs);
  }
  co_return seen;
}

}  // namespace

RfStatus rf_status_of(const device_manage::hid_normal::Reply& answer) {
  if (!answer || answer->size() <= kStatusByteB) return RfStatus::Neither;
  const std::uint8_t a = (*answer)[kStatusByteA];
  const std::uint8_t b = (*answer)[kStatusByteB];
  if (a == kStatusBoot && b == kStatusBoot) return RfStatus::Boot;
  if (a == kStatusNormal && b == kStatusNormal) return RfStatus::Normal;
  return RfStatus::Neither;
}

runtime::Task<RfStatus> query_rf_status(const OpenDev& dev) {
  const auto answer = co_await device_manage::hid_normal::send_and_read(dev, kStatusQuery, ChecksumMode::Byte7);
  co_return rf_status_of(answer);
}

UpgradeError usb_file_error() { return UpgradeError("现在为usb升级 bin文件不正确"); }
UpgradeError rf_file_error() { return UpgradeError("现在为rf升级 bin文件不正确"); }

bool usb_length_ok(std::size_t length) { return length >= kUsbDataOffset && length <= kPathSplitLength; }
bool rf_length_ok(std::size_t length) { return length >= kPathSplitLength; }

runtime::Task<std::optional<OpenDev>> enter_boot(OpenDev dev) {
  co_return co_await boot_device_entry(std::move(dev), BootEntryOptions{});
}

runtime::Task<std::optional<OpenDev>> enter_boot_rf(const Member& member, OpenDev dev) {
  const RfStatus first = co_await query_rf_status(dev);
  if (first == RfStatus::Boot) co_return dev;

  co_await runtime::sleep_ms(kBeforeRfCommandMs);
  debug_format::print(rf_enter_boot_line());
  (void)co_await device_manage::hid_normal::send_msg(dev, kRfEnterBoot, ChecksumMode::Byte7);
  co_await runtime::sleep_ms(kAfterRfCommandMs);
  if (member.extra_second_with_device_id && dev.dev.dev_id != kNoDeviceId)
    co_await runtime::sleep_ms(kExtraAfterRfCommandMs);

  const bool boot = co_await poll_status(dev, RfStatus::Boot);
  if (!boot) co_return std::nullopt;
  co_return dev;
}

runtime::Task<bool> wait_rf_normal(OpenDev dev) {
  co_await runtime::sleep_ms(kBeforeNormalPollsMs);
  co_return co_await poll_status(dev, RfStatus::Normal);
}

runtime::Task<UpgradeResult> transfer_firmware(const Member& member, OpenDev dev, Progress progress,
                                               std::uint64_t packet_delay_ms, FirmwareBytes firmware,
                                               std::uint32_t offset) {
  if (member.report_zero_first) progress.report(0.0f);
  ota::Member row = member.transfer;
  row.data_offset = offset;
  co_return co_await ota::transfer(std::move(dev), std::move(firmware), packet_delay_ms, std::move(progress), row);
}

runtime::Task<UpgradeResult> upgrade_device(const Member& member, OpenDev dev, FirmwareBytes firmware,
                                            std::uint64_t packet_delay_ms, Progress progress) {
  // A file without data after the cut offset would leave the device in its
  // boot loader with nothing to write: refuse it before anything is sent.
  if (!usb_length_ok(firmware.size())) co_return usb_file_error();
  progress.report(0.0f);
  auto boot = co_await enter_boot(std::move(dev));
  if (!boot) co_return enter_boot_error();
  co_return co_await transfer_firmware(member, std::move(*boot), std::move(progress), packet_delay_ms,
                                       std::move(firmware), kUsbDataOffset);
}

namespace {

// The member's step after a good RF transfer.
runtime::Task<UpgradeResult> after_rf_transfer(const Member& member, OpenDev receiver) {
  if (member.after_rf == AfterRfTransfer::SleepOneSecond) {
    co_await runtime::sleep_ms(kAfterRfTransferMs);
    co_return UpgradeResult::success();
  }
  const bool normal = co_await wait_rf_normal(std::move(receiver));
  if (!normal) co_return upgrade_failed_error();
  co_return UpgradeResult::success();
}

}  // namespace

// GCC 12 with the address sanitizer inlines Asio's recycling frame allocator
// into this coroutine and then reports its fallback operator new as not
// matching the frame's operator delete. The pair is Asio's own and matches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
runtime::Task<UpgradeResult> upgrade_device_rf(const Member& member, OpenDev dev, FirmwareBytes firmware,
                                               std::uint64_t packet_delay_ms, Progress progress) {
  if (!rf_length_ok(firmware.size())) co_return rf_file_error();
  progress.report(0.0f);
  auto receiver = co_await enter_boot_rf(member, std::move(dev));
  if (!receiver) co_return enter_boot_error();
  auto sent = co_await transfer_firmware(member, *receiver, std::move(progress), packet_delay_ms,
                                         std::move(firmware), kRfDataOffset);
  if (!sent) co_return sent;
  co_return co_await after_rf_transfer(member, std::move(*receiver));
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace upgrade::method::dual_path
