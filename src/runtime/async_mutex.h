#pragma once
// An asynchronous mutex: a task that waits is suspended (its thread goes on with
// other work), waiters are served in the order they came, and a waiter that is
// cancelled holds nothing. Built on a one-token channel: locking puts the token
// in, unlocking takes it out, and the channel hands the free slot to the oldest
// pending sender.

#include "runtime/runtime.h"

#include <asio/experimental/concurrent_channel.hpp>

#include <utility>

namespace runtime {

class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        release();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { release(); }
    void release() {
      if (m_) std::exchange(m_, nullptr)->unlock();
    }
    bool owns() const { return m_ != nullptr; }

   private:
    AsyncMutex* m_ = nullptr;
  };

  AsyncMutex() : AsyncMutex(runtime::executor()) {}
  explicit AsyncMutex(Executor ex) : token_(std::move(ex), 1) {}
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Suspends until the mutex is ours; the guard releases it. A free mutex is
  // taken at once, without a trip through the executor: the channel hands a
  // freed slot to the oldest waiter on the spot, so a free slot means nobody
  // waits and the order of the waiters is kept.
  Task<Guard> lock() {
    if (token_.try_send(asio::error_code{}, 0)) co_return Guard(this);
    co_await token_.async_send(asio::error_code{}, 0, asio::use_awaitable);
    co_return Guard(this);
  }

  // Takes the mutex when it is free; never waits.
  Guard try_lock() {
    if (token_.try_send(asio::error_code{}, 0)) return Guard(this);
    return Guard();
  }

 private:
  void unlock() {
    token_.try_receive([](asio::error_code, int) {});
  }

  asio::experimental::concurrent_channel<void(asio::error_code, int)> token_;
};

// A value guarded by an AsyncMutex.
template <class T>
class Guarded {
 public:
  template <class... A>
  explicit Guarded(A&&... a) : value_(std::forward<A>(a)...) {}

  class Lock {
   public:
    Lock(AsyncMutex::Guard g, T* v) : guard_(std::move(g)), value_(v) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    void release() { guard_.release(); }

   private:
    AsyncMutex::Guard guard_;
    T* value_;
  };

  Task<Lock> lock() {
    auto g = co_await mutex_.lock();
    co_return Lock(std::move(g), &value_);
  }

 private:
  AsyncMutex mutex_;
  T value_;
};

}  // namespace runtime
