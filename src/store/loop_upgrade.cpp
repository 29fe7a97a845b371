#include "store/loop_upgrade.h"

#include "device_manage/state.h"
#include "store/posting.h"
#include "store/texts.h"
#include "unitys/clean_dev.h"
#include "unitys/find_same_device.h"
#include "upgrade/driver.h"

#include <utility>

namespace store {

namespace {

// The pause after every driver run, not counted in the cycle's time.
constexpr std::uint64_t kAfterRunWaitMs = 3000;

runtime::Task<void> set_flag(LoopFlag& flag, bool value) {
  auto lock = co_await flag.lock();
  *lock = value;
}

runtime::Task<bool> read_flag(LoopFlag& flag) {
  auto lock = co_await flag.lock();
  const bool value = *lock;
  co_return value;
}

}  // namespace

std::uint64_t whole_seconds(std::chrono::system_clock::time_point start, std::chrono::system_clock::time_point end) {
  if (end < start) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(end - start).count());
}

// One cycle: finds the device, runs the driver, waits, counts the result and
// clears the flag where the loop must end.
runtime::Task<void> run_cycle(const LoopUpgradeJob& job) {
  std::optional<device_manage::OpenDev> device = co_await unitys::find_same_device(job.row);
  if (!device) {
    if (job.endless) co_return;
    // A single upgrade whose device does not come back ends here instead of
    // looking for it again and again.
    ::load_store::set_load_text(job.window, texts::kDeviceNotFound);
    co_await set_flag(*job.flag, false);
    co_return;
  }
  upgrade::Progress target = upgrade::ProgressTarget{job.window, job.key};
  upgrade::FirmwareBytes firmware = job.firmware;
  const auto start = job.clock();
  const upgrade::UpgradeResult result = co_await upgrade::upgrade_driver(
      *device, std::move(target), job.packet_delay_ms, std::move(firmware), job.method);
  const std::uint64_t seconds = whole_seconds(start, job.clock());
  co_await runtime::sleep_ms(kAfterRunWaitMs);
  ::device_store::add_upgrade_result(job.window, result.ok(), seconds);
  if (!result.ok()) ::load_store::set_load_text(job.window, result.error().text());
  if (!result.ok() || !job.endless) co_await set_flag(*job.flag, false);
}

runtime::Task<void> loop_upgrade_task(LoopUpgradeJob job, std::optional<UpgradeGate::Ticket> ticket) {
  ::device_store::set_progress(job.window, job.key, 0.0f);
  co_await device_manage::set_detect_enabled(false);
  co_await set_flag(*job.flag, true);
  bool go_on = true;
  while (go_on) {
    co_await run_cycle(job);
    go_on = co_await read_flag(*job.flag);
  }
  ::device_store::set_progress(job.window, "", 0.0f);
  co_await unitys::clean_dev(job.window, job.key);
  co_await device_manage::set_detect_enabled(true);
  ticket.reset();
}

runtime::Task<void> stop_loop_upgrade_task(ui_shell::MainWindowWeak window, std::shared_ptr<LoopFlag> flag) {
  co_await set_flag(*flag, false);
  ::load_store::set_load_text(window, texts::kStopAfterCurrent);
}

}  // namespace store
