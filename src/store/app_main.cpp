/*
 * Drives start-up and shutdown. The task pool is built first, then the Qt application and the main
 * window, then the driver-tool check, the background tasks and the store callbacks. Finally the
 * window's event loop runs on the main thread. A close request and the loop's own end both leave
 * through end_process_now with status 0, so tasks blocked in device calls never hold up the exit.
 */
#include "store/app_main.h"

#include "device_manage/hid_verder.h"
#include "runtime/runtime.h"
#include "store/init.h"
#include "store/tool_check.h"
#include "ui_shell/main_window.h"
#include "usb_detect/detection.h"

#include <QApplication>
#include <QQuickStyle>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <exception>

#ifdef _WIN32
#include <stdlib.h>
#else
#include <unistd.h>
#endif

namespace store {

namespace {

[[noreturn]] void fatal(const QString& text) {
  std::fflush(stdout);
  // Standard output is flushed first so earlier output appears before the error. The text is
  // written in the local 8-bit encoding.
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  std::exit(EXIT_FAILURE);
}

// Ends the process at once: nothing waits for tasks blocked in device calls.
[[noreturn]] void end_process_now() {
  std::fflush(stdout);
  std::fflush(stderr);
  // _exit skips destructors and atexit handlers, so neither pool threads nor static objects are
  // waited for.
  _exit(0);
}

// The window part of the program, on the main thread.
void async_main() {
  auto window = prepare_window(unitys::kToolPort);
  start_window_tasks(*window);

  const QString error = window->run();
  if (!error.isEmpty()) fatal(QStringLiteral("Error: ") + error);
}

}  // namespace

std::unique_ptr<ui_shell::MainWindow> prepare_window(std::uint16_t tool_port) {
  QString error;
  auto window = ui_shell::MainWindow::create(&error);
  if (!window) fatal(QStringLiteral("Error: ") + error);
  window->set_version(QString::fromLatin1(kAppVersion));
  window->set_tab_mode(false);
  window->set_close_handler([] { end_process_now(); });

  // A listener on the tool port is announced on stdout, flagged in the window and killed before
  // the window first runs.
  if (auto pid = unitys::find_listening_pid(tool_port)) {
    std::printf("%s", tool_check::kToolFoundLine);
    std::fflush(stdout);
    window->set_tool_running(true);
    unitys::kill_pid(*pid, tool_port);
  }
  return window;
}

void start_window_tasks(ui_shell::MainWindow& window) {
  const ui_shell::MainWindowWeak weak = window.weak();
  window.set_on_recheck_tool([weak] { tool_check::recheck_tool(weak, unitys::kToolPort); });

  runtime::spawn(device_manage::hid_verder::report_forwarder(weak), "report_forwarder");
  runtime::spawn(usb_detect::device_detection_loop(weak), "device_detection_loop");

  init_stores(window);
}

int run_app(int argc, char** argv) {
  try {
    // Calling executor() builds the pool now, so failing to create it is fatal before any Qt
    // object exists.
    runtime::executor();
  } catch (const std::exception&) {
    fatal(QStringLiteral("Failed building the Runtime"));
  }
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QApplication app(argc, argv);
  async_main();
  // The event loop ended by itself: the long-running tasks are abandoned.
  runtime::pool().stop();
  end_process_now();
}

}  // namespace store
