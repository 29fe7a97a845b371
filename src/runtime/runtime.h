#pragma once
// The task runtime: a multi-threaded pool running C++20 coroutines, detached
// tasks, and every wait the program makes (asynchronous sleeps and the blocking
// packet pause). All waits go through here so that tests can run time faster and
// read back the waits that were asked for; the program always runs in real time.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace runtime {

template <class T = void>
using Task = asio::awaitable<T>;
using Executor = asio::any_io_executor;

// Number of worker threads of the pool. Takes effect only before the pool is
// first used; the default suits the blocking HID calls and packet pauses that
// can run at once.
void configure_threads(std::size_t count);
std::size_t default_thread_count();

asio::thread_pool& pool();
Executor executor();

// Starts a detached task on the pool. An exception that escapes the task is
// printed on standard error with the task's name; it never crosses the task.
void spawn(Task<void> task, std::string name = {});

// Runs a task on the pool and blocks the calling thread until it ends (for
// callers that are not tasks themselves, such as tests and start-up code).
// Must not be called from a pool thread.
template <class T>
T block_on(Task<T> task) {
  std::promise<T> done;
  auto result = done.get_future();
  asio::co_spawn(executor(), std::move(task), [&done](std::exception_ptr e, auto... value) {
    if (e)
      done.set_exception(e);
    else
      done.set_value(std::move(value)...);
  });
  return result.get();
}

inline void block_on(Task<void> task) {
  std::promise<void> done;
  auto result = done.get_future();
  asio::co_spawn(executor(), std::move(task), [&done](std::exception_ptr e) {
    if (e)
      done.set_exception(e);
    else
      done.set_value();
  });
  result.get();
}

// Asynchronous sleep: suspends the task, not the thread.
Task<void> sleep_ms(std::uint64_t ms);

// The packet pause: blocks the calling thread for ms milliseconds with
// millisecond precision (coarse sleep, then a short yielding spin to the
// deadline; on Windows the system timer resolution is raised meanwhile).
void precise_sleep(std::uint64_t ms);

// A packet pause that starts when it is made and is waited out later: work done
// in between (reporting progress, making the next packet) happens within the
// pause instead of adding to the time between two packets. It is recorded and
// scaled like precise_sleep when made; wait() returns no earlier than ms
// milliseconds (scaled) after that, exactly as precise_sleep(ms) would.
class PrecisePause {
 public:
  explicit PrecisePause(std::uint64_t ms);
  void wait() const;

 private:
  std::chrono::steady_clock::time_point deadline_;
};

// ---- Time control (tests and benchmarks) ----------------------------------

enum class WaitKind { Async, Precise };
struct Wait {
  WaitKind kind;
  std::uint64_t ms;
  bool operator==(const Wait&) const = default;
};

// Real time spent per unit of asked-for time: 1.0 is real time (the default),
// 0.001 runs a 1 s wait in 1 ms, 0 returns from every wait at once.
void set_time_factor(double factor);
double time_factor();

// While recording is on, every wait appends one entry, in the order asked.
void set_wait_recording(bool on);
std::vector<Wait> take_waits();

}  // namespace runtime
