/*
 * Gives each protocol test a clean run environment and helpers for building expected results.
 * Construction resets the virtual HID layer and the shared list of open normal devices, and wires
 * a fresh device store so that every progress change it emits is recorded. `open` plugs a virtual
 * device and opens it. `list` makes that device visible where the upgrade code searches. `run`
 * drives one upgrade coroutine to completion and collects its result, captured stdout, recorded
 * waits and progress values. The destructor undoes the global changes so that the next test starts
 * from the same state.
 */
#include "harness.h"

#include "device_manage/state.h"
#include "support/test_support.h"
#include "ui_shell/stores.h"
#include "ui_shell/window_handle.h"

#include <gtest/gtest.h>

namespace protocols_test {
namespace {

const std::string kKey = "row-key";

// The normal-devices list is process-wide, so it is emptied both before and after each test so
// that one test's entries never reach another's boot-device search.
runtime::Task<void> clear_normal_devs() {
  auto devs = co_await device_manage::device_manage().normal_devs.lock();
  devs->clear();
}

}  // namespace

Harness::Harness() : store_(std::make_unique<ui_shell::DeviceStore>()) {
  hid_emu::reset();
  runtime::block_on(clear_normal_devs());
  // A time factor of 0 holds for the harness's whole life, and the destructor puts it back to 1.0.
  runtime::set_time_factor(0);
  state_ = std::make_shared<ui_shell::WindowState>();
  state_->device_store = store_.get();
  // Every progress change must carry the row key that `target` and `ranged` hand out, and its
  // value is appended in emission order. This list is what `Outcome::progress` is compared
  // against.
  QObject::connect(store_.get(), &ui_shell::DeviceStore::progress_changed, store_.get(), [this] {
    EXPECT_EQ(store_->progress().key.toStdString(), kKey);
    values_.push_back(store_->progress().value);
  });
}

Harness::~Harness() {
  test_support::drain_ui_jobs();
  runtime::block_on(clear_normal_devs());
  hid_emu::reset();
  runtime::set_time_factor(1.0);
}

device_manage::OpenDev Harness::open(const std::shared_ptr<hid_emu::VirtualDevice>& device, std::uint8_t mode) {
  hid_emu::plug(device);
  device_manage::OpenDev dev;
  const auto& info = device->info();
  dev.dev.path = info.path;
  dev.dev.c_path.assign(info.path.begin(), info.path.end());
  dev.dev.c_path.push_back('\0');
  dev.dev.vid = info.vid;
  dev.dev.pid = info.pid;
  dev.dev.usage = info.usage;
  dev.dev.usage_page = info.usage_page;
  dev.dev.interface_number = info.interface_number;
  dev.dev.mode = mode;
  // The handle is opened through the HID API after plugging, so the path has to be one the virtual
  // layer already knows; a null here fails the test but is still wrapped.
  hid_device* raw = hid_open_path(info.path.c_str());
  EXPECT_NE(raw, nullptr);
  dev.handle = std::make_shared<device_manage::DevHandleCell>(raw);
  return dev;
}

void Harness::list(const device_manage::OpenDev& dev) {
  // The lambda takes the device by value, so the coroutine owns its copy for as long as it waits
  // on the lock.
  runtime::block_on([](device_manage::OpenDev d) -> runtime::Task<void> {
    auto devs = co_await device_manage::device_manage().normal_devs.lock();
    devs->push_back(std::move(d));
  }(dev));
}

upgrade::ProgressTarget Harness::target() const {
  return upgrade::ProgressTarget{ui_shell::MainWindowWeak(state_), kKey};
}

upgrade::RangedProgress Harness::ranged(float base, float span) const {
  return upgrade::RangedProgress{ui_shell::MainWindowWeak(state_), kKey, base, span};
}

// The steps are ordered: recording and stdout capture start before the routine and stop after it.
// `values_` is copied only after `drain_ui_jobs`, so whatever the queued UI jobs report is
// included.
Outcome Harness::run(const Routine& routine) {
  values_.clear();
  runtime::set_wait_recording(true);
  testing::internal::CaptureStdout();
  upgrade::UpgradeResult result = runtime::block_on(routine());
  std::string out = testing::internal::GetCapturedStdout();
  auto waits = runtime::take_waits();
  runtime::set_wait_recording(false);
  test_support::drain_ui_jobs();
  return Outcome{std::move(result), std::move(out), std::move(waits), values_};
}

Bytes firmware(std::size_t head, std::size_t length) {
  Bytes fw(head, 0xEE);
  // The pattern is a linear congruential sequence seeded from the length, taking the top byte of
  // each state. Equal lengths always give equal images, and different lengths give different ones.
  std::uint32_t x = 0x9E3779B9u ^ static_cast<std::uint32_t>(length);
  for (std::size_t i = 0; i < length; ++i) {
    x = x * 1664525u + 1013904223u;
    fw.push_back(static_cast<std::uint8_t>(x >> 24));
  }
  return fw;
}

Bytes image_of(const Bytes& firmware, std::size_t head) {
  return Bytes(firmware.begin() + static_cast<std::ptrdiff_t>(head), firmware.end());
}

std::vector<float> packet_progress(std::uint32_t count, std::uint32_t sent, bool finish) {
  std::vector<float> out{0.0f};
  // Example: count 4, sent 2, finish false gives {0, 0, 0.25}, where the first 0 is the initial
  // report and the second is packet 0's.
  for (std::uint32_t i = 0; i < sent; ++i) out.push_back(static_cast<float>(i) / static_cast<float>(count));
  if (finish) out.push_back(1.0f);
  return out;
}

runtime::Wait async(std::uint64_t ms) { return {runtime::WaitKind::Async, ms}; }
runtime::Wait precise(std::uint64_t ms) { return {runtime::WaitKind::Precise, ms}; }
void append(std::vector<runtime::Wait>& to, runtime::Wait w, std::size_t times) { to.insert(to.end(), times, w); }

Bytes frame_of(const Bytes& report) { return Bytes(report.begin() + 1, report.end()); }

Bytes wire(std::initializer_list<std::uint8_t> head) {
  Bytes f(head);
  // Pads or truncates to the 66 bytes a frame has after the report id.
  f.resize(66, 0);
  return f;
}

}  // namespace protocols_test
