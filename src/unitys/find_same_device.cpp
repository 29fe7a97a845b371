#include "unitys/find_same_device.h"

#include "device_manage/state.h"
#include "device_manage/ui_rows.h"

namespace unitys {

bool row_matches(const ui_shell::UiDDev& row, const device_manage::UsbDev& dev) {
  // A path is the row's only while the same interface holds it: a freed node
  // can be handed to another device, or to another interface of the same one.
  const bool same_path = device_manage::row_shows(row, dev);
  switch (row.kind) {
    case ui_shell::UiDKind::Device: {
      const auto id = static_cast<std::uint32_t>(row.dev_id);
      const bool real_id = id != kNoDeviceId && id != kBootDeviceId;
      return same_path || (real_id && dev.dev_id == id);
    }
    case ui_shell::UiDKind::Dongle:
    case ui_shell::UiDKind::Boot:
      return same_path;
  }
  return false;
}

runtime::Task<std::optional<device_manage::OpenDev>> find_same_device(ui_shell::UiDDev row) {
  for (int attempt = 0; attempt < kFindAttempts; ++attempt) {
    {
      auto list = co_await device_manage::device_manage().normal_devs.lock();
      for (const auto& entry : *list)
        if (row_matches(row, entry.dev)) co_return entry;
    }
    co_await runtime::sleep_ms(kFindRetryWaitMs);
  }
  co_return std::nullopt;
}

}  // namespace unitys
