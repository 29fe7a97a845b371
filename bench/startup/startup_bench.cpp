// Starts vq_upgrade_tool on the offscreen platform several times and reports,
// per run and as the median: the time from starting the process to its first
// rendered frame, its resident memory once idle, and its CPU use while idle.
// Goals: first frame under 0.5 s, resident memory under 100 MB, idle CPU under
// 1 % of a core. Ends only the processes it started.
//
// Usage: bench_startup [runs] [idle seconds]

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFirstFrameGoalMs = 500;
constexpr double kRssGoalMb = 100;
constexpr double kIdleCpuGoalPercent = 1.0;
constexpr const char* kFrameLine = "Frame rendered";

struct Run {
  double first_frame_ms = -1;
  double rss_mb = -1;
  double idle_cpu_percent = -1;
};

double rss_mb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return -1;
}

// User plus system CPU time of the process, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(all.substr(close + 2));
  std::vector<std::string> fields{std::istream_iterator<std::string>(rest), std::istream_iterator<std::string>()};
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  if (fields.size() < 13) return -1;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (std::strtod(fields[11].c_str(), nullptr) + std::strtod(fields[12].c_str(), nullptr)) / ticks;
}

Run one_run(int idle_seconds) {
  Run run;
  int err[2];
  if (pipe(err) != 0) return run;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], STDERR_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, STDOUT_FILENO);
    close(err[0]);
    close(err[1]);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_LOGGING_RULES", "qt.scenegraph.time.renderloop=true", 1);
    execl(VQ_APP_PATH, VQ_APP_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  if (pid < 0) return run;

  std::string seen;
  char buf[4096];
  while (run.first_frame_ms < 0) {
    pollfd p{err[0], POLLIN, 0};
    if (poll(&p, 1, 10'000) <= 0) break;
    const ssize_t n = read(err[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
    if (seen.find(kFrameLine) != std::string::npos)
      run.first_frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  // Keep draining the child's log so it never blocks on a full pipe.
  fcntl(err[0], F_SETFL, O_NONBLOCK);

  auto drain = [&] {
    while (read(err[0], buf, sizeof buf) > 0) {
    }
  };
  // Let start-up work settle, then measure the idle window.
  for (int i = 0; i < 10; ++i) {
    usleep(100'000);
    drain();
  }
  const double cpu0 = cpu_seconds(pid);
  const auto t0 = Clock::now();
  for (int i = 0; i < idle_seconds * 10; ++i) {
    usleep(100'000);
    drain();
  }
  const double cpu1 = cpu_seconds(pid);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  if (cpu0 >= 0 && cpu1 >= 0 && wall > 0) run.idle_cpu_percent = 100.0 * (cpu1 - cpu0) / wall;
  run.rss_mb = rss_mb(pid);

  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(err[0]);
  return run;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int idle_seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<double> frames, rss, cpu;
  for (int i = 0; i < runs; ++i) {
    const Run r = one_run(idle_seconds);
    std::printf("run %d: first frame %.1f ms, resident %.1f MB, idle CPU %.2f %%\n", i + 1, r.first_frame_ms,
                r.rss_mb, r.idle_cpu_percent);
    std::fflush(stdout);
    if (r.first_frame_ms < 0) {
      std::fprintf(stderr, "no frame seen: is %s built and startable?\n", VQ_APP_PATH);
      return 2;
    }
    frames.push_back(r.first_frame_ms);
    rss.push_back(r.rss_mb);
    cpu.push_back(r.idle_cpu_percent);
  }
  const double f = median(frames), m = median(rss), c = median(cpu);
  std::printf("median: first frame %.1f ms (goal < %.0f), resident %.1f MB (goal < %.0f), idle CPU %.2f %% (goal < %.1f)\n",
              f, kFirstFrameGoalMs, m, kRssGoalMb, c, kIdleCpuGoalPercent);
  const bool met = f < kFirstFrameGoalMs && m < kRssGoalMb && c < kIdleCpuGoalPercent;
  std::printf("%s\n", met ? "all goals met" : "GOALS MISSED");
  return met ? 0 : 1;
}
