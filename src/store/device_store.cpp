/*
 * Wires the device store's callbacks to tasks. Each handler converts the page's method name and
 * row, then spawns a named task on the pool. The loop upgrade and the control-panel upgrade both
 * take a ticket from the shared gate before anything else; without a ticket the request is
 * dropped. Each init call creates one LoopFlag and gives it to both the loop-upgrade handler and
 * the stop handler, so their tasks see the same flag.
 */
#include "store/device_store.h"

#include "store/loop_upgrade.h"
#include "store/packet_delay.h"
#include "store/posting.h"
#include "store/query_tasks.h"
#include "store/upgrade_task.h"
#include "ui_shell/main_window.h"
#include "ui_shell/stores.h"
#include "upgrade/firmware.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace store::device_store {

namespace {

using ui_shell::UiDDev;
using ui_shell::UiDUpgrade;
using upgrade::method::parse_method_name;

void start_loop_upgrade(const ui_shell::MainWindowWeak& window, const UpgradeGate& gate,
                        const std::shared_ptr<LoopFlag>& flag, const UiDDev& row, const UiDUpgrade& request) {
  // The gate is checked before the file is read, so a request that arrives during a running
  // upgrade costs nothing.
  std::optional<UpgradeGate::Ticket> ticket = gate.try_enter();
  if (!ticket) return;  // an upgrade is running: the request is ignored
  LoopUpgradeJob job;
  job.window = window;
  job.row = row;
  // The job is keyed by the row's path, while the firmware file comes from the request's own path.
  job.key = row.path.toStdString();
  job.method = parse_method_name(request.method.toStdString());
  // The page's delay is never negative; a missing one (-1) must not become a huge wait.
  job.packet_delay_ms = static_cast<std::uint64_t>(std::max(request.delay, 0));
  job.endless = request.endless;
  job.flag = flag;
  const std::string path = request.path.toStdString();
  // The method, the delay, the endless flag and the file path are echoed to standard output before
  // the file is read.
  std::printf("%s %llu %s %s\n", upgrade::method::method_name(job.method).c_str(),
              static_cast<unsigned long long>(job.packet_delay_ms), job.endless ? "true" : "false", path.c_str());
  std::fflush(stdout);
  // A file that cannot be loaded shows its error text on the load panel and no task is spawned.
  auto firmware = upgrade::method::load_firmware_file(path);
  if (!firmware) {
    ::load_store::set_load_text(window, firmware.error().text());
    return;
  }
  job.firmware = std::move(firmware.value());
  // The ticket moves into the task, so it stays taken for as long as the task holds it.
  runtime::spawn(loop_upgrade_task(std::move(job), std::move(ticket)), "on_loop_upgrade");
}

}  // namespace

void init(ui_shell::DeviceStore& store, const ui_shell::MainWindowWeak& window, UpgradeGate gate) {
  // These properties are fixed before any handler is registered.
  store.set_merge_upgrade(true);
  store.set_control_names({upgrade::method::category_name(upgrade::method::kCategoryUsb)});

  // This handler answers synchronously with the method's packet delay in milliseconds, narrowed to
  // int.
  store.set_on_get_packet_delay(
      [](QString method) { return static_cast<int>(packet_delay_ms(parse_method_name(method.toStdString()))); });
  store.set_on_file_select([window](QString method) {
    runtime::spawn(file_select_task(window, parse_method_name(method.toStdString())), "on_file_select");
  });
  store.set_on_get_pair_address([window](UiDDev row) {
    runtime::spawn(get_pair_address_task(window, std::move(row)), "on_get_pair_address");
  });
  store.set_on_get_verison([window](UiDDev row, UiDUpgrade request) {
    const auto method = parse_method_name(request.method.toStdString());
    runtime::spawn(get_verison_task(window, std::move(row), method), "on_get_verison");
  });
  store.set_on_get_boot_id(
      [window](UiDDev row) { runtime::spawn(get_boot_id_task(window, std::move(row)), "on_get_boot_id"); });

  // A single flag, starting false, shared by the stop and loop-upgrade handlers of this store.
  auto flag = std::make_shared<LoopFlag>(false);
  store.set_on_stop_loop_upgrade(
      [window, flag] { runtime::spawn(stop_loop_upgrade_task(window, flag), "on_stop_loop_upgrade"); });
  store.set_on_loop_upgrade(
      [window, gate, flag](UiDDev row, UiDUpgrade request) { start_loop_upgrade(window, gate, flag, row, request); });
  store.set_on_start_upgrade([window, gate](UiDDev row, UiDUpgrade request) {
    // The ticket is taken before spawning, so a second request made while this upgrade runs finds
    // the gate closed.
    std::optional<UpgradeGate::Ticket> ticket = gate.try_enter();
    if (!ticket) return;  // an upgrade is running: the request is ignored
    std::string key = row.path.toStdString();
    runtime::spawn(
        start_upgrade_task(window, std::move(row), std::move(key), request.name.toStdString(), std::move(*ticket)),
        "on_start_upgrade");
  });
}

// Uses the window's own device store and a default-constructed gate.
void init(ui_shell::MainWindow& window) { init(window.device_store(), window.weak()); }

}  // namespace store::device_store
