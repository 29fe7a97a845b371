#pragma once
// The program: builds the task runtime, creates the main window, checks for the
// driver tool, starts the long-running tasks, registers the store callbacks and
// runs the UI event loop.

#include <cstdint>
#include <memory>

namespace ui_shell {
class MainWindow;
}

namespace store {

// The version shown in the window title.
inline constexpr const char* kAppVersion = "1.1.0";

// Runs the program; returns its exit status. A close request of the window
// ends the process at once with status 0.
int run_app(int argc, char** argv);

// The first part of start-up, before any task runs: creates the main window
// (a failure is fatal), sets its version and shows the control upgrade panel,
// makes a close request end the process at once with status 0, and runs the
// driver-tool check on the port: a listener found there is announced, the
// warning is set before the window first shows, and the listener is ended.
std::unique_ptr<ui_shell::MainWindow> prepare_window(std::uint16_t tool_port);

// What start-up does with a created window once the driver-tool check is done:
// registers the tool re-check, starts the report forwarder and the detection
// loop, and registers the store callbacks.
void start_window_tasks(ui_shell::MainWindow& window);

}  // namespace store
