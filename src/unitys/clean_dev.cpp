/*
 * Removes a device's entry from the shared open-device list under its lock, then queues the
 * removal of its UI row.
 */
#include "unitys/clean_dev.h"

#include "device_manage/state.h"
#include "store/posting.h"

#include <algorithm>

namespace unitys {

runtime::Task<void> clean_dev(ui_shell::MainWindowWeak window, std::string path) {
  auto list = co_await device_manage::device_manage().normal_devs.lock();
  // path is moved below only after this search has used it.
  auto it = std::find_if(list->begin(), list->end(), [&](const auto& e) { return e.dev.path == path; });
  if (it != list->end()) list->erase(it);
  device_store::remove_device_row(window, std::move(path));
}

}  // namespace unitys
