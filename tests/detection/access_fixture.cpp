/*
 * Opens emulated HID devices as open-list entries, copies the process-wide normal and vendor lists
 * by awaiting their locks, and returns that shared state to a known start between tests.
 * reset_state unplugs first so openers and readers end on their own, waits for them with
 * wait_until, clears both lists, switches detection on and waits for every handle to close before
 * resetting the bus. wait_until drains posted UI jobs while it polls. DetectionLoop runs the
 * endless detection loop on its own strand and blocks on stop until cancellation has ended it.
 */
#include "access_fixture.h"

#include "device_manage/state.h"
#include "runtime/runtime.h"
#include "support/test_support.h"
#include "usb_detect/detection.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

#include <future>

// Qt's signal keyword would hide asio::cancellation_signal::emit.
#undef emit

#include <gtest/gtest.h>

#include <thread>

namespace access_test {

device_manage::OpenDev open_entry(const std::string& path, upgrade::method::UpgradeMethod method,
                                  std::uint8_t mode) {
  // A failed open records a test failure, yet the entry is still built around the returned handle.
  hid_device* raw = hid_open_path(path.c_str());
  EXPECT_NE(raw, nullptr) << path;
  device_manage::OpenDev entry;
  entry.dev.path = path;
  // c_path is the path as bytes with a terminating NUL.
  entry.dev.c_path.assign(path.begin(), path.end());
  entry.dev.c_path.push_back('\0');
  entry.dev.method = method;
  entry.dev.mode = mode;
  // The ids are filled only when the emulator knows a device at this path; otherwise they keep the
  // record's defaults.
  if (auto d = hid_emu::find(path)) {
    entry.dev.vid = d->info().vid;
    entry.dev.pid = d->info().pid;
  }
  entry.handle = std::make_shared<device_manage::DevHandleCell>(raw);
  return entry;
}

std::vector<device_manage::OpenDev> normal_devs() {
  // Blocks on the lock and returns a copy of the list, so the caller holds a snapshot taken under
  // the lock.
  return runtime::block_on([]() -> runtime::Task<std::vector<device_manage::OpenDev>> {
    auto list = co_await device_manage::device_manage().normal_devs.lock();
    co_return *list;
  }());
}

std::vector<device_manage::OpenDev> vendor_devs() {
  return runtime::block_on([]() -> runtime::Task<std::vector<device_manage::OpenDev>> {
    auto list = co_await device_manage::device_manage().vendor_devs.lock();
    co_return *list;
  }());
}

std::vector<std::string> paths_of(const std::vector<device_manage::OpenDev>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.dev.path);
  return out;
}

void reset_state() {
  // The devices are kept so their open handle counts can still be checked after unplug_all takes
  // them off the bus.
  std::vector<std::shared_ptr<hid_emu::VirtualDevice>> devices = hid_emu::plugged_devices();
  hid_emu::unplug_all();
  auto& state = device_manage::device_manage();
  // Openers still running finish (their opens fail on the unplugged bus or
  // their entries are cleared below); readers end on their failed reads.
  EXPECT_TRUE(wait_until([&] { return state.opening_normal.size() == 0 && state.opening_vendor.size() == 0; }))
      << "openers still running";
  // Each list is cleared in its own scope so its lock is released before the next one is taken.
  runtime::block_on([]() -> runtime::Task<void> {
    auto& s = device_manage::device_manage();
    {
      auto list = co_await s.normal_devs.lock();
      list->clear();
    }
    {
      auto list = co_await s.vendor_devs.lock();
      list->clear();
    }
    auto on = co_await s.detect_on.lock();
    *on = true;
  }());
  // Every handle of the devices that were plugged is closed once its reader
  // has ended.
  EXPECT_TRUE(wait_until([&] {
    for (const auto& d : devices)
      if (d->open_handles() != 0) return false;
    return true;
  })) << "a handle is still held";
  // The bus counters are reset only after every handle of the unplugged devices has closed.
  hid_emu::reset();
}

// Polls about every millisecond, running posted UI jobs between polls and once more after success,
// so jobs from the final step have run before the caller checks; past the deadline it returns
// false.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    test_support::drain_ui_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  test_support::drain_ui_jobs();
  return true;
}

std::string capture_stdout(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  fn();
  // Flushes stdout so everything fn printed reaches the capture before it is read.
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// State shared between the object and the loop's completion handler; the strand serialises the
// loop with the cancellation emits posted onto it.
struct DetectionLoop::State {
  asio::strand<runtime::Executor> strand{asio::make_strand(runtime::executor())};
  asio::cancellation_signal signal;
  std::promise<void> done;
  std::shared_future<void> ended{done.get_future().share()};
  bool stopped = false;
};

// The completion handler fulfils the promise whenever the loop ends, on cancellation as well, and
// ignores any exception it ended with.
DetectionLoop::DetectionLoop(ui_shell::MainWindowWeak window) : state_(std::make_shared<State>()) {
  auto s = state_;
  asio::co_spawn(s->strand, usb_detect::device_detection_loop(std::move(window)),
                 asio::bind_cancellation_slot(s->signal.slot(), [s](std::exception_ptr) { s->done.set_value(); }));
}

DetectionLoop::~DetectionLoop() { stop(); }

void DetectionLoop::stop() {
  // The flag makes stop run once, so the destructor's call after an explicit stop returns at once.
  if (state_->stopped) return;
  state_->stopped = true;
  // The signal reaches the loop only while it waits on something that can be
  // cancelled; repeat until it has ended.
  while (state_->ended.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    asio::post(state_->strand, [s = state_] { s->signal.emit(asio::cancellation_type::all); });
  }
}

}  // namespace access_test
