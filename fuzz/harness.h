#pragma once
// What the fuzz targets share: a clean world for every input (no virtual
// device plugged, normal_devs empty, time running at once), the device under
// test and its boot device as scripted devices, and one run of an upgrade
// routine or a device query with the checks every run must pass.

#include "fuzz_input.h"
#include "scripted_device.h"

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/driver.h"
#include "upgrade/method/methods.h"
#include "upgrade/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzz {

// Stops the process with a message: a finding.
[[noreturn]] void finding(const std::string& what);
inline void check(bool ok, const std::string& what) {
  if (!ok) finding(what);
}

// Where the boot device is when the routine starts looking for it.
enum class BootShow : std::uint8_t {
  AlreadyBoot,   // the device handed in is itself in boot mode
  AfterCommand,  // a boot device is listed once the device took its first report
  Never,         // no boot device ever shows up
  Stale,         // a boot device was listed before anything was sent
};

// The firmware a run is given: `offset` bytes the routine skips, then a few
// data bytes; or (short) fewer bytes than the offset.
struct FirmwareShape {
  std::size_t offset = 0;    // where the routine's data starts
  std::size_t max_data = 300;
  std::size_t min_size = 0;  // a routine that refuses smaller files before anything is sent
  std::size_t max_size = 0;  // and larger ones (0: no limit)
};

struct World {
  std::shared_ptr<Script> script;
  std::shared_ptr<ScriptedDevice> device;  // the device handed to the routine (index 0)
  std::shared_ptr<ScriptedDevice> boot;    // its boot device (index 1)
  device_manage::OpenDev entry;
  BootShow boot_show = BootShow::AfterCommand;
};

// Resets the process-wide state and plugs the scripted devices. Reads the boot
// placement and the device record's fields, then the script.
World make_world(FuzzInput& in, upgrade::method::UpgradeMethod method, std::size_t max_calls);

struct RoutineRun {
  upgrade::UpgradeResult result;
  std::vector<Exchange> transcript;
  BootShow boot_show;
  std::size_t firmware_size = 0;
};

// Runs one upgrade routine: reads the firmware shape, packet pause and progress
// kind from the input, then the world. Checks that the run ended within a
// bound of HID calls derived from the firmware size.
RoutineRun run_routine(FuzzInput& in, upgrade::Routine routine, upgrade::method::UpgradeMethod method,
                       const FirmwareShape& shape);

// Runs a task to its end on the runtime (from the fuzzing thread).
template <class T>
T run_task(runtime::Task<T> task) {
  return runtime::block_on(std::move(task));
}

// Predicates over one answer.
bool has(const std::optional<Bytes>& answer, std::size_t index, std::uint8_t value);
// The last answer to frames beginning with head satisfies pred (false when there was none).
bool last_answer(const std::vector<Exchange>& t, std::initializer_list<std::uint8_t> head,
                 const std::function<bool(const Bytes&)>& pred);
// Some answer to frames beginning with head satisfies pred.
bool any_answer(const std::vector<Exchange>& t, std::initializer_list<std::uint8_t> head,
                const std::function<bool(const Bytes&)>& pred);

// Success only when `accepted` holds: a malformed answer never ends in success.
void check_success_only_if(const RoutineRun& run, bool accepted, const std::string& what);

}  // namespace fuzz
