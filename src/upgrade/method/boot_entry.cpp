/*
 * Implements boot_device_entry and the enter-boot command it sends. The command is built as 8
 * bytes, and it is framed with the Byte7 checksum only to print its line. The entry prints that
 * line, snapshots the present interfaces, sends the command, waits 1 s, then searches up to 10
 * times, 2 s apart. Members that ask for it then probe the found device with BA FF.
 */
#include "upgrade/method/boot_entry.h"

#include "device_manage/state.h"
#include "upgrade/debug_format.h"
#include "upgrade/method/boot_device.h"

namespace upgrade::method {
namespace {

namespace hid = device_manage::hid_normal;

constexpr std::size_t kCommandLength = 8;
constexpr std::size_t kCommaSpacedBytes = 5;  // the line writes " , " between the first five
constexpr std::array<std::uint8_t, 2> kProbeQuery{0xBA, 0xFF};
constexpr std::array<std::uint8_t, 2> kProbeAnswer{0xAB, 0xFF};

// An answer counts only when its first two bytes are AB FF.
bool probe_answered(const hid::Reply& answer) {
  return answer && (*answer)[0] == kProbeAnswer[0] && (*answer)[1] == kProbeAnswer[1];
}

// Up to 10 queries, each read 100 ms after sending, with a 200 ms pause after every miss: at least
// 3 s pass before giving up.
runtime::Task<bool> probe_boot_loader(device_manage::OpenDev boot) {
  const std::span<const std::uint8_t> query(kProbeQuery);
  for (int tries = 0; tries < kProbeTries; ++tries) {
    const auto answer = co_await hid::send_and_read_delay(boot, query, hid::ChecksumMode::Byte7, kProbeReadDelayMs);
    if (probe_answered(answer)) co_return true;
    co_await runtime::sleep_ms(kAfterProbeMissWaitMs);
  }
  co_return false;
}

}  // namespace

hid::Bytes enter_boot_command() {
  hid::Bytes cmd(kCommandLength, 0);
  cmd[0] = kEnterBootCode;
  for (std::size_t i = 0; i < kEntryGuard.size(); ++i) cmd[1 + i] = kEntryGuard[i];
  return cmd;
}

hid::Bytes enter_boot_wire_bytes() {
  const hid::Bytes frame = hid::build_frame(enter_boot_command(), hid::ChecksumMode::Byte7);
  // Only the first 8 bytes of the built frame are kept, so the printed line ends with the checksum
  // byte (0x82 for this command).
  return hid::Bytes(frame.begin(), frame.begin() + kCommandLength);
}

std::string enter_boot_line() {
  const hid::Bytes wire = enter_boot_wire_bytes();
  std::string line = "发进入boot命令 ";
  for (std::size_t i = 0; i < wire.size(); ++i) {
    // Separator example: bytes 1 to 4 are preceded by " , ", bytes 5 to 7 by ", ".
    if (i) line += i < kCommaSpacedBytes ? " , " : ", ";
    line += debug_format::hex_byte(wire[i]);
  }
  line += "\n";
  return line;
}

runtime::Task<std::optional<device_manage::OpenDev>> boot_device_entry(device_manage::OpenDev dev,
                                                                       BootEntryOptions options) {
  if (dev.dev.mode == device_manage::kModeBoot) co_return dev;

  debug_format::print(enter_boot_line());
  // Only a boot device that is not on the bus now can be this device's boot loader.
  const device_manage::PresentInterfaces present = co_await device_manage::present_interfaces();
  // A failed send has printed its own line; the search shows whether it worked.
  const hid::Bytes command = enter_boot_command();
  (void)co_await hid::send_msg(dev, command, hid::ChecksumMode::Byte7);

  if (options.wait_lines) debug_format::print("开始等待\n");
  co_await runtime::sleep_ms(kAfterCommandWaitMs);
  if (options.wait_lines) debug_format::print("等待结束\n");

  std::optional<device_manage::OpenDev> found;
  // The counter is raised before the search, so the printed numbers run 0 to 9. The 2 s wait
  // follows every search, the successful one too, so the worst case is about 1 s plus 10 × 2 s
  // before the entry fails.
  for (int attempt = 0; attempt < kSearchAttempts && !found;) {
    if (options.attempt_lines) debug_format::print("!!!!!!!!!!!! " + std::to_string(attempt) + "\n");
    ++attempt;
    found = co_await find_boot_device(present);
    co_await runtime::sleep_ms(kAfterSearchWaitMs);
  }
  if (!found) co_return std::nullopt;
  if (options.ba_ff_probe) {
    const bool answered = co_await probe_boot_loader(*found);
    if (!answered) co_return std::nullopt;
  }
  co_return found;
}

}  // namespace upgrade::method
