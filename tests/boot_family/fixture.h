#pragma once
// What the boot-family and engine tests share: a window state with real store
// objects whose progress posts are collected, listing virtual devices in
// normal_devs the way an opener does, and a clean start for every test.

#include "device_manage/records.h"
#include "hid_emu/hid_emu.h"
#include "runtime/runtime.h"
#include "ui_shell/stores.h"
#include "ui_shell/window_handle.h"
#include "upgrade/contract.h"

#include <memory>
#include <string>
#include <vector>

namespace boot_test {

// A main window state with the four stores; every progress set is recorded.
class ProgressWindow {
 public:
  ProgressWindow();
  ~ProgressWindow();
  ui_shell::MainWindowWeak weak() const { return ui_shell::MainWindowWeak(state_); }
  upgrade::ProgressTarget target(std::string key = "row") const;
  upgrade::RangedProgress ranged(float base, float span, std::string key = "row") const;
  // Runs the posted jobs, then gives every value set so far (and forgets them).
  std::vector<float> take_values();
  std::vector<std::string> take_keys();
  ui_shell::DeviceStore& device_store() { return *device_store_; }
  // Drops the window: later posts do nothing.
  void close();

 private:
  std::unique_ptr<ui_shell::DeviceStore> device_store_;
  std::unique_ptr<ui_shell::FileStore> file_store_;
  std::unique_ptr<ui_shell::HallStore> hall_store_;
  std::unique_ptr<ui_shell::LoadStore> load_store_;
  std::shared_ptr<ui_shell::WindowState> state_;
  std::vector<float> values_;
  std::vector<std::string> keys_;
};

// The record an opener builds for a plugged virtual device.
device_manage::UsbDev record_of(const hid_emu::VirtualDevice& dev, std::uint8_t mode,
                                std::uint32_t dev_id = 0);
// Opens the virtual device and gives its entry (not listed).
device_manage::OpenDev open_entry(const hid_emu::VirtualDevice& dev, std::uint8_t mode, std::uint32_t dev_id = 0);
// Opens the device and appends its entry to normal_devs. Callable from any
// thread, also from inside a virtual device's handler.
void list_device(const hid_emu::VirtualDevice& dev, std::uint8_t mode, std::uint32_t dev_id = 0);
void list_entry(device_manage::OpenDev entry);
std::vector<device_manage::OpenDev> listed();
void clear_listed();

// Unplugs every virtual device, empties normal_devs, time factor 0, waits recorded.
void reset_world();

// Standard output of a call.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  std::string take();

 private:
  bool active_ = true;
};

// A unique path for a virtual device.
std::string fresh_path(const std::string& stem);

// Firmware of a length: pseudo-random bytes (a fixed sequence per seed).
upgrade::FirmwareBytes firmware_of(std::size_t length, std::uint32_t seed = 1);

}  // namespace boot_test
