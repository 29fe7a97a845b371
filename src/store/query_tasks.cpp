/*
 * Runs the device-upgrade page's queries as coroutines, each under a BusyMark. The version and
 * pairing-address queries lock the shared open-device list, pick the entry the row shows and hold
 * the lock while they talk to it. The boot-id query finds the device again instead. Results go
 * into the row's info text through update_row_info.
 */
#include "store/query_tasks.h"

#include "dev_cmd/pair_query.h"
#include "dev_cmd/version_query.h"
#include "device_manage/state.h"
#include "device_manage/ui_rows.h"
#include "store/dialogs.h"
#include "store/load_store.h"
#include "store/posting.h"
#include "store/texts.h"
#include "unitys/find_same_device.h"
#include "unitys/get_file_info.h"

#include <algorithm>
#include <utility>

namespace store {

namespace {

using device_manage::OpenDev;

// The entry of the interface the row shows: at the row's path with the row's
// identity, never another interface that took the path over.
OpenDev* entry_shown_by(std::vector<OpenDev>& list, const ui_shell::UiDDev& row) {
  // Takes the first match; the returned pointer points into the locked list and is valid only
  // while that lock is held.
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const OpenDev& e) { return device_manage::row_shows(row, e.dev); });
  return it == list.end() ? nullptr : &*it;
}

}  // namespace

runtime::Task<void> file_select_task(ui_shell::MainWindowWeak window, upgrade::method::UpgradeMethod method) {
  load_store::BusyMark busy(window, busy::kFileSelect);
  const std::optional<std::string> path = co_await dialogs::ask_firmware_file(window);
  // A cancelled dialog leaves upgrade_control unchanged, and the mark's destructor removes the
  // busy name.
  if (!path) co_return;
  std::string info = unitys::get_file_info(static_cast<std::uint8_t>(method), *path);
  ::device_store::set_file_choice(window, std::move(info), *path);
}

runtime::Task<void> get_verison_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row,
                                     upgrade::method::UpgradeMethod method) {
  load_store::BusyMark busy(window, busy::kGetVerison);
  auto list = co_await device_manage::device_manage().normal_devs.lock();
  if (OpenDev* entry = entry_shown_by(*list, row)) {
    std::vector<upgrade::method::UpgradeMethod> methods{method};
    std::string text = co_await dev_cmd::query_device_info(std::move(methods), *entry);
    ::device_store::update_row_info(window, std::move(row), std::move(text));
  }
  // Ends the mark while the list is still locked; without this call the lock guard, declared
  // later, would be released first. The destructor then does nothing.
  busy.end();
}

runtime::Task<void> get_pair_address_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row) {
  load_store::BusyMark busy(window, busy::kGetPairAddress);
  auto list = co_await device_manage::device_manage().normal_devs.lock();
  if (OpenDev* entry = entry_shown_by(*list, row)) {
    std::string text = co_await dev_cmd::query_pair_address(*entry);
    ::device_store::update_row_info(window, std::move(row), std::move(text));
  }
  busy.end();
}

runtime::Task<void> get_boot_id_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row) {
  load_store::BusyMark busy(window, busy::kGetBootId);
  std::optional<device_manage::OpenDev> device = co_await unitys::find_same_device(row);
  // When no device is found nothing is shown, and the destructor clears the busy mark.
  if (!device) co_return;
  std::string text = co_await dev_cmd::query_boot_id(*device);
  ::device_store::update_row_info(window, std::move(row), std::move(text));
}

}  // namespace store
