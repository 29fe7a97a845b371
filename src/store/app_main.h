#pragma once
// The program: builds the task runtime, creates the main window, checks for the
// driver tool, starts the long-running tasks, registers the store callbacks and
// runs the UI event loop.

namespace ui_shell {
class MainWindow;
}

namespace store {

// The version shown in the window title.
inline constexpr const char* kAppVersion = "1.1.0";

// Runs the program; returns its exit status. A close request of the window
// ends the process at once with status 0.
int run_app(int argc, char** argv);

// What start-up does with a created window once the driver-tool check is done:
// registers the tool re-check, starts the report forwarder and the detection
// loop, and registers the store callbacks.
void start_window_tasks(ui_shell::MainWindow& window);

}  // namespace store
