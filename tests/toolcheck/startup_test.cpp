// Start-up of the window: the driver-tool check on a port (here a loopback
// port of a listener this test starts itself) announces the listener, sets the
// warning before the window first shows and ends the listener; and a close
// request ends the whole process at once with status 0.
#include "listener.h"
#include "runtime/runtime.h"
#include "store/app_main.h"
#include "store/tool_check.h"
#include "ui_shell/main_window.h"

#include <QQuickWindow>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using toolcheck_test::Listener;

// A loopback port that this process holds bound without listening on it, so
// nothing listens there while the socket stays open.
class UnusedPort {
 public:
  UnusedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
  }
  ~UnusedPort() {
    if (fd_ >= 0) close(fd_);
  }
  UnusedPort(const UnusedPort&) = delete;
  UnusedPort& operator=(const UnusedPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override { runtime::set_time_factor(0); }
  void TearDown() override { runtime::set_time_factor(1); }
};

TEST_F(StartUp, ListenerOnTheToolPortIsAnnouncedWarnedAboutAndEnded) {
  Listener child;
  ASSERT_GT(child.pid(), 0);
  ASSERT_NE(child.port(), 0);
  testing::internal::CaptureStdout();
  auto window = store::prepare_window(child.port());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(window);

  const std::string found = "PID _ STR ++++ ====   " + std::to_string(child.pid()) + "\n";
  EXPECT_NE(out.find(found + store::tool_check::kToolFoundLine), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - std::string(store::tool_check::kToolFoundLine).size()),
            "检测到TAVLO正在运行!!!!!\n");
  // The warning is up before the window shows for the first time.
  EXPECT_TRUE(window->tool_running());
  EXPECT_FALSE(window->window()->isVisible());
  EXPECT_EQ(window->version(), "1.1.0");
  EXPECT_FALSE(window->tab_mode());
  EXPECT_TRUE(child.ended_by_kill());
}

TEST_F(StartUp, NothingListeningLeavesTheWarningOff) {
  UnusedPort unused;
  ASSERT_NE(unused.port(), 0);
  testing::internal::CaptureStdout();
  auto window = store::prepare_window(unused.port());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(window);
  EXPECT_EQ(out.find("PID _ STR"), std::string::npos) << out;
  EXPECT_EQ(out.find(store::tool_check::kToolFoundLine), std::string::npos) << out;
  EXPECT_NE(out.find("split err\n"), std::string::npos) << out;
  EXPECT_FALSE(window->tool_running());
}

// Runs in a child process: a task blocked for a long time stands in for an
// upgrade in progress; the close request comes from inside the event loop. The
// process must end there, with status 0, without waiting for the task.
[[noreturn]] void close_while_busy() {
  UnusedPort unused;
  auto window = store::prepare_window(unused.port());
  runtime::spawn(
      []() -> runtime::Task<void> {
        std::this_thread::sleep_for(std::chrono::minutes(2));
        co_return;
      }(),
      "busy");
  QTimer::singleShot(0, [&window] { window->window()->close(); });
  (void)window->run();
  std::fprintf(stderr, "the event loop returned after the close request\n");
  std::_Exit(3);
}

TEST(StartUpDeathTest, CloseRequestEndsTheProcessAtOnceWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EXIT(close_while_busy(), testing::ExitedWithCode(0), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
