#pragma once
// Helpers of the device-access tests: opening virtual devices as entries,
// reading the open lists, resetting the process-wide state between tests and
// waiting for conditions while posted UI jobs are drained.

#include "device_manage/records.h"
#include "hid_emu/hid_emu.h"
#include "ui_shell/window_handle.h"
#include "upgrade/method/methods.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace access_test {

// Opens a plugged virtual device the way an opener does: a new handle around
// hid_open_path, in a record with the given method and mode.
device_manage::OpenDev open_entry(const std::string& path, upgrade::method::UpgradeMethod method,
                                  std::uint8_t mode = device_manage::kModeNormal);

std::vector<device_manage::OpenDev> normal_devs();
std::vector<device_manage::OpenDev> vendor_devs();
std::vector<std::string> paths_of(const std::vector<device_manage::OpenDev>& entries);

// Unplugs every virtual device, waits until no opener or reader is left,
// empties both open lists, switches detection on and resets the bus counters.
void reset_state();

// Polls the condition (draining posted UI jobs between polls) until it holds
// or the limit passes; returns whether it held.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

// The whole standard output that fn printed.
std::string capture_stdout(const std::function<void()>& fn);

// Runs the detection loop as a task that can be stopped (the loop itself
// never ends; stopping cancels its current wait).
class DetectionLoop {
 public:
  explicit DetectionLoop(ui_shell::MainWindowWeak window);
  ~DetectionLoop();
  DetectionLoop(const DetectionLoop&) = delete;
  DetectionLoop& operator=(const DetectionLoop&) = delete;
  void stop();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace access_test
