/*
 * Supplies the boot-family tests with a window whose progress signals are collected, helpers that
 * open virtual devices and add, copy or empty the normal_devs list, and a reset to a known start.
 * The list helpers run their locking coroutine on a fresh thread and join it, so they work from a
 * test thread or from a device handler. StdoutCapture and firmware_of give captured output and
 * repeatable images to compare against.
 */
#include "fixture.h"

#include "device_manage/state.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace boot_test {

// The state holds raw pointers into the four stores, which this object owns and keeps alive longer
// than the state. Each progress_changed signal appends the store's current value and key, in
// order.
ProgressWindow::ProgressWindow()
    : device_store_(std::make_unique<ui_shell::DeviceStore>()),
      file_store_(std::make_unique<ui_shell::FileStore>()),
      hall_store_(std::make_unique<ui_shell::HallStore>()),
      load_store_(std::make_unique<ui_shell::LoadStore>()),
      state_(std::make_shared<ui_shell::WindowState>()) {
  state_->device_store = device_store_.get();
  state_->file_store = file_store_.get();
  state_->hall_store = hall_store_.get();
  state_->load_store = load_store_.get();
  QObject::connect(device_store_.get(), &ui_shell::DeviceStore::progress_changed, device_store_.get(), [this] {
    values_.push_back(device_store_->progress().value);
    keys_.push_back(device_store_->progress().key.toStdString());
  });
}

// Dropping the state first makes queued posts do nothing. Draining then runs those posts while the
// stores and the collecting vectors still exist.
ProgressWindow::~ProgressWindow() {
  state_.reset();
  test_support::drain_ui_jobs();
}

void ProgressWindow::close() { state_.reset(); }

upgrade::ProgressTarget ProgressWindow::target(std::string key) const {
  return upgrade::ProgressTarget{weak(), std::move(key)};
}

upgrade::RangedProgress ProgressWindow::ranged(float base, float span, std::string key) const {
  return upgrade::RangedProgress{weak(), std::move(key), base, span};
}

// Taking one list clears the other, so a test reads either the values or the keys of a batch, not
// both.
std::vector<float> ProgressWindow::take_values() {
  test_support::drain_ui_jobs();
  keys_.clear();
  return std::exchange(values_, {});
}

std::vector<std::string> ProgressWindow::take_keys() {
  test_support::drain_ui_jobs();
  values_.clear();
  return std::exchange(keys_, {});
}

device_manage::UsbDev record_of(const hid_emu::VirtualDevice& dev, std::uint8_t mode, std::uint32_t dev_id) {
  device_manage::UsbDev r;
  r.path = dev.path();
  // c_path is the path's bytes with a closing NUL added.
  r.c_path.assign(dev.path().begin(), dev.path().end());
  r.c_path.push_back('\0');
  r.vid = dev.info().vid;
  r.pid = dev.info().pid;
  r.usage = dev.info().usage;
  r.usage_page = dev.info().usage_page;
  r.interface_number = dev.info().interface_number;
  r.mode = mode;
  r.dev_id = dev_id;
  return r;
}

device_manage::OpenDev open_entry(const hid_emu::VirtualDevice& dev, std::uint8_t mode, std::uint32_t dev_id) {
  hid_device* h = hid_open_path(dev.path().c_str());
  // A failed open is recorded as a test failure, yet the entry is still returned, holding the null
  // handle.
  EXPECT_NE(h, nullptr) << dev.path();
  return device_manage::OpenDev{record_of(dev, mode, dev_id), std::make_shared<device_manage::DevHandleCell>(h)};
}

namespace {

runtime::Task<void> append(device_manage::OpenDev entry) {
  auto list = co_await device_manage::device_manage().normal_devs.lock();
  list->push_back(std::move(entry));
}

runtime::Task<std::vector<device_manage::OpenDev>> copy_list() {
  auto list = co_await device_manage::device_manage().normal_devs.lock();
  co_return *list;
}

runtime::Task<void> clear_list() {
  auto list = co_await device_manage::device_manage().normal_devs.lock();
  list->clear();
}

// block_on from any thread (a pool thread must not block on the pool itself
// being free, so a helper thread waits instead).
template <class F>
void off_pool(F f) {
  std::thread(std::move(f)).join();
}

}  // namespace

void list_entry(device_manage::OpenDev entry) {
  // The lambda captures entry by reference; the join inside off_pool keeps entry alive until the
  // append has moved it.
  off_pool([&] { runtime::block_on(append(std::move(entry))); });
}

void list_device(const hid_emu::VirtualDevice& dev, std::uint8_t mode, std::uint32_t dev_id) {
  list_entry(open_entry(dev, mode, dev_id));
}

std::vector<device_manage::OpenDev> listed() {
  std::vector<device_manage::OpenDev> out;
  off_pool([&] { out = runtime::block_on(copy_list()); });
  return out;
}

void clear_listed() {
  off_pool([] { runtime::block_on(clear_list()); });
}

void reset_world() {
  hid_emu::reset();
  clear_listed();
  // Factor 0 removes real waiting, and recording lets tests compare the waits returned by
  // take_waits.
  runtime::set_time_factor(0);
  runtime::set_wait_recording(true);
}

StdoutCapture::StdoutCapture() {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
}

StdoutCapture::~StdoutCapture() {
  // A capture that was never taken is ended here, so the next StdoutCapture can start one.
  if (active_) (void)take();
}

std::string StdoutCapture::take() {
  std::fflush(stdout);
  active_ = false;
  return testing::internal::GetCapturedStdout();
}

std::string fresh_path(const std::string& stem) {
  static std::atomic<int> n{0};
  return stem + "-" + std::to_string(++n);
}

upgrade::FirmwareBytes firmware_of(std::size_t length, std::uint32_t seed) {
  upgrade::FirmwareBytes fw(length);
  // Each byte takes one linear congruential step and keeps the top eight bits; the same length and
  // seed always give the same bytes.
  std::uint32_t x = 0x9E3779B9u ^ seed;
  for (auto& b : fw) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return fw;
}

}  // namespace boot_test
