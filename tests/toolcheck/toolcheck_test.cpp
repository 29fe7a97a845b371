// The driver-tool check: the listing is matched line by line, a listener that
// this test starts itself is found and ended, and the re-check always clears
// the warning. No process that the test did not start is ever signalled.
#include "listener.h"
#include "store/tool_check.h"
#include "ui_shell/stores.h"
#include "runtime/runtime.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

using toolcheck_test::Listener;

// Port number handed to the listing parser; the cases spell it both exactly and inside a longer
// number (38140), so only an exact match of the local port counts.
constexpr std::uint16_t kPort = 3814;
// Id given to the parser as the caller's own process; a listing line naming 777 must never be
// reported as the tool.
constexpr std::uint32_t kOwnPid = 777;

// One parser case: name is shown through SCOPED_TRACE, listing is the raw text fed to the parser,
// and pid is the expected result, nullopt meaning no line may match.
struct ListingCase {
  const char* name;
  const char* listing;
  std::optional<std::string> pid;
};

// Captures stdout around the parse so callers can check both the returned id and the printed
// lines; the result goes out through pid because the return value carries the captured text.
std::string run_listing(const ListingCase& c, std::optional<std::string>* pid) {
  testing::internal::CaptureStdout();
  *pid = unitys::pid_from_listing(c.listing, kPort, kOwnPid);
  return testing::internal::GetCapturedStdout();
}

// Taken together the cases fix the match rule: protocol TCP, local address ending in exactly
// ":3814", state exactly "LISTENING" followed by an all-digit id that is neither 0, 4 nor our own
// id; the first line meeting all of that wins, so in "first listener wins" the line with 0 is
// skipped and 11 is taken before 12.
TEST(ToolListing, MatchesOnlyTcpListenersOnExactlyThePort) {
  const std::vector<ListingCase> cases = {
      {"plain listener", "  TCP    0.0.0.0:3814    0.0.0.0:0    LISTENING    4711\r\n", "4711"},
      {"IPv6 listener", "  TCP    [::]:3814    [::]:0    LISTENING    5000\r\n", "5000"},
      {"empty listing", "", std::nullopt},
      {"LISTENING as the last token", "TCP 0.0.0.0:3814 0.0.0.0:0 LISTENING", std::nullopt},
      {"other port holding the digits", "TCP 0.0.0.0:38140 0.0.0.0:0 LISTENING 4711", std::nullopt},
      {"port only as the foreign port", "TCP 127.0.0.1:50000 127.0.0.1:3814 LISTENING 4711", std::nullopt},
      {"connection, not a listener", "TCP 127.0.0.1:3814 127.0.0.1:50000 ESTABLISHED 4711", std::nullopt},
      {"UDP", "UDP 0.0.0.0:3814 *:* 4711", std::nullopt},
      {"idle process", "TCP 0.0.0.0:3814 0.0.0.0:0 LISTENING 0", std::nullopt},
      {"system process", "TCP 0.0.0.0:3814 0.0.0.0:0 LISTENING 4", std::nullopt},
      {"our own process", "TCP 0.0.0.0:3814 0.0.0.0:0 LISTENING 777", std::nullopt},
      {"id with letters", "TCP 0.0.0.0:3814 0.0.0.0:0 LISTENING 47a1", std::nullopt},
      {"lower-case state", "TCP 0.0.0.0:3814 0.0.0.0:0 listening 4711", std::nullopt},
      {"listener after a connection line",
       "TCP 127.0.0.1:3814 127.0.0.1:50000 ESTABLISHED 9\nTCP 0.0.0.0:3814 0.0.0.0:0 LISTENING 4242\n", "4242"},
      {"first listener wins",
       "TCP 0.0.0.0:3814 0.0.0.0:0 LISTENING 0\nTCP 0.0.0.0:3814 0.0.0.0:0 LISTENING 11\n"
       "TCP [::]:3814 [::]:0 LISTENING 12\n",
       "11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> pid;
    const std::string out = run_listing(c, &pid);
    EXPECT_EQ(pid, c.pid);
    // Every parse, matching or not, begins its output with the token dump; rfind at position 0
    // tests that prefix.
    EXPECT_EQ(out.rfind("CONTENT [", 0), 0u) << out;
    // A match prints the "PID" line with the id; no match prints "split err" instead.
    if (c.pid)
      EXPECT_NE(out.find("PID _ STR ++++ ====   " + *c.pid + "\n"), std::string::npos) << out;
    else
      EXPECT_NE(out.find("split err\n"), std::string::npos) << out;
  }
}

// Fixes the exact dump format: tokens quoted and joined by comma and space, and an empty listing
// dumps as "CONTENT []".
TEST(ToolListing, PrintsTheTokensAsAQuotedList) {
  std::optional<std::string> pid;
  EXPECT_EQ(run_listing({"", "", std::nullopt}, &pid), "CONTENT []\nsplit err\n");
  EXPECT_EQ(run_listing({"", "TCP 0.0.0.0:3814 0.0.0.0:0 LISTENING 4711", std::nullopt}, &pid),
            "CONTENT [\"TCP\", \"0.0.0.0:3814\", \"0.0.0.0:0\", \"LISTENING\", \"4711\"]\n"
            "PID _ STR ++++ ====   4711\n");
}

class ToolCheck : public ::testing::Test {
 protected:
  void SetUp() override { runtime::set_time_factor(0); }
  void TearDown() override { runtime::set_time_factor(1); }
};

// Uses a real loopback port held by a child of this test, so the lookup runs against the live
// socket table; kill_pid then gets both the id and the port, and ended_by_kill reaps the child
// within about two seconds.
TEST_F(ToolCheck, FindsAndEndsAListenerOfItsOwn) {
  Listener child;
  ASSERT_GT(child.pid(), 0);
  ASSERT_NE(child.port(), 0);
  testing::internal::CaptureStdout();
  const auto pid = unitys::find_listening_pid(child.port());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(pid, std::to_string(child.pid())) << out;
  EXPECT_NE(out.find("LISTENING"), std::string::npos) << out;
  EXPECT_NE(out.find("PID _ STR ++++ ====   " + *pid), std::string::npos) << out;

  unitys::kill_pid(*pid, child.port());
  EXPECT_TRUE(child.ended_by_kill());
}

TEST_F(ToolCheck, DoesNotSignalAProcessThatNoLongerListensOnThePort) {
  Listener child;
  Listener other;
  ASSERT_GT(child.pid(), 0);
  ASSERT_GT(other.pid(), 0);
  // The id is right for `other`'s port only; asked for `child`'s port, the
  // ownership check refuses to signal `other`.
  unitys::kill_pid(std::to_string(other.pid()), child.port());
  // still_running polls with WNOHANG, so a true result means neither child was killed by the call.
  EXPECT_TRUE(other.still_running());
  EXPECT_TRUE(child.still_running());
}

// The listening socket belongs to this very process, so the lookup must skip its own id and report
// nothing; the socket is closed only after the lookup so it is still listening while the search
// runs.
TEST_F(ToolCheck, OurOwnListenerIsNeverTheTool) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(s, 1), 0);
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  testing::internal::CaptureStdout();
  const auto pid = unitys::find_listening_pid(ntohs(addr.sin_port));
  const std::string out = testing::internal::GetCapturedStdout();
  close(s);
  EXPECT_FALSE(pid.has_value()) << out;
  EXPECT_NE(out.find("split err"), std::string::npos);
}

TEST_F(ToolCheck, RecheckEndsTheListenerAndClearsTheWarning) {
  Listener child;
  ASSERT_GT(child.pid(), 0);
  // A bare QObject stands in for the window root; tool_running starts true so that its clearing
  // can be observed.
  auto root = std::make_unique<QObject>();
  root->setProperty("tool_running", true);
  auto state = ui_shell::make_window_state(root.get());
  testing::internal::CaptureStdout();
  store::tool_check::recheck_tool(ui_shell::MainWindowWeak(state), child.port());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("检测到TAVLO正在运行!!!!!\n"), std::string::npos) << out;
  EXPECT_TRUE(child.ended_by_kill());
  // The clearing is posted, not done inside the check.
  EXPECT_TRUE(root->property("tool_running").toBool());
  // Runs the UI jobs that recheck_tool posted; only after this does the property turn false.
  test_support::drain_ui_jobs();
  EXPECT_FALSE(root->property("tool_running").toBool());
}

TEST_F(ToolCheck, RecheckWithNothingListeningStillClearsTheWarning) {
  Listener child;  // only to learn a free port: end it first
  const std::uint16_t port = child.port();
  ASSERT_NE(port, 0);
  ::kill(child.pid(), SIGKILL);
  ASSERT_TRUE(child.ended_by_kill());

  auto root = std::make_unique<QObject>();
  root->setProperty("tool_running", true);
  auto state = ui_shell::make_window_state(root.get());
  testing::internal::CaptureStdout();
  store::tool_check::recheck_tool(ui_shell::MainWindowWeak(state), port);
  const std::string out = testing::internal::GetCapturedStdout();
  // With no listener the found line must not be printed, yet the warning is still cleared after
  // the posted job runs.
  EXPECT_EQ(out.find("检测到TAVLO"), std::string::npos) << out;
  test_support::drain_ui_jobs();
  EXPECT_FALSE(root->property("tool_running").toBool());
}

}  // namespace
