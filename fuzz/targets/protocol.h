#pragma once
// Small helpers of the protocol targets: firmware shapes, the checks of the
// answers the protocols judge, and the outcome of a run as the seeds name it.

#include "harness.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace fuzz {

inline FirmwareShape shape(std::size_t offset, std::size_t max_data = 300, std::size_t min_size = 0,
                           std::size_t max_size = 0) {
  FirmwareShape s;
  s.offset = offset;
  s.max_data = max_data;
  s.min_size = min_size;
  s.max_size = max_size;
  return s;
}

// The failure texts the user reads, as the routines must show them.
namespace text {
inline constexpr std::string_view kFileSize = "升级文件大小错误(Firmware file size is wrong)";
inline constexpr std::string_view kEnterBoot = "进入boot失败(Failed to enter boot)";
inline constexpr std::string_view kSendData = "发送升级数据失败";
inline constexpr std::string_view kUpgradeFailed =
    "升级失败, 请插拔设备重试(Upgrade failed, please plug and unplug the device and try again)";
inline constexpr std::string_view kStartFailed = "bac0res failed";
inline constexpr std::string_view kReceiverStartFailed = "bac0res: None";  // dangle4k, keyboard8k
inline constexpr std::string_view kUsbFile = "现在为usb升级 bin文件不正确";
inline constexpr std::string_view kRfFile = "现在为rf升级 bin文件不正确";
}  // namespace text

// A frame beginning with `then` was sent to device `index` after the last one
// beginning with `first`.
inline bool sent_after(const RoutineRun& run, int index, std::initializer_list<std::uint8_t> first,
                       std::initializer_list<std::uint8_t> then) {
  auto begins = [](const Bytes& f, std::initializer_list<std::uint8_t> head) {
    return f.size() >= head.size() && std::equal(head.begin(), head.end(), f.begin());
  };
  bool after_first = false;
  bool seen = false;
  for (const auto& e : run.transcript) {
    if (e.kind != Exchange::Kind::Send || e.device != index) continue;
    if (begins(e.frame, first)) {
      after_first = true;
      seen = false;
    } else if (after_first && begins(e.frame, then)) {
      seen = true;
    }
  }
  return seen;
}

// The boot loader the run wrote to answered the BA FF query with AB FF (or
// the device handed in was already in boot mode, when no query is made).
inline bool boot_loader_confirmed(const RoutineRun& run) {
  return run.boot_show == BootShow::AlreadyBoot || accepted_by(run, run.loader, {0xBA, 0xFF}, [](const Bytes& a) {
           return a[0] == 0xAB && a[1] == 0xFF;
         });
}

// 0x55 at byte 4 of an OTA end answer (BA C2).
inline bool byte4_55(const Bytes& a) { return a[4] == 0x55; }

// The 2.4 GHz side's status (F7) showed its boot loader (bytes 7 and 8 both 1).
inline bool rf_boot_seen(const RoutineRun& run) {
  return any_answer(run.transcript, {0xF7}, [](const Bytes& a) { return a[7] == 1 && a[8] == 1; });
}

// The last status answer showed the normal firmware (bytes 7 and 8 both 0).
inline bool rf_normal_last(const RoutineRun& run) {
  return last_answer(run.transcript, {0xF7}, [](const Bytes& a) { return a[7] == 0 && a[8] == 0; });
}

// ---- the OTA transfer (BA C0 start, packets, BA C2 end) ----

// A run that succeeded had its start frame answered and its end frame taken
// (and its answer accepted by end_ok, when given) by the device `loader`.
inline void check_ota_success(const RoutineRun& run, int loader, const std::function<bool(const Bytes&)>& end_ok,
                              const std::string& end_rule) {
  check_success_only_if(run, accepted_by(run, loader, {0xBA, 0xC0}, any_bytes),
                        "the boot loader did not take and answer the start frame");
  check_success_only_if(run, accepted_by(run, loader, {0xBA, 0xC2}, end_ok),
                        "the boot loader did not take the end frame" + (end_ok ? " and answer " + end_rule : ""));
}

// The transfer began: the boot loader took and answered the start frame.
inline bool ota_transfer_reached(const RoutineRun& run, int loader) {
  return accepted_by(run, loader, {0xBA, 0xC0}, any_bytes);
}

// The outcome of an OTA run on device `loader`: "success"; "file_too_short" /
// "file_too_long"; "enter_boot" (no boot loader reached) or "handshake" (the
// boot device came but never answered BA FF); "start"; "data"; "end" (refused
// or not taken); "return" (the 2.4 GHz side did not come back after a good
// end); `extra` names further texts of a family. Anything else is the text.
struct TextOutcome {
  std::string_view text;
  std::string_view outcome;
};

inline std::string ota_outcome(const RoutineRun& run, int loader, std::string_view start_failed,
                               std::initializer_list<TextOutcome> extra = {}) {
  if (run.result.ok()) return "success";
  const std::string t = failure_text(run);
  if (t == text::kFileSize || t == text::kUsbFile || t == text::kRfFile) return file_outcome(run);
  if (t == text::kEnterBoot) return sent_to(run, loader, {0xBA, 0xFF}) ? "handshake" : "enter_boot";
  if (t == start_failed) return "start";
  if (t == text::kSendData) return "data";
  if (t == text::kUpgradeFailed && sent_to(run, loader, {0xBA, 0xC2}))
    return sent_after(run, loader, {0xBA, 0xC2}, {0xF7}) ? "return" : "end";
  for (const auto& e : extra)
    if (t == e.text) return std::string(e.outcome);
  return t;
}

// One routine and its method of a dual-path product.
struct PathRoutine {
  upgrade::Routine routine;
  upgrade::method::UpgradeMethod method;
};

// The dual-path products: a flag from the input picks the USB path (boot-device
// entry, data from 0x5000, files up to 0x25800 bytes) or the RF path (status F7
// polled until the 2.4 GHz side shows its boot loader, data from 0x10000, files
// of 0x25800 bytes or more, all on the device handed in). Both need a taken and
// answered start frame and 0x55 at byte 4 of the end answer from the device
// they write to; the RF path also needs a status answer showing the boot
// loader and, where the product waits for it, one showing the normal firmware
// after the transfer.
inline void fuzz_dual_path(FuzzInput& in, const Outcomes& outcomes, const PathRoutine& usb, const PathRoutine& rf,
                           bool rf_waits_for_normal, std::string_view start_failed) {
  const bool on_rf = in.flag();
  const auto run = on_rf ? run_routine(in, rf.routine, rf.method, shape(0x10000, 300, 0x25800))
                         : run_routine(in, usb.routine, usb.method, shape(0x5000, 300, 0x5000, 0x25800));
  const int loader = on_rf ? kDeviceIndex : run.loader;
  check_ota_success(run, loader, byte4_55, "0x55 at byte 4");
  record_outcome(outcomes, ota_outcome(run, loader, start_failed), ota_transfer_reached(run, loader));
  if (!on_rf) return;
  check_success_only_if(run, rf_boot_seen(run), "no status answer showed the boot loader");
  if (rf_waits_for_normal)
    check_success_only_if(run, rf_normal_last(run), "no status answer showed the normal firmware after the transfer");
}

}  // namespace fuzz
