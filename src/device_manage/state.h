#pragma once
// Process-wide device state: the HID library context (HID_API) and the
// detection state (DEVICE_MANAGE: detect_on, normal_devs, vendor_devs), each
// behind its own asynchronous mutex and created on first use.
//
// Lock order: a detection pass takes HID_API, inside it normal_devs and then
// vendor_devs (one list lock at a time); it releases HID_API, then takes
// detect_on, then normal_devs again for its post. Openers take HID_API only
// around their open call. No DevHandle lock is held while waiting for these.

#include "device_manage/records.h"
#include "runtime/async_mutex.h"
#include "runtime/runtime.h"

#include <hidapi/hidapi.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace device_manage {

// A copy of one enumeration record of the HID library (the library's list is
// freed as soon as its fields are copied).
struct EnumeratedDevice {
  std::string path;  // the path bytes as the library gave them
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::wstring serial_number;
  std::uint16_t release_number = 0;
  std::wstring manufacturer_string;
  std::wstring product_string;
  std::uint16_t usage_page = 0;
  std::uint16_t usage = 0;
  int interface_number = -1;

  static EnumeratedDevice copy_of(const hid_device_info& info);
  // A library record that points into this copy; valid while the copy lives
  // unchanged. Its `next` is null.
  hid_device_info as_info();
};

InterfaceIdentity identity_of(const EnumeratedDevice& device);

// The HID library context, holding the latest enumeration.
struct HidApi {
  bool ready = false;       // the library is initialised
  std::string init_error;   // why it is not, when it is not
  std::vector<EnumeratedDevice> devices;

  // Enumerates every HID interface (vendor id 0, product id 0) and replaces the
  // list. A library that is not initialised yet is initialised first; when that
  // fails the list is left as it was and false is returned. hidapi reports "no
  // interfaces" and a failed enumeration alike, so an empty answer empties the list.
  bool refresh();

  // The latest enumeration that found anything: `devices`, or, while the
  // enumerations since have all come back empty, the last one that did not.
  const std::vector<EnumeratedDevice>& last_found() const { return devices.empty() ? before_empty_ : devices; }

 private:
  std::vector<EnumeratedDevice> before_empty_;  // kept only while `devices` is empty
};

// Paths whose opener is still running, so that a pass starts no second opener
// for them. Claimed by a pass while it holds the list's lock; released by the
// opener while it holds the list's lock for its append (or after a failed open).
class OpeningPaths {
 public:
  bool claim(const std::string& path);  // false when already claimed
  void release(const std::string& path);
  bool contains(const std::string& path) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> paths_;
};

// Holds a claim on a path until release() or its end, whichever comes first.
class OpeningClaim {
 public:
  OpeningClaim(OpeningPaths& paths, std::string path) : paths_(&paths), path_(std::move(path)) {}
  ~OpeningClaim() { release(); }
  OpeningClaim(const OpeningClaim&) = delete;
  OpeningClaim& operator=(const OpeningClaim&) = delete;
  void release() {
    if (paths_) paths_->release(path_);
    paths_ = nullptr;
  }

 private:
  OpeningPaths* paths_;
  std::string path_;
};

struct DeviceManage {
  runtime::Guarded<bool> detect_on{true};
  runtime::Guarded<std::vector<OpenDev>> normal_devs;
  runtime::Guarded<std::vector<OpenDev>> vendor_devs;
  OpeningPaths opening_normal;
  OpeningPaths opening_vendor;
};

// Created on first use: hidapi is initialised and a first enumeration taken.
runtime::Guarded<HidApi>& hid_api();
DeviceManage& device_manage();

// The identities of every interface present just before an enter-boot
// command: a fresh enumeration (taken under the HID_API lock, like a detection
// pass), the latest enumeration that found anything (hidapi answers a failed
// enumeration like an empty bus, so no run of empty answers hides anything) and
// every entry listed in normal_devs; listed or not, opened or not. A boot
// device whose identity is in this set was on the bus before the command and so
// is not the commanded device's boot loader, however often its entry is
// dropped and opened again.
using PresentInterfaces = std::set<InterfaceIdentity>;
runtime::Task<PresentInterfaces> present_interfaces();

// Stores the switch and prints "开启设备识别" / "停止设备识别" while holding its lock.
runtime::Task<void> set_detect_enabled(bool on);

}  // namespace device_manage
