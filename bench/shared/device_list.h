#pragma once
// What the benchmarks do in place of the detection loop: open a virtual device
// the way an opener does, and list or unlist it in normal_devs.

#include "device_manage/records.h"
#include "device_manage/state.h"
#include "hid_emu/hid_emu.h"
#include "runtime/runtime.h"

#include <memory>
#include <thread>
#include <utility>

namespace bench_support {

// The entry an opener builds for a plugged virtual device (not listed).
inline device_manage::OpenDev open_entry(const hid_emu::VirtualDevice& d, std::uint8_t mode) {
  device_manage::UsbDev r;
  r.path = d.path();
  r.c_path.assign(d.path().begin(), d.path().end());
  r.c_path.push_back('\0');
  r.vid = d.info().vid;
  r.pid = d.info().pid;
  r.mode = mode;
  return {r, std::make_shared<device_manage::DevHandleCell>(hid_open_path(d.path().c_str()))};
}

inline runtime::Task<void> append_entry(device_manage::OpenDev e) {
  auto list = co_await device_manage::device_manage().normal_devs.lock();
  list->push_back(std::move(e));
}

inline runtime::Task<void> clear_entries() {
  auto list = co_await device_manage::device_manage().normal_devs.lock();
  list->clear();
}

// Opens a boot loader and lists it at once. Callable from any thread, also
// from inside a virtual device's handler (the list is changed on a thread of its own).
inline void list_boot_device(const hid_emu::VirtualDevice& d) {
  auto entry = open_entry(d, device_manage::kModeBoot);
  std::thread([&] { runtime::block_on(append_entry(std::move(entry))); }).join();
}

// Empties normal_devs.
inline void clear_listed() {
  std::thread([] { runtime::block_on(clear_entries()); }).join();
}

}  // namespace bench_support
