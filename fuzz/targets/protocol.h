#pragma once
// Small helpers of the protocol targets: firmware shapes and the checks of
// the answers the protocols judge.

#include "harness.h"

#include <cstddef>
#include <cstdint>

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

// Some answer to the frames beginning with head came back at all.
inline bool answered(const RoutineRun& run, std::initializer_list<std::uint8_t> head) {
  return any_answer(run.transcript, head, [](const Bytes&) { return true; });
}

// The boot loader answered the BA FF query with AB FF (or the device handed in
// was already in boot mode, when no query is made).
inline bool boot_loader_confirmed(const RoutineRun& run) {
  return run.boot_show == BootShow::AlreadyBoot ||
         any_answer(run.transcript, {0xBA, 0xFF}, [](const Bytes& a) { return a[0] == 0xAB && a[1] == 0xFF; });
}

// The last answer to the OTA end frame (BA C2) carries 0x55 at byte 4.
inline bool ota_end_accepted(const RoutineRun& run) {
  return last_answer(run.transcript, {0xBA, 0xC2}, [](const Bytes& a) { return a[4] == 0x55; });
}

// The 2.4 GHz side's status (F7) showed its boot loader (bytes 7 and 8 both 1).
inline bool rf_boot_seen(const RoutineRun& run) {
  return any_answer(run.transcript, {0xF7}, [](const Bytes& a) { return a[7] == 1 && a[8] == 1; });
}

// The last status answer showed the normal firmware (bytes 7 and 8 both 0).
inline bool rf_normal_last(const RoutineRun& run) {
  return last_answer(run.transcript, {0xF7}, [](const Bytes& a) { return a[7] == 0 && a[8] == 0; });
}

// One routine and its method of a dual-path product.
struct PathRoutine {
  upgrade::Routine routine;
  upgrade::method::UpgradeMethod method;
};

// The dual-path products: a flag from the input picks the USB path (boot-device
// entry, data from 0x5000, files up to 0x25800 bytes) or the RF path (status F7
// polled until the 2.4 GHz side shows its boot loader, data from 0x10000, files
// of 0x25800 bytes or more). Both need an answered start frame and 0x55 at
// byte 4 of the end answer; the RF path also needs a status answer showing the
// boot loader and, where the product waits for it, one showing the normal
// firmware after the transfer.
inline void fuzz_dual_path(FuzzInput& in, const PathRoutine& usb, const PathRoutine& rf,
                           bool rf_waits_for_normal) {
  const bool on_rf = in.flag();
  const auto run = on_rf ? run_routine(in, rf.routine, rf.method, shape(0x10000, 300, 0x25800))
                         : run_routine(in, usb.routine, usb.method, shape(0x5000, 300, 0x5000, 0x25800));
  check_success_only_if(run, answered(run, {0xBA, 0xC0}), "the start frame got no answer");
  check_success_only_if(run, ota_end_accepted(run), "the end answer did not carry 0x55 at byte 4");
  if (!on_rf) return;
  check_success_only_if(run, rf_boot_seen(run), "no status answer showed the boot loader");
  if (rf_waits_for_normal)
    check_success_only_if(run, rf_normal_last(run), "no status answer showed the normal firmware after the transfer");
}

}  // namespace fuzz
