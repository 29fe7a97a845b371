#include "device_manage/state.h"

#include <cstdio>

namespace device_manage {

runtime::Guarded<HidApi>& hid_api() {
  static runtime::Guarded<HidApi> api{HidApi{hid_init() == 0}};
  return api;
}

DeviceManage& device_manage() {
  static DeviceManage state;
  return state;
}

runtime::Task<void> set_detect_enabled(bool on) {
  auto lock = co_await device_manage().detect_on.lock();
  *lock = on;
  std::printf("%s\n", on ? "开启设备识别" : "停止设备识别");
  std::fflush(stdout);
}

}  // namespace device_manage
