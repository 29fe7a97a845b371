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

#include <vector>

namespace device_manage {

// The HID library context. `ready` is false when hidapi could not be initialised.
struct HidApi {
  bool ready = false;
};

struct DeviceManage {
  runtime::Guarded<bool> detect_on{true};
  runtime::Guarded<std::vector<OpenDev>> normal_devs;
  runtime::Guarded<std::vector<OpenDev>> vendor_devs;
};

runtime::Guarded<HidApi>& hid_api();
DeviceManage& device_manage();

// Stores the switch and prints "开启设备识别" / "停止设备识别" while holding its lock.
runtime::Task<void> set_detect_enabled(bool on);

}  // namespace device_manage
