#pragma once
// The weak handle of the main window that background tasks hold. Copies may go
// to any thread; the window state is reached only inside a job that runs on
// the UI thread, and only while the window exists. The handle never keeps the
// window alive.

#include <functional>
#include <memory>

class QObject;

namespace ui_shell {

class DeviceStore;
class FileStore;
class HallStore;
class LoadStore;

// What a posted job reaches: the stores of the main window (and the window
// object itself when there is one; tests may run without).
struct WindowState {
  DeviceStore* device_store = nullptr;
  FileStore* file_store = nullptr;
  HallStore* hall_store = nullptr;
  LoadStore* load_store = nullptr;
  QObject* window = nullptr;
};

class MainWindowWeak {
 public:
  MainWindowWeak() = default;
  explicit MainWindowWeak(std::weak_ptr<WindowState> state) : state_(std::move(state)) {}

  // Queues job to the UI event loop. On the UI thread the job runs only when the
  // window still exists. Returns false when there is no event loop to take it.
  // A window that is already gone takes nothing: the job is dropped and the
  // call succeeds (tasks may outlive the window and the event loop at exit).
  bool post(std::function<void(WindowState&)> job) const;

  // For code already running on the UI thread.
  std::shared_ptr<WindowState> lock_on_ui_thread() const { return state_.lock(); }

 private:
  std::weak_ptr<WindowState> state_;
};

}  // namespace ui_shell
