/*
 * Implements the task runtime: one thread pool built on first use, detached task spawning that
 * reports escaping exceptions, and every sleep the program makes. Each wait is first recorded and
 * then scaled. The scale factor and the recording flag are process-wide atomics read on every
 * wait. Recorded waits sit in a mutex-guarded vector that take_waits hands over and empties.
 * configure_threads only matters before pool() first runs, because the pool is a function-local
 * static.
 */
#include "runtime/runtime.h"

#include <asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#include <timeapi.h>
#endif

namespace runtime {
namespace {

// Zero means no count was configured, so pool() falls back to default_thread_count().
std::atomic<std::size_t> g_threads{0};
std::atomic<double> g_factor{1.0};
std::atomic<bool> g_recording{false};
std::mutex g_waits_mutex;
std::vector<Wait> g_waits;

void record(WaitKind kind, std::uint64_t ms) {
  // Returns before taking the lock while recording is off, so ordinary runs pay only one atomic
  // load per wait.
  if (!g_recording.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(g_waits_mutex);
  g_waits.push_back({kind, ms});
}

std::chrono::nanoseconds scaled(std::uint64_t ms) {
  const double factor = g_factor.load(std::memory_order_relaxed);
  // The real-time factor keeps the exact millisecond count with no floating-point round trip;
  // other factors go through nanoseconds, e.g. 100 ms at 0.001 becomes 100000 ns.
  if (factor == 1.0) return std::chrono::milliseconds(ms);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(ms) * 1e6 * factor));
}

}  // namespace

std::size_t default_thread_count() {
  // Blocking HID calls and packet pauses occupy pool threads; keep enough for
  // them plus the detection loop whatever the core count.
  return std::max<std::size_t>(8, std::thread::hardware_concurrency());
}

void configure_threads(std::size_t count) { g_threads.store(count); }

asio::thread_pool& pool() {
  // The count is read once, when the pool is constructed; e.g. with no configured count, a 4-core
  // machine gets 8 threads and a 16-core one gets 16.
  static asio::thread_pool p(g_threads.load() ? g_threads.load() : default_thread_count());
  return p;
}

Executor executor() { return pool().get_executor(); }

void spawn(Task<void> task, std::string name) {
  // The handler only sees the exception, so the name is moved into it to identify the task in the
  // message.
  asio::co_spawn(executor(), std::move(task), [name = std::move(name)](std::exception_ptr e) {
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "task %s ended by an exception: %s\n", name.c_str(), ex.what());
    } catch (...) {
      std::fprintf(stderr, "task %s ended by an unknown exception\n", name.c_str());
    }
    std::fflush(stderr);
  });
}

Task<void> sleep_ms(std::uint64_t ms) {
  record(WaitKind::Async, ms);
  const auto d = scaled(ms);
  // A zero duration (ms of 0 or a factor of 0) returns without creating a timer; otherwise the
  // timer runs on the task's own executor.
  if (d.count() <= 0) co_return;
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

void precise_sleep(std::uint64_t ms) { PrecisePause(ms).wait(); }

PrecisePause::PrecisePause(std::uint64_t ms) {
  // The clock is read before the wait is recorded, so the recording's lock is
  // part of the pause, not added to it.
  const auto now = std::chrono::steady_clock::now();
  record(WaitKind::Precise, ms);
  const auto d = scaled(ms);
  // With a zero scaled duration the deadline is the moment of creation, so wait() returns at once.
  deadline_ = d.count() > 0 ? now + d : now;
}

void PrecisePause::wait() const {
  using clock = std::chrono::steady_clock;
  // Sleep coarsely to shortly before the deadline, then spin with yields.
  constexpr auto kSpinWindow = std::chrono::microseconds(1500);
  const auto left = deadline_ - clock::now();
  // Less than 1.5 ms left means spinning only; otherwise it sleeps until 1.5 ms before the
  // deadline, e.g. 10 ms left sleeps 8.5 ms and then yields. On Windows the 1 ms timer period is
  // raised only around the coarse sleep.
  if (left > kSpinWindow) {
#ifdef _WIN32
    timeBeginPeriod(1);
#endif
    std::this_thread::sleep_for(left - kSpinWindow);
#ifdef _WIN32
    timeEndPeriod(1);
#endif
  }
  while (clock::now() < deadline_) std::this_thread::yield();
}

// A negative factor is clamped to 0, which makes every wait return at once.
void set_time_factor(double factor) { g_factor.store(factor < 0 ? 0.0 : factor); }
double time_factor() { return g_factor.load(); }

void set_wait_recording(bool on) {
  // The vector is cleared under the lock before the flag changes, so a later take_waits sees only
  // waits made after this call.
  std::lock_guard lock(g_waits_mutex);
  g_waits.clear();
  g_recording.store(on);
}

std::vector<Wait> take_waits() {
  std::lock_guard lock(g_waits_mutex);
  std::vector<Wait> out;
  // The swap hands the recorded waits to the caller and leaves the global vector empty.
  out.swap(g_waits);
  return out;
}

}  // namespace runtime
