/*
 * Runs the control-panel upgrade of one device row as coroutine tasks: start_upgrade_task finds
 * the row's device, picks the methods, and hands them to run_upgrade_methods, which runs them in
 * order. For each method the device is found again, its built-in firmware is loaded and sent with
 * that method's packet delay, and a three-second pause follows. Detection stays off for the whole
 * run and the device is cleaned afterwards.
 */
#include "store/upgrade_task.h"

#include "device_manage/state.h"
#include "store/packet_delay.h"
#include "store/posting.h"
#include "store/texts.h"
#include "unitys/clean_dev.h"
#include "unitys/find_same_device.h"
#include "upgrade/contract.h"
#include "upgrade/driver.h"
#include "upgrade/firmware.h"
#include "upgrade/method/choice.h"

#include <cstdio>
#include <optional>
#include <utility>

namespace store {

namespace {

// The pause after every method run, successful or not.
constexpr std::uint64_t kAfterRunWaitMs = 3000;

using upgrade::UpgradeResult;
using upgrade::method::UpgradeMethod;

// Runs method `index` of `count`; none when the device could not be found
// again (then nothing was sent and no pause follows).
runtime::Task<std::optional<UpgradeResult>> run_one_method(const ui_shell::MainWindowWeak& window,
                                                           const ui_shell::UiDDev& row, const std::string& key,
                                                           UpgradeMethod method, std::size_t index, std::size_t count) {
  const std::uint64_t delay = packet_delay_ms(method);
  // The device is looked up afresh for every method rather than reused, so a device that has gone
  // between two methods yields none here and ends the run with the not-found text.
  std::optional<device_manage::OpenDev> device = co_await unitys::find_same_device(row);
  if (!device) co_return std::nullopt;
  UpgradeResult result;
  auto firmware = upgrade::method::default_firmware(method);
  if (!firmware) {
    // Firmware that cannot be loaded becomes this method's failure; nothing is sent, but the pause
    // below still runs.
    result = firmware.error();
  } else {
    // Index and count place this method on its own share of the one progress bar.
    upgrade::Progress progress = upgrade::RangedProgress::for_method(window, key, index, count);
    upgrade::FirmwareBytes bytes = std::move(firmware.value());
    result = co_await upgrade::upgrade_driver(*device, std::move(progress), delay, std::move(bytes), method);
  }
  co_await runtime::sleep_ms(kAfterRunWaitMs);
  co_return result;
}

// The methods for the part name (the device's defaults for an empty name),
// printed after "Methods "; none, with the text shown, when there is nothing to run.
std::optional<std::vector<UpgradeMethod>> choose_methods(const ui_shell::MainWindowWeak& window,
                                                         const device_manage::UsbDev& device,
                                                         const std::string& part_name) {
  std::vector<UpgradeMethod> methods;
  // A named part runs exactly one method, chosen for its category and this device; an unknown name
  // shows the no-control-upgrade text and nothing runs.
  if (!part_name.empty()) {
    const auto category = upgrade::method::parse_category(part_name);
    if (category == upgrade::method::kNoCategory) {
      ::load_store::set_load_text(window, texts::kNoControlUpgrade);
      return std::nullopt;
    }
    methods.push_back(upgrade::method::choose_method(category, device));
  } else {
    methods = upgrade::method::default_methods(device);
  }
  std::printf("Methods %s\n", upgrade::method::debug_list(methods).c_str());
  std::fflush(stdout);
  if (methods.empty()) {
    ::load_store::set_load_text(window, texts::kNoUpgradeNeeded);
    return std::nullopt;
  }
  return methods;
}

}  // namespace

runtime::Task<void> run_upgrade_methods(ui_shell::MainWindowWeak window, ui_shell::UiDDev row, std::string key,
                                        std::vector<UpgradeMethod> methods) {
  // Detection goes off before the first progress post; both breaks in the loop fall through to the
  // same ending, so it is switched back on after a failure as well.
  co_await device_manage::set_detect_enabled(false);
  ::device_store::set_progress(window, key, 0.0f);
  const std::size_t count = methods.size();
  for (std::size_t index = 0; index < count; ++index) {
    const UpgradeMethod method = methods[index];
    std::optional<UpgradeResult> result = co_await run_one_method(window, row, key, method, index, count);
    // No value means the device could not be found again; otherwise the method's own error text is
    // shown. Either stops the methods after it.
    if (!result) {
      ::load_store::set_load_text(window, texts::kDeviceNotFound);
      break;
    }
    if (!result->ok()) {
      ::load_store::set_load_text(window, result->error().text());
      break;
    }
  }
  ::device_store::set_progress(window, "", 0.0f);
  co_await unitys::clean_dev(window, key);
  co_await device_manage::set_detect_enabled(true);
}

runtime::Task<void> start_upgrade_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row, std::string key,
                                       std::string part_name, UpgradeGate::Ticket ticket) {
  const std::optional<device_manage::OpenDev> device = co_await unitys::find_same_device(row);
  // Returning here or below, before run_upgrade_methods, leaves detection untouched; the ticket, a
  // parameter kept in the coroutine frame, still opens the gate when the frame ends.
  if (!device) co_return;
  const std::optional<std::vector<UpgradeMethod>> methods = choose_methods(window, device->dev, part_name);
  if (!methods) co_return;
  co_await run_upgrade_methods(window, row, key, *methods);
  (void)ticket;
}

}  // namespace store
