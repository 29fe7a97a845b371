#pragma once
// The program: builds the task runtime, creates the main window, checks for the
// driver tool, starts the long-running tasks, registers the store callbacks and
// runs the UI event loop.

namespace store {

// The version shown in the window title.
inline constexpr const char* kAppVersion = "1.1.0";

// Runs the program; returns its exit status. A close request of the window
// ends the process at once with status 0.
int run_app(int argc, char** argv);

}  // namespace store
