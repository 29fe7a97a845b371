// Detection cost: the CPU time of one steady-state detection pass (every
// interface already open) with 0, 10 and 50 virtual interfaces, and the CPU
// use of the running detection loop, in real time, with 10 devices attached.
// Goal: the idle loop stays under 1 % of one core with 10 devices.
//
// Usage: bench_detection [seconds of idle measurement, default 10]

#include "device_manage/state.h"
#include "hid_emu/hid_emu.h"
#include "hid_emu/models/access_models.h"
#include "runtime/runtime.h"
#include "ui_shell/stores.h"
#include "ui_shell/window_handle.h"
#include "usb_detect/detection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace {

constexpr int kMeasuredPasses = 200;

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void drain() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Plugs n interfaces: command interfaces of the shown product (probed and
// queried when opened) and vendor interfaces, alternately.
void plug(int n, const std::string& tag) {
  for (int i = 0; i < n; ++i) {
    const std::string path = "/bench/" + tag + "/" + std::to_string(i);
    if (i % 2 == 0) {
      auto d = std::make_shared<hid_emu::models::CommandDevice>(hid_emu::models::shown_device(path));
      d->set_device_id(0x1000 + static_cast<std::uint32_t>(i));
      d->answer(0xAD, {0xAD, 0x01, 0x01});
      hid_emu::plug(d);
    } else {
      hid_emu::plug(std::make_shared<hid_emu::VirtualDevice>(hid_emu::models::vendor_interface(path)));
    }
  }
}

void wait_for_openers() {
  auto& s = device_manage::device_manage();
  while (s.opening_normal.size() || s.opening_vendor.size()) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void measure_passes(int interfaces, const ui_shell::MainWindowWeak& window) {
  hid_emu::unplug_all();
  plug(interfaces, "pass" + std::to_string(interfaces));
  // Open everything first: two passes (openers, then the post).
  for (int i = 0; i < 2; ++i) {
    runtime::block_on(usb_detect::detection_pass(window));
    wait_for_openers();
    drain();
  }
  const double cpu0 = cpu_seconds();
  const double wall0 = wall_seconds();
  for (int i = 0; i < kMeasuredPasses; ++i) {
    runtime::block_on(usb_detect::detection_pass(window));
    drain();
  }
  const double cpu = (cpu_seconds() - cpu0) / kMeasuredPasses;
  const double wall = (wall_seconds() - wall0) / kMeasuredPasses;
  std::printf("detection pass, %2d interfaces: %8.1f us CPU, %8.1f us wall (mean of %d passes)\n", interfaces,
              cpu * 1e6, wall * 1e6, kMeasuredPasses);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const double idle_seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  runtime::set_time_factor(1.0);

  auto state = ui_shell::make_window_state();
  const ui_shell::MainWindowWeak window(state);

  for (int n : {0, 10, 50}) measure_passes(n, window);

  // The loop in real time with 10 devices attached.
  hid_emu::unplug_all();
  plug(10, "idle");
  runtime::spawn(usb_detect::device_detection_loop(window), "device_detection_loop");
  // Let the first passes open everything before measuring.
  const double settle_until = wall_seconds() + 2.5;
  while (wall_seconds() < settle_until) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const int passes0 = hid_emu::enumerations();
  const double cpu0 = cpu_seconds();
  const double wall0 = wall_seconds();
  // The main thread runs the event loop meanwhile, as the program's UI thread does.
  QTimer::singleShot(static_cast<int>(idle_seconds * 1000), &app, &QCoreApplication::quit);
  app.exec();
  const double cpu = cpu_seconds() - cpu0;
  const double wall = wall_seconds() - wall0;
  const double percent = 100.0 * cpu / wall;
  std::printf("detection loop idle, 10 devices: %.3f %% of one core over %.1f s (%d passes); goal < 1 %%: %s\n",
              percent, wall, hid_emu::enumerations() - passes0, percent < 1.0 ? "met" : "NOT met");
  std::fflush(stdout);
  // As the program does on close: end at once, without joining the threads
  // blocked in reads of the virtual vendor interfaces.
  std::_Exit(0);
}
