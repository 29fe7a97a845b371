#include "usb_detect/detection.h"

#include "device_manage/hid_verder.h"
#include "device_manage/open_dev.h"
#include "device_manage/state.h"
#include "store/posting.h"
#include "usb_detect/support_config.h"

#include <algorithm>
#include <string>

namespace usb_detect {
namespace {

using device_manage::OpenDev;
using device_manage::UsbDev;

bool has_interface(const std::vector<UsbDev>& records, const UsbDev& dev) {
  return std::any_of(records.begin(), records.end(),
                     [&](const UsbDev& r) { return device_manage::same_interface(r, dev); });
}

// Brings one open list in line with the records, starting `open` for every new
// record that has no opener running. One entry per path: an entry stays while
// its identity is enumerated, and its path then takes no second entry; an entry
// whose path is now enumerated only under other identities leaves the list and
// the new interface is opened, in the same pass.
template <class Opener>
runtime::Task<void> update_open_list(runtime::Guarded<std::vector<OpenDev>>& list_cell,
                                     device_manage::OpeningPaths& opening, std::vector<UsbDev> records,
                                     Opener open, const char* task_name) {
  auto list = co_await list_cell.lock();
  const std::vector<OpenDev> copy = *list;
  for (UsbDev& record : keep_new_devices(records, copy)) {
    // An opener started by an earlier pass may still be probing this path.
    if (!opening.claim(record.path)) continue;
    runtime::spawn(open(std::move(record)), task_name);
  }
  *list = keep_entries_listed_in(copy, records);
}

PassRecords build_records(std::vector<device_manage::EnumeratedDevice>& devices) {
  PassRecords out;
  for (auto& device : devices) {
    const hid_device_info info = device.as_info();
    if (auto r = match_normal(info)) out.normal.push_back(std::move(*r));
    if (auto r = match_vendor(info)) out.vendor.push_back(std::move(*r));
  }
  return out;
}

}  // namespace

std::optional<UsbDev> match_normal(const hid_device_info& info) {
  for (const DevFilter& f : support_filters()) {
    if (f.vid != info.vendor_id || f.pid != info.product_id || f.usage != info.usage ||
        f.usage_page != info.usage_page || f.interface_number != info.interface_number)
      continue;
    const auto& boot = support_lists().boot;
    const bool boot_ids = std::any_of(boot.begin(), boot.end(), [&](const DevFilter& b) {
      return b.vid == info.vendor_id && b.pid == info.product_id;
    });
    return UsbDev::from_info(info, boot_ids ? device_manage::kModeBoot : device_manage::kModeNormal, std::string(),
                             f.dongle_common, f.method);
  }
  return std::nullopt;
}

std::optional<UsbDev> match_vendor(const hid_device_info& info) {
  for (const VenderFilter& f : support_lists().vender) {
    if (f.usage != info.usage || f.usage_page != info.usage_page || f.interface_number != info.interface_number)
      continue;
    return UsbDev::from_info(info, device_manage::kModeVendor, std::string(), device_manage::kDongleNotGiven,
                             std::string());
  }
  return std::nullopt;
}

std::vector<UsbDev> keep_new_devices(const std::vector<UsbDev>& records, const std::vector<OpenDev>& open) {
  // The entries that stay: hidapi lists a node once per top-level usage, every
  // record with the same path, so a node with an entry that stays is not opened
  // again under another usage.
  std::vector<const UsbDev*> staying;
  for (const OpenDev& e : open)
    if (has_interface(records, e.dev)) staying.push_back(&e.dev);
  const auto path_taken = [](const auto& devs, const UsbDev& r) {
    return std::any_of(devs.begin(), devs.end(), [&](const auto& d) { return device_manage::same_path(*d, r); });
  };
  std::vector<UsbDev> out;
  std::vector<const UsbDev*> new_paths;  // the first record of each new path
  for (const UsbDev& r : records) {
    if (path_taken(staying, r) || path_taken(new_paths, r)) continue;
    new_paths.push_back(&r);
    out.push_back(r);
  }
  return out;
}

std::vector<OpenDev> keep_entries_listed_in(const std::vector<OpenDev>& open, const std::vector<UsbDev>& records) {
  std::vector<OpenDev> out;
  for (const OpenDev& e : open)
    if (has_interface(records, e.dev)) out.push_back(e);
  return out;
}

std::vector<UsbDev> keep_ui_devices(const std::vector<OpenDev>& open) {
  std::vector<UsbDev> out;
  for (const OpenDev& e : open)
    if ((e.dev.vid == kShownVid && e.dev.pid == kShownPid) || e.dev.mode == device_manage::kModeBoot)
      out.push_back(e.dev);
  return out;
}

runtime::Task<void> update_normal_devs(std::vector<UsbDev> records) {
  auto& state = device_manage::device_manage();
  co_await update_open_list(state.normal_devs, state.opening_normal, std::move(records),
                            device_manage::open_normal_interface, "open_normal_interface");
}

runtime::Task<void> update_vendor_devs(std::vector<UsbDev> records) {
  auto& state = device_manage::device_manage();
  co_await update_open_list(state.vendor_devs, state.opening_vendor, std::move(records),
                            device_manage::hid_verder::open_vendor_interface, "open_vendor_interface");
}

runtime::Task<void> refresh_device_lists() {
  auto api = co_await device_manage::hid_api().lock();
  // Without a usable library there is nothing to match; the lists stay as they are.
  if (!api->refresh()) co_return;
  PassRecords records = build_records(api->devices);
  co_await update_normal_devs(std::move(records.normal));
  co_await update_vendor_devs(std::move(records.vendor));
}

runtime::Task<void> detection_pass(ui_shell::MainWindowWeak window) {
  co_await refresh_device_lists();
  auto& state = device_manage::device_manage();
  bool detect_on;
  {
    auto on = co_await state.detect_on.lock();
    detect_on = *on;
  }
  if (!detect_on) co_return;
  auto list = co_await state.normal_devs.lock();
  std::vector<UsbDev> shown = keep_ui_devices(*list);
  std::vector<std::string> paths;
  paths.reserve(shown.size());
  for (const UsbDev& d : shown) paths.push_back(d.path);
  device_store::set_device_list(window, std::move(paths), std::move(shown));
}

runtime::Task<void> device_detection_loop(ui_shell::MainWindowWeak window) {
  for (;;) {
    co_await detection_pass(window);
    co_await runtime::sleep_ms(kDetectionPeriodMs);
  }
}

}  // namespace usb_detect
