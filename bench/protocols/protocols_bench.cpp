// Protocol speed of every upgrade method the driver serves: one upgrade per
// method through the upgrade driver against the family's virtual devices, in
// real time, with the packet pause the control-panel upgrade uses for the
// method. Each row shows the wall time of the run divided by its floor, the sum
// of the waits and packet pauses the protocol asks for (as the runtime records
// them). Goal: at most 1.01 for every method.
//
// Usage: bench_protocols [METHOD...]   (no names: every method)
#include "device_manage/records.h"
#include "device_manage/state.h"
#include "hid_emu/hid_emu.h"
#include "hid_emu/models/bk100.h"
#include "hid_emu/models/boot_family.h"
#include "hid_emu/models/flash.h"
#include "hid_emu/models/inplace.h"
#include "hid_emu/models/kpx24.h"
#include "hid_emu/models/mouse8k.h"
#include "hid_emu/models/nordic_dangle.h"
#include "hid_emu/models/pan101.h"
#include "hid_emu/models/receiver.h"
#include "hid_emu/models/yc3016a.h"
#include "hid_emu/models/yc3123.h"
#include "runtime/runtime.h"
#include "shared/device_list.h"
#include "store/packet_delay.h"
#include "ui_shell/stores.h"
#include "ui_shell/window_handle.h"
#include "upgrade/driver.h"
#include "upgrade/method/methods.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using hid_emu::models::boot_family::BootFamilyDevice;
using hid_emu::models::boot_family::BootLoaderDevice;
using upgrade::method::UpgradeMethod;
using Bytes = std::vector<std::uint8_t>;
using Problems = std::vector<std::string>;

// Data bytes per upgrade: a whole number of 64-byte packets and of YC3016A's
// 4096-byte blocks, so every device keeps exactly the bytes sent.
constexpr std::size_t kDataSize = 32 * 1024;
// The receiver path takes files from this length on only.
constexpr std::size_t kRfFileLength = 0x25800;
constexpr double kGoal = 1.01;
constexpr std::uint32_t kNormalVid = 0x3151;
constexpr std::uint32_t kNormalPid = 0x4026;

// What a run is checked against: the device's reassembled image and the
// protocol errors its model saw.
struct Rig {
  device_manage::OpenDev entry;
  std::function<Bytes()> image;
  std::function<Problems()> problems;
};

struct Family {
  UpgradeMethod method;
  std::size_t data_offset;
  std::size_t file_length;  // 0: the offset and kDataSize
  std::function<Rig()> setup;
};

// Lists a boot loader the moment its device leaves for it, the way the
// detection loop would (the loop itself is not part of this bench).
void show_boot_loader(std::shared_ptr<hid_emu::VirtualDevice> loader) {
  hid_emu::plug(loader);
  bench_support::list_boot_device(*loader);
}

BootFamilyDevice::Options boot_shows() {
  BootFamilyDevice::Options options;
  options.on_boot = [](std::shared_ptr<BootLoaderDevice> b) { show_boot_loader(std::move(b)); };
  return options;
}

// A device in its normal firmware whose boot loader is `loader`.
std::shared_ptr<BootFamilyDevice> normal_device(const std::string& path,
                                                std::shared_ptr<hid_emu::VirtualDevice> loader) {
  BootFamilyDevice::Options options;
  options.on_boot = [loader](std::shared_ptr<BootLoaderDevice>) { show_boot_loader(loader); };
  return std::make_shared<BootFamilyDevice>(
      hid_emu::DeviceInfo{path, kNormalVid, kNormalPid, hid_emu::models::boot_family::kUsagePage,
                          hid_emu::models::boot_family::kUsage, 2, L""},
      std::make_shared<BootLoaderDevice>(path + "-unused"), options);
}

Rig opened(const std::shared_ptr<hid_emu::VirtualDevice>& device, std::function<Bytes()> image,
           std::function<Problems()> problems) {
  hid_emu::plug(device);
  return Rig{bench_support::open_entry(*device, device_manage::kModeNormal), std::move(image), std::move(problems)};
}

// A normal device that leaves for `loader`; `problems` gives the loader's
// protocol errors.
template <class Loader>
Rig via_loader(const std::string& path, std::shared_ptr<Loader> loader, Problems (Loader::*problems)() const) {
  auto device = normal_device(path, loader);
  return opened(device, [loader] { return loader->image(); },
                [device, loader, problems] {
                  Problems p = device->errors();
                  for (auto& e : (*loader.*problems)()) p.push_back(e);
                  return p;
                });
}

Rig boot_family(const std::string& path) {
  return via_loader(path, std::make_shared<BootLoaderDevice>(path + "-boot"), &BootLoaderDevice::errors);
}

// A device model that comes with its boot loader (KPX24, MOUSE8K, NORDICDANGLE).
template <class Loader>
Rig with_own_loader(std::shared_ptr<BootFamilyDevice> device, std::shared_ptr<Loader> loader) {
  return opened(device, [loader] { return loader->image(); },
                [device, loader] {
                  Problems p = device->errors();
                  for (auto& e : loader->errors()) p.push_back(e);
                  return p;
                });
}

Rig receiver(std::shared_ptr<hid_emu::models::ReceiverModel> r) {
  return opened(r, [r] { return r->image(); }, [r] { return r->errors(); });
}

Rig inplace(const std::string& path, hid_emu::models::InplaceSpec spec) {
  auto d = std::make_shared<hid_emu::models::InplaceDevice>(path, spec);
  return opened(d, [d] { return d->image(); }, [d] { return d->violations(); });
}

// The BK100 normal interface; its boot loader shows once the enter-boot
// command was taken.
class Bk100Normal : public hid_emu::models::Bk100Device {
 public:
  Bk100Normal(std::string path, std::shared_ptr<hid_emu::models::Bk100BootLoader> loader)
      : Bk100Device(std::move(path)), loader_(std::move(loader)) {}
  int on_send_feature(std::span<const std::uint8_t> report) override {
    const int before = boot_commands();
    const int result = Bk100Device::on_send_feature(report);
    if (boot_commands() > before) show_boot_loader(loader_);
    return result;
  }

 private:
  std::shared_ptr<hid_emu::models::Bk100BootLoader> loader_;
};

const std::vector<Family>& families() {
  using namespace hid_emu::models;
  static const std::vector<Family> table = {
      {UpgradeMethod::KPX, 0x10000, 0, [] { return boot_family("kpx"); }},
      {UpgradeMethod::KPX24, 0x10000, 0,
       [] {
         auto d = kpx24::make_device("kpx24", "kpx24-boot", boot_shows());
         return with_own_loader(d.device, d.boot);
       }},
      {UpgradeMethod::YC3016A, 0x7000, 0,
       [] {
         return via_loader("yc3016a", std::make_shared<Yc3016aBootLoader>("yc3016a-boot"),
                           &Yc3016aBootLoader::violations);
       }},
      {UpgradeMethod::OLED, 0x10000, 0, [] { return inplace("oled", kOledSpec); }},
      {UpgradeMethod::MLED, 0x10000, 0, [] { return inplace("mled", kMledSpec); }},
      {UpgradeMethod::MOUSE, 0x10000, 0, [] { return boot_family("mouse"); }},
      {UpgradeMethod::DANGLE1K, 0x10000, 0, [] { return boot_family("dangle1k"); }},
      {UpgradeMethod::MOUSE8K, 0x5000, 0,
       [] {
         auto m = mouse8k::make_usb_mouse("m8k", "m8k-boot", boot_shows());
         return with_own_loader(m.mouse, m.loader);
       }},
      {UpgradeMethod::MOUSE8KRF, 0x10000, kRfFileLength, [] { return receiver(mouse8k::make_receiver("m8k-rx")); }},
      {UpgradeMethod::DANGLE4K, 0x5000, 0, [] { return boot_family("d4k"); }},
      {UpgradeMethod::DANGLE4KRF, 0x10000, kRfFileLength,
       [] { return receiver(std::make_shared<ReceiverModel>("d4k-rx")); }},
      {UpgradeMethod::KEYBOARD8K, 0x5000, 0, [] { return boot_family("k8k"); }},
      {UpgradeMethod::KEYBOARD8KRF, 0x10000, kRfFileLength,
       [] { return receiver(std::make_shared<ReceiverModel>("k8k-rx")); }},
      {UpgradeMethod::NORDICDANGLE, 0, 0,
       [] {
         auto r = nordic_dangle::make_receiver("nordic", "nordic-boot", boot_shows());
         return with_own_loader(r.device, r.boot);
       }},
      {UpgradeMethod::NORDICKEYBOARD, 0, 0, [] { return inplace("nordic-kb", kNordicKeyboardSpec); }},
      {UpgradeMethod::FLASH, 0, 0,
       [] {
         auto d = std::make_shared<FlashDevice>("flash");
         return opened(d, [d] { return d->image(); }, [d] { return d->violations(); });
       }},
      {UpgradeMethod::YC3123, 0x10000, 0,
       [] {
         return via_loader("yc3123", std::make_shared<Yc3123BootLoader>("yc3123-boot"),
                           &Yc3123BootLoader::violations);
       }},
      {UpgradeMethod::BK100, 0x8080, 0,
       [] {
         auto loader = std::make_shared<Bk100BootLoader>("bk100-boot");
         auto device = std::make_shared<Bk100Normal>("bk100", loader);
         return opened(device, [loader] { return loader->buffer(); },
                       [device, loader] {
                         Problems p = device->violations();
                         for (auto& e : loader->violations()) p.push_back(e);
                         return p;
                       });
       }},
      {UpgradeMethod::TOUCHSCREEN, 0x10000, 0, [] { return inplace("touch", kTouchScreenSpec); }},
      {UpgradeMethod::PAN101, 0x8000, 0,
       [] {
         return via_loader("pan101", std::make_shared<Pan101BootLoader>("pan101-boot"), &Pan101BootLoader::violations);
       }},
      {UpgradeMethod::PAN108, 0x10000, 0, [] { return boot_family("pan108"); }},
  };
  return table;
}

Bytes firmware_of(std::size_t length) {
  Bytes fw(length);
  for (std::size_t i = 0; i < fw.size(); ++i) fw[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return fw;
}

// The diagnostic lines the routines print go to /dev/null; the table goes to
// the standard output the program was started with.
FILE* table_output() {
  std::fflush(stdout);
  const int table_fd = dup(STDOUT_FILENO);
  const int null_fd = open("/dev/null", O_WRONLY);
  if (table_fd < 0 || null_fd < 0) return stdout;
  dup2(null_fd, STDOUT_FILENO);
  close(null_fd);
  FILE* out = fdopen(table_fd, "w");
  return out ? out : stdout;
}

struct Row {
  double wall_ms = 0;
  double floor_ms = 0;
  std::size_t precise_waits = 0;
  std::string failure;  // empty: the run succeeded and the device holds the image
};

Row run_family(const Family& f, ui_shell::DeviceStore& store, const ui_shell::MainWindowWeak& window) {
  hid_emu::reset();
  bench_support::clear_listed();
  Rig rig = f.setup();
  const std::size_t length = f.file_length ? f.file_length : f.data_offset + kDataSize;
  const Bytes firmware = firmware_of(length);

  runtime::set_wait_recording(true);
  const auto start = std::chrono::steady_clock::now();
  const auto result = runtime::block_on(upgrade::upgrade_driver(rig.entry, upgrade::ProgressTarget{window, "bench"},
                                                                store::packet_delay_ms(f.method), firmware, f.method));
  const auto wall = std::chrono::steady_clock::now() - start;
  const auto waits = runtime::take_waits();
  runtime::set_wait_recording(false);
  // The progress posts of the run reach the store.
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);

  Row row;
  row.wall_ms = std::chrono::duration<double, std::milli>(wall).count();
  for (const auto& w : waits) {
    row.floor_ms += static_cast<double>(w.ms);
    if (w.kind == runtime::WaitKind::Precise) ++row.precise_waits;
  }
  const Problems problems = rig.problems();
  if (!result.ok())
    row.failure = "upgrade failed: " + result.error().text();
  else if (!problems.empty())
    row.failure = "protocol error: " + problems.front();
  else if (rig.image() != Bytes(firmware.begin() + static_cast<std::ptrdiff_t>(f.data_offset), firmware.end()))
    row.failure = "image mismatch";
  else if (store.progress().value != 1.0f)
    row.failure = "progress ended at " + std::to_string(store.progress().value);
  hid_emu::reset();
  bench_support::clear_listed();
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<std::string> wanted(argv + 1, argv + argc);
  FILE* out = table_output();

  ui_shell::DeviceStore store;
  auto state = std::make_shared<ui_shell::WindowState>();
  state->device_store = &store;
  const ui_shell::MainWindowWeak window(state);

  runtime::set_time_factor(1.0);
  std::fprintf(out, "%-14s %6s %8s %8s %11s %11s %8s  goal <= %.2f\n", "method", "pause", "data", "pauses",
               "floor (ms)", "wall (ms)", "ratio", kGoal);
  std::fflush(out);
  int runs = 0;
  int met = 0;
  bool all_ok = true;
  double worst = 0;
  for (const Family& f : families()) {
    const std::string name(upgrade::method::method_name(f.method));
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
    const Row row = run_family(f, store, window);
    const std::size_t length = f.file_length ? f.file_length : f.data_offset + kDataSize;
    if (!row.failure.empty()) {
      std::fprintf(out, "%-14s %6llu %8zu  %s\n", name.c_str(),
                   static_cast<unsigned long long>(store::packet_delay_ms(f.method)), length - f.data_offset,
                   row.failure.c_str());
      std::fflush(out);
      all_ok = false;
      continue;
    }
    const double ratio = row.wall_ms / row.floor_ms;
    ++runs;
    if (ratio <= kGoal) ++met;
    worst = std::max(worst, ratio);
    std::fprintf(out, "%-14s %6llu %8zu %8zu %11.1f %11.1f %8.4f  %s\n", name.c_str(),
                 static_cast<unsigned long long>(store::packet_delay_ms(f.method)), length - f.data_offset,
                 row.precise_waits, row.floor_ms, row.wall_ms, ratio, ratio <= kGoal ? "met" : "MISSED");
    std::fflush(out);
  }
  std::fprintf(out, "goal: ratio <= %.2f for every method: %s (%d of %d met, worst %.4f)%s\n", kGoal,
               met == runs && all_ok ? "met" : "missed", met, runs, worst, all_ok ? "" : "; some runs failed");
  std::fflush(out);
  return all_ok ? 0 : 1;
}
