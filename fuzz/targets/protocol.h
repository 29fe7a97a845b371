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

}  // namespace fuzz
