#pragma once
// The shared handle of one opened HID interface. Every HID call on it is made
// while holding its asynchronous mutex, one call per lock. The interface is
// closed when the last reference goes.

#include "runtime/async_mutex.h"

#include <hidapi/hidapi.h>

#include <memory>
#include <string>

namespace device_manage {

class DevHandleCell {
 public:
  explicit DevHandleCell(hid_device* dev) : dev_(dev) {}
  ~DevHandleCell() {
    if (dev_) hid_close(dev_);
  }
  DevHandleCell(const DevHandleCell&) = delete;
  DevHandleCell& operator=(const DevHandleCell&) = delete;

  runtime::AsyncMutex& mutex() { return mutex_; }
  // The raw device; use only while holding mutex().
  hid_device* raw() const { return dev_; }

 private:
  hid_device* dev_;
  runtime::AsyncMutex mutex_;
};

using DevHandle = std::shared_ptr<DevHandleCell>;

// The library's last error text for a device (or for the library when dev is
// null), as UTF-8. Call while holding the device's lock.
std::string hid_error_text(hid_device* dev);

}  // namespace device_manage
