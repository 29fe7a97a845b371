#pragma once
// A bounded multi-producer, multi-consumer channel of values for tasks.

#include "runtime/runtime.h"

#include <asio/experimental/concurrent_channel.hpp>

#include <asio/experimental/as_tuple.hpp>

#include <future>
#include <optional>

namespace runtime {

template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : Channel(runtime::executor(), capacity) {}
  Channel(Executor ex, std::size_t capacity) : ch_(std::move(ex), capacity) {}

  // Suspends while the channel is full; false once it is closed.
  Task<bool> send(T value) {
    auto [ec] = co_await ch_.async_send(asio::error_code{}, std::move(value),
                                        asio::experimental::as_tuple(asio::use_awaitable));
    co_return !ec;
  }

  // Blocking send for plain threads (such as a reader thread): waits while full.
  bool send_blocking(T value) {
    std::promise<bool> done;
    auto f = done.get_future();
    ch_.async_send(asio::error_code{}, std::move(value),
                   [&done](asio::error_code ec) { done.set_value(!ec); });
    return f.get();
  }

  // Suspends until a value arrives; none once the channel is closed and empty.
  Task<std::optional<T>> receive() {
    auto [ec, value] = co_await ch_.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    if (ec) co_return std::nullopt;
    co_return std::optional<T>(std::move(value));
  }

  void close() { ch_.close(); }

 private:
  asio::experimental::concurrent_channel<void(asio::error_code, T)> ch_;
};

}  // namespace runtime
