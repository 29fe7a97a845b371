#pragma once
// The driver-tool check: the maker's driver tool is the process that listens
// on TCP port 3814. The program ends it at start-up and whenever the user
// clicks the warning's prompt.
//
// The listener is found line by line in a netstat-style listing (protocol,
// local address, foreign address, state, process id): a line counts only when
// its protocol is TCP, its local port is exactly the port, its state is
// LISTENING and its process id is a decimal number that is not 0, 4 or our own
// process. On Windows the listing is the output of "netstat -ano" (started
// directly, no shell), cut to the lines that hold the port's digits; on Linux
// it is built from /proc/net/tcp, /proc/net/tcp6 and the /proc/<pid>/fd links.

#include "ui_shell/window_handle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace unitys {

// The port of the maker's driver tool.
inline constexpr std::uint16_t kToolPort = 3814;

// The process id of the process listening on the TCP port, if any. Prints the
// listing's tokens ("CONTENT [...]") and then either the id found
// ("PID _ STR ++++ ====   <id>") or "split err".
std::optional<std::string> find_listening_pid(std::uint16_t port);

// Ends the process (forcibly), then pauses the calling thread for 100 ms. On
// Linux the process is signalled only while it still listens on the port.
void kill_pid(const std::string& pid, std::uint16_t port);

// The matching step on its own: scans the listing line by line and returns the
// first listener's id, printing the diagnostic lines described above.
std::optional<std::string> pid_from_listing(std::string_view listing, std::uint16_t port, std::uint32_t own_pid);

// The listing for the port on this machine; no value when it cannot be read.
std::optional<std::string> port_listing(std::uint16_t port);

}  // namespace unitys

namespace store::tool_check {

// "检测到TAVLO正在运行!!!!!"
inline constexpr const char* kToolFoundLine = "检测到TAVLO正在运行!!!!!\n";

// The re-check behind the root callback on_recheck_tool: runs the check on the
// calling (UI) thread, ends a listener it finds, then posts tool_running :=
// false to the window whatever it found.
void recheck_tool(const ui_shell::MainWindowWeak& window, std::uint16_t port);

}  // namespace store::tool_check
