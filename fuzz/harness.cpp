#include "harness.h"

#include "device_manage/state.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace fuzz {
namespace {

// The enumeration fields of the two scripted devices: a device in its normal
// firmware, and the boot device its boot loader shows (vendor 3151, product 4025).
constexpr std::uint16_t kVendor = 0x3151;
constexpr std::uint16_t kNormalProduct = 0x4026;
constexpr std::uint16_t kBootProduct = 0x4025;
constexpr std::uint16_t kUsagePage = 0xFF00;
constexpr std::uint16_t kUsage = 0x0001;
constexpr int kInterface = 1;
constexpr const char* kDevicePath = "fuzz-device";
constexpr const char* kBootPath = "fuzz-boot";
constexpr const char* kStalePath = "fuzz-stale-boot";

constexpr std::size_t kBaseCalls = 400;      // entry, start, end and query exchanges with all their tries
constexpr std::size_t kSmallestChunk = 56;   // the smallest packet payload of any routine

device_manage::UsbDev record_of(const hid_emu::DeviceInfo& info, std::uint8_t mode, std::uint32_t dev_id,
                                upgrade::method::UpgradeMethod method) {
  device_manage::UsbDev r;
  r.path = info.path;
  r.c_path.assign(info.path.begin(), info.path.end());
  r.c_path.push_back('\0');
  r.vid = info.vid;
  r.pid = info.pid;
  r.usage = info.usage;
  r.usage_page = info.usage_page;
  r.interface_number = info.interface_number;
  r.mode = mode;
  r.dev_id = dev_id;
  r.method = method;
  return r;
}

device_manage::OpenDev open_entry(const hid_emu::VirtualDevice& dev, std::uint8_t mode, std::uint32_t dev_id,
                                  upgrade::method::UpgradeMethod method) {
  hid_device* h = hid_open_path(dev.path().c_str());
  check(h != nullptr, "a scripted device could not be opened");
  return device_manage::OpenDev{record_of(dev.info(), mode, dev_id, method),
                                std::make_shared<device_manage::DevHandleCell>(h)};
}

runtime::Task<void> append_listed(device_manage::OpenDev entry) {
  auto list = co_await device_manage::device_manage().normal_devs.lock();
  list->push_back(std::move(entry));
}

// The detection pass that saw the bus as a run begins: the library context's
// list holds what is plugged now, and nothing of an earlier run.
runtime::Task<void> enumerate_bus() {
  auto api = co_await device_manage::hid_api().lock();
  (void)api->refresh();
}

runtime::Task<void> clear_listed() {
  auto list = co_await device_manage::device_manage().normal_devs.lock();
  list->clear();
}

device_manage::OpenDev boot_entry(const hid_emu::VirtualDevice& boot) {
  return open_entry(boot, device_manage::kModeBoot, 0xFFFFFFFF, upgrade::method::UpgradeMethod::Unknow);
}

// Brings the boot device up the way the device's boot loader and an opener
// would, from inside the device's send handler (on the pool's only thread):
// it is plugged at once, so every later enumeration shows it, and listed by a
// task that runs before the routine's next exchange or search resumes, as
// every wait of the routine goes through the pool's queue. At the device's own
// path it takes the device's place on the bus.
void bring_up_boot(const std::shared_ptr<ScriptedDevice>& boot) {
  hid_emu::plug(boot);
  runtime::spawn(append_listed(boot_entry(*boot)), "list boot");
}

void reset_world() {
  static const bool once = [] {
    // One pool thread: every hand-over between tasks stays on that thread,
    // which keeps runs fast and their order fixed. Nothing in a run blocks a
    // thread (time runs at once, so the packet pause returns at once too).
    runtime::configure_threads(1);
    runtime::set_time_factor(0);
    runtime::set_wait_recording(false);
    return true;
  }();
  (void)once;
  runtime::block_on(clear_listed());
  hid_emu::reset();
}

upgrade::FirmwareBytes firmware_of(std::size_t length, std::uint8_t seed) {
  upgrade::FirmwareBytes fw(length);
  std::uint32_t x = 0x9E3779B9u ^ seed;
  for (auto& b : fw) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return fw;
}

}  // namespace

void finding(const std::string& what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

World make_world(FuzzInput& in, upgrade::method::UpgradeMethod method, std::size_t max_calls) {
  reset_world();
  World w;
  w.boot_show = static_cast<BootShow>(in.u8() % kBootShowCount);
  const std::uint32_t dev_id = in.u32();
  w.script = std::make_shared<Script>(in, max_calls);

  const bool in_boot = w.boot_show == BootShow::AlreadyBoot;
  const bool own_path = w.boot_show == BootShow::TakesDevicePath;
  const bool comes_up = w.boot_show == BootShow::AfterCommand || w.boot_show == BootShow::StaleAndNew || own_path;
  const bool stale = w.boot_show == BootShow::Stale || w.boot_show == BootShow::StaleAndNew;

  hid_emu::DeviceInfo boot_info{own_path ? kDevicePath : kBootPath, kVendor, kBootProduct, kUsagePage, kUsage,
                                kInterface, L""};
  w.boot = std::make_shared<ScriptedDevice>(boot_info, w.script, kBootIndex);
  // Beside a device handed in in boot mode the boot device is on the bus from
  // the start, unlisted: nothing looks for it.
  if (in_boot) hid_emu::plug(w.boot);

  if (stale) {
    hid_emu::DeviceInfo stale_info{kStalePath, kVendor, kBootProduct, kUsagePage, kUsage, kInterface, L""};
    w.stale = std::make_shared<ScriptedDevice>(stale_info, w.script, kStaleIndex);
    hid_emu::plug(w.stale);
    runtime::block_on(append_listed(boot_entry(*w.stale)));
  }

  std::function<void()> on_first_send;
  if (comes_up) on_first_send = [boot = w.boot] { bring_up_boot(boot); };
  hid_emu::DeviceInfo info{kDevicePath, kVendor, in_boot ? kBootProduct : kNormalProduct, kUsagePage, kUsage,
                           kInterface, L""};
  w.device = std::make_shared<ScriptedDevice>(info, w.script, kDeviceIndex, std::move(on_first_send));
  hid_emu::plug(w.device);
  runtime::block_on(enumerate_bus());

  w.entry = open_entry(*w.device, in_boot ? device_manage::kModeBoot : device_manage::kModeNormal, dev_id, method);
  return w;
}

RoutineRun run_routine(FuzzInput& in, upgrade::Routine routine, upgrade::method::UpgradeMethod method,
                       const FirmwareShape& shape) {
  const std::uint8_t flags = in.u8();
  const std::uint16_t size_value = in.u16();
  const std::uint8_t seed = in.u8();
  const std::uint64_t packet_delay_ms = in.u8();

  const std::size_t floor = std::max(shape.offset, shape.min_size);
  std::size_t size;
  FileFit fit = FileFit::Fits;
  if ((flags & 1) && floor) {
    size = size_value % floor;  // too short for the routine
    fit = FileFit::TooShort;
  } else if ((flags & 2) && shape.max_size) {
    size = shape.max_size + 1 + size_value % 16;  // too long for the routine
    fit = FileFit::TooLong;
  } else {
    size = floor + size_value % (shape.max_data + 1);
  }
  const bool ranged = flags & 4;

  World w = make_world(in, method, kBaseCalls + 2 * (size / kSmallestChunk));
  upgrade::Progress progress = ranged ? upgrade::Progress(upgrade::RangedProgress{{}, "fuzz", 0.25f, 0.5f})
                                      : upgrade::Progress(upgrade::ProgressTarget{{}, "fuzz"});
  RoutineRun run{run_task(routine(std::move(w.entry), firmware_of(size, seed), packet_delay_ms, std::move(progress))),
                 {}, w.boot_show, size, fit, w.boot_show == BootShow::AlreadyBoot ? kDeviceIndex : kBootIndex};
  run.transcript = w.script->transcript();
  for (const auto& e : run.transcript)
    check(e.device != kStaleIndex, "a boot device that was listed before the enter-boot command was sent a frame or read");
  // For reading replays (VQ_FUZZ_VERBOSE); the fuzzer closes standard output.
  std::printf("fuzz run: %s\n", run.result.ok() ? "success" : run.result.error().text().c_str());
  std::fflush(stdout);
  reset_world();
  return run;
}

bool has(const std::optional<Bytes>& answer, std::size_t index, std::uint8_t value) {
  return answer && answer->size() > index && (*answer)[index] == value;
}

bool last_answer(const std::vector<Exchange>& t, std::initializer_list<std::uint8_t> head,
                 const std::function<bool(const Bytes&)>& pred) {
  const auto answers = answers_to(t, head);
  return !answers.empty() && answers.back() && pred(*answers.back());
}

bool any_answer(const std::vector<Exchange>& t, std::initializer_list<std::uint8_t> head,
                const std::function<bool(const Bytes&)>& pred) {
  for (const auto& a : answers_to(t, head))
    if (a && pred(*a)) return true;
  return false;
}

void check_success_only_if(const RoutineRun& run, bool accepted, const std::string& what) {
  if (run.result.ok() && !accepted) finding("the run ended in success although " + what);
}

namespace {

bool begins_with(const Bytes& frame, std::initializer_list<std::uint8_t> head) {
  return frame.size() >= head.size() && std::equal(head.begin(), head.end(), frame.begin());
}

}  // namespace

bool sent_to(const RoutineRun& run, int index, std::initializer_list<std::uint8_t> head) {
  for (const auto& e : run.transcript)
    if (e.kind == Exchange::Kind::Send && e.device == index && begins_with(e.frame, head)) return true;
  return false;
}

bool accepted_by(const RoutineRun& run, int index, std::initializer_list<std::uint8_t> head,
                 const std::function<bool(const Bytes&)>& pred) {
  bool sent = false;      // such a frame was sent
  bool taken = false;     // the last one was taken whole
  bool answered = false;  // the last answer read after it satisfied pred
  for (const auto& e : run.transcript) {
    if (e.device != index || !begins_with(e.frame, head)) continue;
    if (e.kind == Exchange::Kind::Send) {
      sent = true;
      taken = e.ok;
      answered = false;
    } else if (pred) {
      answered = e.answer && pred(*e.answer);
    }
  }
  return sent && taken && (!pred || answered);
}

// ---- outcomes ----

namespace {

struct OutcomeLog {
  std::mutex mutex;
  const Outcomes* table = nullptr;
  std::optional<std::string> last;
  std::map<std::string, std::size_t> counts;
  std::size_t runs = 0;
  std::size_t reached = 0;
};

// Never destroyed: the exit hook reads it after static objects are gone.
OutcomeLog& outcome_log() {
  static OutcomeLog* const log = new OutcomeLog;
  return *log;
}

// Printed when the process ends (libFuzzer ends its run with exit()): how many
// runs reached the data transfer, and how many ended at each outcome.
void print_outcome_stats() {
  auto& log = outcome_log();
  std::lock_guard lock(log.mutex);
  if (!log.runs) return;
  std::fprintf(stderr, "fuzz outcomes: %zu runs, %zu reached the data transfer (%.1f%%);", log.runs, log.reached,
               100.0 * static_cast<double>(log.reached) / static_cast<double>(log.runs));
  for (const auto& [name, count] : log.counts) std::fprintf(stderr, " %s %zu;", name.c_str(), count);
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

}  // namespace

void record_outcome(const Outcomes& table, const std::string& outcome, bool reached_transfer) {
  static const bool hooked = [] { return std::atexit(print_outcome_stats) == 0; }();
  (void)hooked;
  const bool listed = std::find(table.classes.begin(), table.classes.end(), outcome) != table.classes.end();
  auto& log = outcome_log();
  std::lock_guard lock(log.mutex);
  log.table = &table;
  log.last = listed ? outcome : "other: " + outcome;
  ++log.counts[listed ? outcome : "other"];
  ++log.runs;
  if (reached_transfer) ++log.reached;
}

std::optional<std::string> last_outcome() {
  auto& log = outcome_log();
  std::lock_guard lock(log.mutex);
  return log.last;
}

void reset_last_outcome() {
  auto& log = outcome_log();
  std::lock_guard lock(log.mutex);
  log.last.reset();
}

const Outcomes* outcome_table() {
  auto& log = outcome_log();
  std::lock_guard lock(log.mutex);
  return log.table;
}

std::string failure_text(const RoutineRun& run) { return run.result.ok() ? std::string() : run.result.error().text(); }

std::string file_outcome(const RoutineRun& run) {
  if (!run.transcript.empty()) return "file refused after frames were sent";
  switch (run.fit) {
    case FileFit::TooShort: return "file_too_short";
    case FileFit::TooLong: return "file_too_long";
    default: return "a fitting file refused";
  }
}

}  // namespace fuzz
