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

// Where the boot device is when the routine starts looking for it. A routine
// may only take a boot device that came up after its enter-boot command.
enum class BootShow : std::uint8_t {
  AlreadyBoot,      // the device handed in is itself in boot mode
  AfterCommand,     // the boot device is plugged and listed once the device took its first report
  Never,            // no boot device ever shows up
  Stale,            // a boot device was plugged and listed before anything was sent; no other comes
  StaleAndNew,      // a stale boot device as above, and the device's own one as with AfterCommand
  TakesDevicePath,  // as AfterCommand, at the device's own path (the device leaves the bus)
};
inline constexpr int kBootShowCount = 6;

// The index of each scripted device in a run's transcript.
inline constexpr int kDeviceIndex = 0;  // the device handed to the routine
inline constexpr int kBootIndex = 1;    // the boot device it comes up as
inline constexpr int kStaleIndex = 2;   // a boot device that was there before (never to be used)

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
  std::shared_ptr<ScriptedDevice> device;  // the device handed to the routine (kDeviceIndex)
  std::shared_ptr<ScriptedDevice> boot;    // its boot device (kBootIndex), plugged as boot_show says
  std::shared_ptr<ScriptedDevice> stale;   // Stale, StaleAndNew: the boot device listed before (kStaleIndex)
  device_manage::OpenDev entry;
  BootShow boot_show = BootShow::AfterCommand;
};

// Resets the process-wide state and plugs the scripted devices. Reads the boot
// placement and the device record's fields, then the script.
World make_world(FuzzInput& in, upgrade::method::UpgradeMethod method, std::size_t max_calls);

// How the firmware given to a run fits the routine's shape.
enum class FileFit : std::uint8_t { Fits, TooShort, TooLong };

struct RoutineRun {
  upgrade::UpgradeResult result;
  std::vector<Exchange> transcript;
  BootShow boot_show;
  std::size_t firmware_size = 0;
  FileFit fit = FileFit::Fits;
  // The device a boot-device family must write to: the boot device, or the
  // device itself when it was handed in in boot mode.
  int loader = kBootIndex;
};

// Runs one upgrade routine: reads the firmware shape, packet pause and progress
// kind from the input, then the world. Checks that the run ended within a
// bound of HID calls derived from the firmware size, and that no HID call
// reached a stale boot device.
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

// Some frame beginning with head was sent to device `index` (taken or not).
bool sent_to(const RoutineRun& run, int index, std::initializer_list<std::uint8_t> head);

// The last frame beginning with head that was sent to device `index` was taken
// whole, and the answer read from that device after it satisfies pred (an
// empty pred judges no answer: the taken send is enough).
bool accepted_by(const RoutineRun& run, int index, std::initializer_list<std::uint8_t> head,
                 const std::function<bool(const Bytes&)>& pred = {});
// A pred for accepted_by: any answer at all.
inline bool any_bytes(const Bytes&) { return true; }

// ---- outcomes ----
// What a run came to: "success" or the stage it failed at, in the names the
// seeds use (fuzz/make_seeds.py). Each routine target has one table of its
// outcomes, in the order a run meets them; the replay checks that every seed
// reaches the outcome its name gives and that every outcome has a seed.
struct Outcomes {
  std::string target;
  std::vector<std::string> classes;
};

// Records the outcome of the run that just ended and whether it reached the
// data transfer (the boot loader took the start of the transfer). A class
// that is not in the table is recorded as "other: <class>".
void record_outcome(const Outcomes& table, const std::string& outcome, bool reached_transfer);

// The outcome recorded since the last reset (none: no routine ran).
std::optional<std::string> last_outcome();
void reset_last_outcome();
// The table of the target (none before its first run).
const Outcomes* outcome_table();

// The failure text of a run, or "" for a success.
std::string failure_text(const RoutineRun& run);
// The outcome of a run that was refused for its file size: "file_too_short" or
// "file_too_long" by what it was given, when nothing was sent; otherwise a
// class no table holds.
std::string file_outcome(const RoutineRun& run);

}  // namespace fuzz
