#include "runtime/async_mutex.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

// Qt's signal keyword would swallow the cancellation signal's emit().
#undef emit

namespace {

using runtime::AsyncMutex;
using runtime::Task;

TEST(AsyncMutex, ManyTasksFewThreadsExcludeEachOther) {
  asio::thread_pool pool(2);
  AsyncMutex mutex(pool.get_executor());
  std::atomic<int> inside{0};
  std::atomic<int> max_inside{0};
  int counter = 0;  // guarded by the mutex only
  constexpr int kTasks = 200, kRounds = 50;
  for (int t = 0; t < kTasks; ++t) {
    asio::co_spawn(
        pool,
        [&]() -> Task<void> {
          for (int r = 0; r < kRounds; ++r) {
            auto g = co_await mutex.lock();
            const int now = ++inside;
            int seen = max_inside.load();
            while (now > seen && !max_inside.compare_exchange_weak(seen, now)) {
            }
            ++counter;
            // Yield while holding the lock so that others must queue.
            co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
            --inside;
          }
        },
        asio::detached);
  }
  pool.join();
  EXPECT_EQ(counter, kTasks * kRounds);
  EXPECT_EQ(max_inside.load(), 1);
}

TEST(AsyncMutex, WaitersAreServedInOrder) {
  asio::io_context ctx;
  AsyncMutex mutex(ctx.get_executor());
  std::vector<int> order;
  auto holder = mutex.try_lock();
  ASSERT_TRUE(holder.owns());
  for (int i = 0; i < 10; ++i) {
    asio::co_spawn(
        ctx,
        [&, i]() -> Task<void> {
          auto g = co_await mutex.lock();
          order.push_back(i);
        },
        asio::detached);
    ctx.poll();  // let waiter i queue before the next one
  }
  EXPECT_TRUE(order.empty());
  holder.release();
  ctx.run();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Taking a free mutex costs no trip through the executor: a task that locks a
// free mutex runs exactly as many handlers as one that does not lock at all.
TEST(AsyncMutex, FreeMutexIsTakenWithoutSuspending) {
  const auto handlers = [](bool lock) {
    asio::io_context ctx;
    AsyncMutex mutex(ctx.get_executor());
    bool done = false;
    asio::co_spawn(
        ctx,
        [&]() -> Task<void> {
          if (lock) {
            auto g = co_await mutex.lock();
            EXPECT_FALSE(mutex.try_lock().owns());
          }
          done = true;
        },
        asio::detached);
    const std::size_t ran = ctx.run();
    EXPECT_TRUE(done);
    EXPECT_TRUE(mutex.try_lock().owns());
    return ran;
  };
  EXPECT_EQ(handlers(true), handlers(false));
}

TEST(AsyncMutex, CancelledWaiterHoldsNothing) {
  asio::io_context ctx;
  AsyncMutex mutex(ctx.get_executor());
  auto holder = mutex.try_lock();
  asio::cancellation_signal cancel;
  bool cancelled_got_lock = false;
  bool cancelled_ended = false;
  asio::co_spawn(
      ctx,
      [&]() -> Task<void> {
        auto g = co_await mutex.lock();
        cancelled_got_lock = true;
      },
      asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr) { cancelled_ended = true; }));
  ctx.poll();
  bool second_got_lock = false;
  asio::co_spawn(
      ctx,
      [&]() -> Task<void> {
        auto g = co_await mutex.lock();
        second_got_lock = true;
      },
      asio::detached);
  ctx.poll();
  cancel.emit(asio::cancellation_type::terminal);
  ctx.poll();
  EXPECT_TRUE(cancelled_ended);
  holder.release();
  ctx.run();
  EXPECT_FALSE(cancelled_got_lock);
  EXPECT_TRUE(second_got_lock);
  // Nothing is held afterwards.
  EXPECT_TRUE(mutex.try_lock().owns());
}

}  // namespace
