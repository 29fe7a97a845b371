/*
 * Finds the process that holds a TCP listening socket on a given port, kills it, then tells the
 * window the tool no longer runs. A listing is built first as text lines of five columns
 * (protocol, local address, foreign address, state, process id). On Windows it comes from netstat
 * output; elsewhere it comes from the kernel's /proc socket tables joined with each process's open
 * descriptors. pid_from_listing parses that text the same way on both platforms and returns the
 * first suitable id. kill_pid ends that process and pauses; recheck_tool runs the whole sequence
 * and posts the property change to the UI event loop.
 */
#include "store/tool_check.h"

#include "runtime/runtime.h"
#include "ui_shell/window_handle.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#ifdef _WIN32
#include <QProcess>
#include <QString>
#include <QStringList>
#else
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace unitys {

namespace {

constexpr std::string_view kProtocolTcp = "TCP";
constexpr std::string_view kStateListening = "LISTENING";
constexpr std::uint64_t kPauseAfterKillMs = 100;
// Process ids that are never the tool: the idle and the system process.
constexpr std::string_view kReservedPids[] = {"0", "4"};

// Called only from the Windows branch. It flushes stdout first so earlier trace lines come out
// before the error, then exits with failure status.
[[noreturn, maybe_unused]] void fatal(const char* text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text);
  std::exit(EXIT_FAILURE);
}

// Splits on any run of whitespace, so leading, trailing and repeated blanks yield no empty tokens;
// an empty or all-blank text gives an empty vector.
std::vector<std::string> split_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) tokens.emplace_back(text.substr(start, i - start));
  }
  return tokens;
}

// A list of texts as ["a", "b"], quotes and backslashes escaped.
std::string quoted_list(const std::vector<std::string>& tokens) {
  // Example: tokens TCP and a"b become ["TCP", "a\"b"].
  std::string out = "[";
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    for (char c : tokens[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

// The empty text does not count as all digits, so an empty id never passes; signs and spaces are
// rejected too.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The port part of an address token ("0.0.0.0:3814", "[::]:3814").
std::string_view port_of(std::string_view address) {
  // rfind takes the last colon, so colons inside an IPv6 address are passed over and "[::]:3814"
  // gives "3814". With no colon, the empty view never equals a port text.
  const std::size_t colon = address.rfind(':');
  return colon == std::string_view::npos ? std::string_view{} : address.substr(colon + 1);
}

}  // namespace

std::optional<std::string> pid_from_listing(std::string_view listing, std::uint16_t port, std::uint32_t own_pid) {
  // Traces the whole listing, split into tokens, to stdout before parsing.
  std::printf("CONTENT %s\n", quoted_list(split_tokens(listing)).c_str());
  const std::string port_text = std::to_string(port);
  const std::string own_text = std::to_string(own_pid);
  std::size_t start = 0;
  // Walks the listing line by line. The last line needs no newline: after it, start becomes
  // size()+1 and the loop ends. An empty listing yields one empty line, which is skipped.
  while (start <= listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    const auto tokens = split_tokens(listing.substr(start, end - start));
    start = end + 1;
    // Protocol, local address, foreign address, state, process id.
    if (tokens.size() != 5) continue;
    // The port must match exactly: with port 3814, a local address ending in :38140 is rejected
    // even though the Windows filter kept its line.
    if (tokens[0] != kProtocolTcp || port_of(tokens[1]) != port_text || tokens[3] != kStateListening) continue;
    const std::string& pid = tokens[4];
    // Non-numeric ids, such as the "-" the /proc listing writes for an unowned socket, are
    // skipped, and so is this program's own id.
    if (!all_digits(pid) || pid == own_text) continue;
    if (std::find(std::begin(kReservedPids), std::end(kReservedPids), pid) != std::end(kReservedPids)) continue;
    std::printf("PID _ STR ++++ ====   %s\n", pid.c_str());
    std::fflush(stdout);
    // Only the first matching line counts; later listeners on the port are left alone.
    return pid;
  }
  // Reached when no line matched, an empty listing included.
  std::printf("split err\n");
  std::fflush(stdout);
  return std::nullopt;
}

std::optional<std::string> find_listening_pid(std::uint16_t port) {
  // When the listing cannot be produced, no id is returned.
  const auto listing = port_listing(port);
  if (!listing) return std::nullopt;
  return pid_from_listing(*listing, port, static_cast<std::uint32_t>(QCoreApplication::applicationPid()));
}

#ifdef _WIN32

std::optional<std::string> port_listing(std::uint16_t port) {
  QProcess netstat;
  netstat.start(QStringLiteral("netstat"), QStringList{QStringLiteral("-ano")});
  // A netstat that cannot be started ends the program; one that ends abnormally only yields no
  // listing.
  if (!netstat.waitForStarted()) fatal("failed to execute process");
  if (!netstat.waitForFinished(-1) || netstat.exitStatus() != QProcess::NormalExit) return std::nullopt;
  // The lines that hold the port's digits anywhere, as a findstr would keep them.
  const QString text = QString::fromUtf8(netstat.readAllStandardOutput());
  const QString digits = QString::number(port);
  QStringList kept;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    // Keeps any line that contains the port's digits, so 3814 also keeps lines for port 38140 or
    // process 13814; pid_from_listing does the exact check. Trimming also strips a trailing
    // carriage return.
    if (line.contains(digits)) kept.append(line.trimmed());
  }
  return kept.join(QLatin1Char('\n')).toStdString();
}

// The port parameter is unnamed here; taskkill /f runs on the id alone, and non-numeric ids are
// ignored.
void kill_pid(const std::string& pid, std::uint16_t) {
  if (!all_digits(pid)) return;
  QProcess taskkill;
  taskkill.start(QStringLiteral("taskkill"),
                 QStringList{QStringLiteral("/PID"), QString::fromStdString(pid), QStringLiteral("/f")});
  if (!taskkill.waitForStarted()) fatal("failed to execute process");
  if (!taskkill.waitForFinished(-1)) fatal("failed to wait for taskkill");
  // The output is read only to drain it and is discarded.
  taskkill.readAllStandardOutput();
  // Pauses kPauseAfterKillMs (100 ms) before returning to the caller.
  runtime::precise_sleep(kPauseAfterKillMs);
}

#else

namespace {

// Both the IPv4 and the IPv6 table are read; either one may be absent.
constexpr std::string_view kProcNetFiles[] = {"/proc/net/tcp", "/proc/net/tcp6"};
// Kernel state codes in hex: 0A is listen and 01 is established.
constexpr std::string_view kTcpStateListen = "0A";
constexpr std::string_view kTcpStateEstablished = "01";
constexpr std::string_view kSocketLinkPrefix = "socket:[";

// One row of a /proc/net TCP table, keeping only what the listing and the kill check use.
struct TcpSocket {
  std::string local;
  std::string remote;
  std::uint16_t local_port = 0;
  std::uint16_t remote_port = 0;
  std::string state;  // two hex digits of the kernel's table
  std::string inode;
};

// "0100007F:0EE6" (IPv4, little-endian words) or the IPv6 form: the readable
// address and the port.
std::pair<std::string, std::uint16_t> decode_address(const std::string& field) {
  const std::size_t colon = field.find(':');
  // A field without a colon is returned unchanged, with port 0.
  if (colon == std::string::npos) return {field, 0};
  const std::string hex = field.substr(0, colon);
  // The port is hex: 0EE6 gives 3814.
  const auto port = static_cast<std::uint16_t>(std::strtoul(field.substr(colon + 1).c_str(), nullptr, 16));
  std::vector<unsigned> bytes;
  // Each 8-digit hex word is one 32-bit value whose low byte is taken first: 0100007F gives bytes
  // 7F 00 00 01, printed as 127.0.0.1.
  for (std::size_t word = 0; word + 8 <= hex.size(); word += 8) {
    const unsigned long v = std::strtoul(hex.substr(word, 8).c_str(), nullptr, 16);
    for (int b = 0; b < 4; ++b) bytes.push_back((v >> (8 * b)) & 0xFF);
  }
  std::ostringstream out;
  if (bytes.size() == 4) {
    out << bytes[0] << '.' << bytes[1] << '.' << bytes[2] << '.' << bytes[3];
  } else {
    // Sixteen bytes print as eight hex groups of two bytes each, with no :: shortening.
    out << '[' << std::hex;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      if (i) out << ':';
      out << ((bytes[i] << 8) | bytes[i + 1]);
    }
    out << ']';
  }
  // std::dec is restored so the port prints in decimal after any hex groups.
  out << std::dec << ':' << port;
  return {out.str(), port};
}

// The TCP sockets whose local or remote port is the port; no value when the
// kernel's tables cannot be read.
std::optional<std::vector<TcpSocket>> tcp_sockets_on(std::uint16_t port) {
  std::vector<TcpSocket> found;
  bool any_read = false;
  for (auto file : kProcNetFiles) {
    std::ifstream in{std::string(file)};
    // A table that cannot be opened is skipped; only when neither opens is there no value.
    if (!in) continue;
    any_read = true;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
      const auto fields = split_tokens(line);
      // Lines with fewer than ten fields lack the inode column and are skipped.
      if (fields.size() < 10) continue;
      TcpSocket s;
      std::tie(s.local, s.local_port) = decode_address(fields[1]);
      std::tie(s.remote, s.remote_port) = decode_address(fields[2]);
      s.state = fields[3];
      s.inode = fields[9];
      // Both ends are matched, so connections to or from the port are listed as well as the
      // listener.
      if (s.local_port == port || s.remote_port == port) found.push_back(std::move(s));
    }
  }
  if (!any_read) return std::nullopt;
  return found;
}

// The inodes of the sockets that listen on the port.
std::set<std::string> listening_inodes(std::uint16_t port) {
  std::set<std::string> inodes;
  if (auto sockets = tcp_sockets_on(port)) {
    // Keeps only sockets bound locally to the port, in listen state, whose inode is not "0".
    for (const auto& s : *sockets)
      if (s.local_port == port && s.state == kTcpStateListen && s.inode != "0") inodes.insert(s.inode);
  }
  return inodes;
}

// The socket inodes that the process holds open (unreadable fds are skipped).
std::set<std::string> socket_inodes_of(const std::string& pid) {
  std::set<std::string> inodes;
  std::error_code ec;
  // A process that is gone, or whose fd directory cannot be read, gives an empty set instead of an
  // error.
  std::filesystem::directory_iterator fds(std::filesystem::path("/proc") / pid / "fd", ec);
  if (ec) return inodes;
  for (const auto& fd : fds) {
    std::error_code link_ec;
    const std::string target = std::filesystem::read_symlink(fd.path(), link_ec).string();
    // Only links of the form socket:[N] count; N is cut out between the prefix and the closing
    // bracket.
    if (link_ec || target.rfind(kSocketLinkPrefix, 0) != 0 || target.back() != ']') continue;
    inodes.insert(target.substr(kSocketLinkPrefix.size(), target.size() - kSocketLinkPrefix.size() - 1));
  }
  return inodes;
}

// The first process (lowest id) that holds each of the inodes.
std::map<std::string, std::string> owners_of(const std::set<std::string>& inodes) {
  std::map<std::string, std::string> owners;
  // With no inodes to look for, /proc is not scanned at all.
  if (inodes.empty()) return owners;
  std::vector<long> pids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (all_digits(name)) pids.push_back(std::strtol(name.c_str(), nullptr, 10));
  }
  // Sorted so that the lowest id holding an inode becomes its owner, whatever order the directory
  // lists processes in.
  std::sort(pids.begin(), pids.end());
  for (long pid : pids) {
    const std::string text = std::to_string(pid);
    for (const auto& inode : socket_inodes_of(text))
      if (inodes.count(inode) && !owners.count(inode)) owners[inode] = text;
    // Stops scanning as soon as every inode has an owner.
    if (owners.size() == inodes.size()) break;
  }
  return owners;
}

// Maps the kernel codes to the words pid_from_listing checks; only LISTENING matters to it, and
// other codes print as STATE_ plus the code.
std::string state_name(const std::string& state) {
  if (state == kTcpStateListen) return std::string(kStateListening);
  if (state == kTcpStateEstablished) return "ESTABLISHED";
  return "STATE_" + state;
}

}  // namespace

std::optional<std::string> port_listing(std::uint16_t port) {
  auto sockets = tcp_sockets_on(port);
  if (!sockets) return std::nullopt;
  // Inode "0" is never looked up, so such sockets show "-" as their owner.
  std::set<std::string> inodes;
  for (const auto& s : *sockets)
    if (s.inode != "0") inodes.insert(s.inode);
  const auto owners = owners_of(inodes);
  std::string listing;
  for (const auto& s : *sockets) {
    const auto owner = owners.find(s.inode);
    // Each socket becomes one line of exactly five tokens, in the order pid_from_listing expects;
    // the separators only need to be whitespace.
    listing += std::string(kProtocolTcp) + "    " + s.local + "    " + s.remote + "    " + state_name(s.state) +
               "    " + (owner == owners.end() ? std::string("-") : owner->second) + "\n";
  }
  return listing;
}

void kill_pid(const std::string& pid, std::uint16_t port) {
  if (!all_digits(pid)) return;
  // Signal the process only while it still holds a socket listening on the
  // port: its id may have been reused since the check.
  const auto listening = listening_inodes(port);
  const auto held = socket_inodes_of(pid);
  // The process counts as owner when any socket inode it holds is in the port's listening set.
  const bool still_owner =
      std::any_of(held.begin(), held.end(), [&](const std::string& inode) { return listening.count(inode) > 0; });
  // SIGKILL cannot be caught; the pause below happens even when no signal was sent.
  if (still_owner) ::kill(static_cast<pid_t>(std::strtol(pid.c_str(), nullptr, 10)), SIGKILL);
  runtime::precise_sleep(kPauseAfterKillMs);
}

#endif

}  // namespace unitys

namespace store::tool_check {

// The window property is cleared whether or not a process was found or killed.
void recheck_tool(const ui_shell::MainWindowWeak& window, std::uint16_t port) {
  if (auto pid = unitys::find_listening_pid(port)) {
    std::printf("%s", kToolFoundLine);
    std::fflush(stdout);
    unitys::kill_pid(*pid, port);
  }
  // The job sets the property only while the window still exists.
  const bool posted = window.post([](ui_shell::WindowState& state) {
    if (state.window) state.window->setProperty("tool_running", false);
  });
  // Without an event loop the property change could never reach the window, so the program aborts.
  if (!posted) {
    std::fprintf(stderr, "internal error: the UI platform provides no event loop to post to\n");
    std::abort();
  }
}

}  // namespace store::tool_check
