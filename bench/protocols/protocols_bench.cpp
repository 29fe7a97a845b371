// Wall time of one upgrade per family (MOUSE8K, MOUSE8KRF, PAN101, YC3123,
// YC3016A) through the upgrade driver against its virtual device, in real time,
// divided by the family's floor: the sum of the waits and packet pauses the
// protocol asks for (recorded by the runtime). Goal: at most 1.02 per family.
#include "device_manage/records.h"
#include "device_manage/state.h"
#include "hid_emu/hid_emu.h"
#include "hid_emu/models/boot_family.h"
#include "hid_emu/models/mouse8k.h"
#include "hid_emu/models/pan101.h"
#include "hid_emu/models/yc3016a.h"
#include "hid_emu/models/yc3123.h"
#include "runtime/runtime.h"
#include "shared/device_list.h"
#include "upgrade/driver.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using hid_emu::models::boot_family::BootFamilyDevice;
using hid_emu::models::boot_family::BootLoaderDevice;
using upgrade::method::UpgradeMethod;

constexpr std::size_t kDataSize = 32 * 1024;
constexpr std::uint64_t kPacketPauseMs = 5;
constexpr double kGoal = 1.02;

using bench_support::open_entry;

// A device in its normal firmware whose boot loader is `loader`.
std::shared_ptr<BootFamilyDevice> normal_device(const std::string& path, std::shared_ptr<hid_emu::VirtualDevice> loader) {
  BootFamilyDevice::Options options;
  options.on_boot = [loader](std::shared_ptr<BootLoaderDevice>) {
    hid_emu::plug(loader);
    // Listed as soon as its device leaves for it, the way the detection loop
    // would (the loop itself is not part of this bench).
    bench_support::list_boot_device(*loader);
  };
  return std::make_shared<BootFamilyDevice>(
      hid_emu::DeviceInfo{path, 0x3151, 0x4026, hid_emu::models::boot_family::kUsagePage,
                          hid_emu::models::boot_family::kUsage, 2, L""},
      std::make_shared<BootLoaderDevice>(path + "-unused"), options);
}

struct Family {
  const char* name;
  UpgradeMethod method;
  std::size_t data_offset;
  std::size_t minimum_length;  // the family's smallest accepted file
  // Plugs the family's devices; gives the entry to upgrade and the check of the image.
  std::function<std::pair<device_manage::OpenDev, std::function<bool(const upgrade::FirmwareBytes&)>>()> setup;
};

upgrade::FirmwareBytes data_of(const upgrade::FirmwareBytes& fw, std::size_t offset) {
  return upgrade::FirmwareBytes(fw.begin() + static_cast<std::ptrdiff_t>(offset), fw.end());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);

  const Family families[] = {
      {"MOUSE8K", UpgradeMethod::MOUSE8K, 0x5000, 0,
       [] {
         auto usb = hid_emu::models::mouse8k::make_usb_mouse("m8k", "m8k-boot");
         auto loader = usb.loader;
         auto mouse = normal_device("m8k", loader);
         hid_emu::plug(mouse);
         return std::make_pair(open_entry(*mouse, device_manage::kModeNormal),
                               std::function<bool(const upgrade::FirmwareBytes&)>(
                                   [loader](const upgrade::FirmwareBytes& fw) { return loader->image() == data_of(fw, 0x5000); }));
       }},
      {"MOUSE8KRF", UpgradeMethod::MOUSE8KRF, 0x10000, 0x25800,
       [] {
         auto receiver = hid_emu::models::mouse8k::make_receiver("m8k-receiver");
         hid_emu::plug(receiver);
         return std::make_pair(open_entry(*receiver, device_manage::kModeNormal),
                               std::function<bool(const upgrade::FirmwareBytes&)>(
                                   [receiver](const upgrade::FirmwareBytes& fw) { return receiver->image() == data_of(fw, 0x10000); }));
       }},
      {"PAN101", UpgradeMethod::PAN101, 0x8000, 0,
       [] {
         auto loader = std::make_shared<hid_emu::models::Pan101BootLoader>("pan101-boot");
         auto dev = normal_device("pan101", loader);
         hid_emu::plug(dev);
         return std::make_pair(open_entry(*dev, device_manage::kModeNormal),
                               std::function<bool(const upgrade::FirmwareBytes&)>(
                                   [loader](const upgrade::FirmwareBytes& fw) { return loader->image() == data_of(fw, 0x8000); }));
       }},
      {"YC3123", UpgradeMethod::YC3123, 0x10000, 0,
       [] {
         auto loader = std::make_shared<hid_emu::models::Yc3123BootLoader>("yc3123-boot");
         auto dev = normal_device("yc3123", loader);
         hid_emu::plug(dev);
         return std::make_pair(open_entry(*dev, device_manage::kModeNormal),
                               std::function<bool(const upgrade::FirmwareBytes&)>(
                                   [loader](const upgrade::FirmwareBytes& fw) { return loader->image() == data_of(fw, 0x10000); }));
       }},
      {"YC3016A", UpgradeMethod::YC3016A, 0x7000, 0,
       [] {
         auto loader = std::make_shared<hid_emu::models::Yc3016aBootLoader>("yc3016a-boot");
         auto dev = normal_device("yc3016a", loader);
         hid_emu::plug(dev);
         return std::make_pair(open_entry(*dev, device_manage::kModeNormal),
                               std::function<bool(const upgrade::FirmwareBytes&)>(
                                   [loader](const upgrade::FirmwareBytes& fw) { return loader->image() == data_of(fw, 0x7000); }));
       }},
  };

  runtime::set_time_factor(1.0);
  bool all_ok = true;
  for (const auto& f : families) {
    hid_emu::reset();
    bench_support::clear_listed();
    auto [entry, image_ok] = f.setup();
    // The data part is a multiple of every family's block, so each device
    // keeps exactly the bytes sent.
    const std::size_t length = std::max(f.data_offset + kDataSize, f.minimum_length);
    upgrade::FirmwareBytes firmware(length);
    for (std::size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<std::uint8_t>(i * 31 + 7);

    runtime::set_wait_recording(true);
    const auto start = std::chrono::steady_clock::now();
    const auto result = runtime::block_on(upgrade::upgrade_driver(
        entry, upgrade::ProgressTarget{ui_shell::MainWindowWeak(), "bench"}, kPacketPauseMs, firmware, f.method));
    const auto wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    double floor_ms = 0;
    for (const auto& w : runtime::take_waits()) floor_ms += static_cast<double>(w.ms);
    runtime::set_wait_recording(false);

    if (!result.ok()) {
      std::printf("%-9s upgrade failed: %s\n", f.name, result.error().text().c_str());
      all_ok = false;
      continue;
    }
    const bool same = image_ok(firmware);
    const double ratio = wall / floor_ms;
    std::printf("%-9s %6zu bytes of data, %llu ms packet pause: wall %8.1f ms, floor %8.1f ms, ratio %.4f (goal <= %.2f: %s)%s\n",
                f.name, length - f.data_offset, static_cast<unsigned long long>(kPacketPauseMs), wall, floor_ms,
                ratio, kGoal, ratio <= kGoal ? "met" : "missed", same ? "" : "; IMAGE MISMATCH");
    std::fflush(stdout);
    all_ok = all_ok && same;
  }
  return all_ok ? 0 : 1;
}
