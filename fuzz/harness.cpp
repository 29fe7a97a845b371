#include "harness.h"

#include "device_manage/state.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

runtime::Task<void> clear_listed() {
  auto list = co_await device_manage::device_manage().normal_devs.lock();
  list->clear();
}

device_manage::OpenDev boot_entry(const hid_emu::VirtualDevice& boot) {
  return open_entry(boot, device_manage::kModeBoot, 0xFFFFFFFF, upgrade::method::UpgradeMethod::Unknow);
}

// Lists the boot device the way an opener would, from inside a device's
// handler (on the pool's only thread): the listing task runs before the
// routine's next exchange or search resumes, as every wait of the routine
// goes through the pool's queue.
void list_boot_later(const hid_emu::VirtualDevice& boot) { runtime::spawn(append_listed(boot_entry(boot)), "list boot"); }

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
  w.boot_show = static_cast<BootShow>(in.u8() % 4);
  const std::uint32_t dev_id = in.u32();
  w.script = std::make_shared<Script>(in, max_calls);

  hid_emu::DeviceInfo boot_info{kBootPath, kVendor, kBootProduct, kUsagePage, kUsage, kInterface, L""};
  w.boot = std::make_shared<ScriptedDevice>(boot_info, w.script, 1);
  hid_emu::plug(w.boot);

  std::function<void()> on_first_send;
  if (w.boot_show == BootShow::AfterCommand) on_first_send = [boot = w.boot.get()] { list_boot_later(*boot); };
  const bool in_boot = w.boot_show == BootShow::AlreadyBoot;
  hid_emu::DeviceInfo info{kDevicePath, kVendor, in_boot ? kBootProduct : kNormalProduct, kUsagePage, kUsage,
                           kInterface, L""};
  w.device = std::make_shared<ScriptedDevice>(info, w.script, 0, std::move(on_first_send));
  hid_emu::plug(w.device);
  if (w.boot_show == BootShow::Stale) runtime::block_on(append_listed(boot_entry(*w.boot)));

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
  if (flags & 1) {
    size = floor ? size_value % floor : 0;  // too short for the routine
  } else if ((flags & 2) && shape.max_size) {
    size = shape.max_size + 1 + size_value % 16;  // too long for the routine
  } else {
    size = floor + size_value % (shape.max_data + 1);
  }
  const bool ranged = flags & 4;

  World w = make_world(in, method, kBaseCalls + 2 * (size / kSmallestChunk));
  upgrade::Progress progress = ranged ? upgrade::Progress(upgrade::RangedProgress{{}, "fuzz", 0.25f, 0.5f})
                                      : upgrade::Progress(upgrade::ProgressTarget{{}, "fuzz"});
  RoutineRun run{run_task(routine(std::move(w.entry), firmware_of(size, seed), packet_delay_ms, std::move(progress))),
                 {}, w.boot_show, size};
  run.transcript = w.script->transcript();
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

}  // namespace fuzz
