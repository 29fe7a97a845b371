// Wall time of a KPX upgrade against a virtual device, divided by its floor:
// the sum of the waits and packet pauses the protocol asks for (recorded by
// the runtime). Goal: at most 1.02.
#include "device_manage/records.h"
#include "device_manage/state.h"
#include "hid_emu/hid_emu.h"
#include "hid_emu/models/boot_family.h"
#include "runtime/runtime.h"
#include "shared/device_list.h"
#include "upgrade/method/kpx.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

using namespace hid_emu::models::boot_family;

constexpr std::size_t kDataOffset = 0x10000;
constexpr std::size_t kDataSize = 64 * 1024;
constexpr std::uint64_t kPacketPauseMs = 5;
constexpr double kGoal = 1.02;

using bench_support::open_entry;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // progress posts need an event loop to hand jobs to

  auto boot = std::make_shared<BootLoaderDevice>("bench-boot");
  BootFamilyDevice::Options options;
  // The boot device is listed as soon as the device leaves for its boot loader,
  // so the first search finds it (the detection loop is not part of this bench).
  options.on_boot = [](std::shared_ptr<BootLoaderDevice> b) {
    hid_emu::plug(b);
    bench_support::list_boot_device(*b);
  };
  auto device = std::make_shared<BootFamilyDevice>(
      hid_emu::DeviceInfo{"bench-device", 0x3151, 0x4026, kUsagePage, kUsage, 2, L""}, boot, options);
  hid_emu::plug(device);

  upgrade::FirmwareBytes firmware(kDataOffset + kDataSize);
  for (std::size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<std::uint8_t>(i * 31 + 7);

  runtime::set_time_factor(1.0);
  runtime::set_wait_recording(true);
  const auto start = std::chrono::steady_clock::now();
  const auto result = runtime::block_on(upgrade::method::kpx::upgrade_device(
      open_entry(*device, device_manage::kModeNormal), firmware, kPacketPauseMs,
      upgrade::ProgressTarget{ui_shell::MainWindowWeak(), "bench"}));
  const auto wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  double floor_ms = 0;
  for (const auto& w : runtime::take_waits()) floor_ms += static_cast<double>(w.ms);

  if (!result.ok()) {
    std::printf("KPX upgrade failed: %s\n", result.error().text().c_str());
    return 1;
  }
  const bool image_ok = boot->image() == upgrade::FirmwareBytes(firmware.begin() + kDataOffset, firmware.end());
  const double ratio = wall / floor_ms;
  std::printf("KPX upgrade, %zu KiB data, %llu ms packet pause: wall %.1f ms, floor %.1f ms, ratio %.4f (goal <= %.2f: %s)%s\n",
              kDataSize / 1024, static_cast<unsigned long long>(kPacketPauseMs), wall, floor_ms, ratio, kGoal,
              ratio <= kGoal ? "met" : "missed", image_ok ? "" : "; IMAGE MISMATCH");
  return image_ok ? 0 : 1;
}
