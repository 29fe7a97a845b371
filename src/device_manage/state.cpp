/*
 * Holds the process-wide HID context and detection state, and the queries built on them.
 * HidApi::refresh initialises hidapi on its first success and copies each enumeration into owned
 * EnumeratedDevice records. While enumerations come back empty, it keeps the last non-empty one
 * aside. present_interfaces reads that under the HID_API lock and adds every entry in normal_devs.
 * OpeningPaths is a mutex-guarded set of paths, claimed by detection passes and released by
 * openers.
 */
#include "device_manage/state.h"

#include <cstdio>

namespace device_manage {
namespace {

constexpr char kDetectOnText[] = "开启设备识别";
constexpr char kDetectOffText[] = "停止设备识别";
constexpr char kInitFailedText[] = "HID库初始化失败(HID library could not be initialised): ";

std::wstring wide_or_empty(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(); }

// A failed first initialisation is not fatal here: ready stays false and the next refresh tries
// again.
HidApi create_hid_api() {
  HidApi api;
  api.refresh();
  return api;
}

}  // namespace

EnumeratedDevice EnumeratedDevice::copy_of(const hid_device_info& info) {
  EnumeratedDevice d;
  d.path = info.path ? info.path : "";
  d.vendor_id = info.vendor_id;
  d.product_id = info.product_id;
  d.serial_number = wide_or_empty(info.serial_number);
  d.release_number = info.release_number;
  d.manufacturer_string = wide_or_empty(info.manufacturer_string);
  d.product_string = wide_or_empty(info.product_string);
  d.usage_page = info.usage_page;
  d.usage = info.usage;
  d.interface_number = info.interface_number;
  return d;
}

InterfaceIdentity identity_of(const EnumeratedDevice& device) {
  return InterfaceIdentity{device.path,           device.vendor_id,  device.product_id,
                           device.interface_number, device.usage_page, device.usage};
}

hid_device_info EnumeratedDevice::as_info() {
  hid_device_info info{};
  // These pointers point into this object's strings, so moving or changing the object leaves the
  // returned record dangling.
  info.path = path.data();
  info.vendor_id = vendor_id;
  info.product_id = product_id;
  info.serial_number = serial_number.data();
  info.release_number = release_number;
  info.manufacturer_string = manufacturer_string.data();
  info.product_string = product_string.data();
  info.usage_page = usage_page;
  info.usage = usage;
  info.interface_number = interface_number;
  info.next = nullptr;
  return info;
}

bool HidApi::refresh() {
  if (!ready) {
    if (hid_init() != 0) {
      // The message is printed only on the first failure. The fallback text keeps init_error
      // non-empty, so repeated failures stay quiet.
      const bool first_failure = init_error.empty();
      init_error = hid_error_text(nullptr);
      if (init_error.empty()) init_error = "hid_init";
      if (first_failure) {
        std::printf("%s%s\n", kInitFailedText, init_error.c_str());
        std::fflush(stdout);
      }
      return false;
    }
    ready = true;
    init_error.clear();
  }
  hid_device_info* list = hid_enumerate(0, 0);
  std::vector<EnumeratedDevice> fresh;
  for (const hid_device_info* p = list; p; p = p->next) fresh.push_back(EnumeratedDevice::copy_of(*p));
  hid_free_enumeration(list);
  // Example: the enumerations A, empty, empty leave devices empty and before_empty_ holding A. A
  // later non-empty B clears A. A second empty answer keeps A, because devices is already empty.
  if (!fresh.empty())
    before_empty_.clear();
  else if (!devices.empty())
    before_empty_ = std::move(devices);
  devices = std::move(fresh);
  return true;
}

bool OpeningPaths::claim(const std::string& path) {
  std::lock_guard lock(mutex_);
  // insert's second member is false for a path already in the set, so a duplicate claim returns
  // false.
  return paths_.insert(path).second;
}

void OpeningPaths::release(const std::string& path) {
  std::lock_guard lock(mutex_);
  paths_.erase(path);
}

bool OpeningPaths::contains(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return paths_.count(path) != 0;
}

std::size_t OpeningPaths::size() const {
  std::lock_guard lock(mutex_);
  return paths_.size();
}

runtime::Guarded<HidApi>& hid_api() {
  // Never destroyed: tasks on the pool may still use it while the process exits.
  static auto* api = new runtime::Guarded<HidApi>(create_hid_api());
  return *api;
}

DeviceManage& device_manage() {
  // Never destroyed: tasks on the pool may still use it while the process exits.
  static auto* state = new DeviceManage;
  return *state;
}

runtime::Task<PresentInterfaces> present_interfaces() {
  PresentInterfaces present;
  auto api = co_await hid_api().lock();
  // What was last found as well as a fresh enumeration: hidapi answers a
  // failed enumeration like an empty bus, and no run of such answers may hide
  // anything. The fresh one counts only when it found something, so the latest
  // enumeration that did is always in.
  const auto add_found = [&present](const std::vector<EnumeratedDevice>& devices) {
    for (const EnumeratedDevice& device : devices) present.insert(identity_of(device));
  };
  // This is read before refresh, so an enumeration that refresh replaces with an empty answer
  // still counts.
  add_found(api->last_found());
  (void)api->refresh();
  add_found(api->last_found());
  // This lock is taken while the HID_API guard is still held, the same order a detection pass
  // uses.
  auto list = co_await device_manage().normal_devs.lock();
  for (const OpenDev& entry : *list) present.insert(identity_of(entry.dev));
  co_return present;
}

runtime::Task<void> set_detect_enabled(bool on) {
  auto lock = co_await device_manage().detect_on.lock();
  *lock = on;
  // The message is printed under the lock, so messages appear in the same order as the stored
  // values.
  std::printf("%s\n", on ? kDetectOnText : kDetectOffText);
  std::fflush(stdout);
}

}  // namespace device_manage
