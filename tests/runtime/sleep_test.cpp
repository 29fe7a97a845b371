#include "runtime/runtime.h"

#include <gtest/gtest.h>

namespace {

// A plain coroutine function: a detached task must not refer to a lambda's
// captures, which are gone once the spawning expression has ended.
runtime::Task<void> throw_after_start(std::promise<void>* ran) {
  ran->set_value();
  throw std::runtime_error("boom");
  co_return;
}

TEST(Waits, RecordedInOrderAndScaled) {
  runtime::set_time_factor(0.0);
  runtime::set_wait_recording(true);
  runtime::block_on([]() -> runtime::Task<void> {
    co_await runtime::sleep_ms(1000);
    runtime::precise_sleep(5);
    co_await runtime::sleep_ms(0);
  }());
  const auto waits = runtime::take_waits();
  runtime::set_wait_recording(false);
  runtime::set_time_factor(1.0);
  const std::vector<runtime::Wait> expected = {
      {runtime::WaitKind::Async, 1000}, {runtime::WaitKind::Precise, 5}, {runtime::WaitKind::Async, 0}};
  EXPECT_EQ(waits, expected);
}

// A pause made ahead of its wait is recorded once, when it is made, in the
// order of the other waits.
TEST(Waits, PrecisePauseIsRecordedWhenMade) {
  runtime::set_time_factor(0.0);
  runtime::set_wait_recording(true);
  std::vector<runtime::Wait> made;
  std::vector<runtime::Wait> after_wait;
  runtime::block_on([&]() -> runtime::Task<void> {
    co_await runtime::sleep_ms(10);
    const runtime::PrecisePause pause(7);
    made = runtime::take_waits();
    co_await runtime::sleep_ms(2);
    pause.wait();
    after_wait = runtime::take_waits();
  }());
  runtime::set_wait_recording(false);
  runtime::set_time_factor(1.0);
  EXPECT_EQ(made, (std::vector<runtime::Wait>{{runtime::WaitKind::Async, 10}, {runtime::WaitKind::Precise, 7}}));
  EXPECT_EQ(after_wait, (std::vector<runtime::Wait>{{runtime::WaitKind::Async, 2}}));
}

// Nothing shortens a pause: precise_sleep, and a pause with work done between
// making and waiting, end no earlier than their length after they began.
TEST(Waits, PreciseSleepReachesDeadline) {
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  runtime::precise_sleep(3);
  EXPECT_GE(clock::now() - start, std::chrono::milliseconds(3));

  for (const auto work : {std::chrono::microseconds(0), std::chrono::microseconds(1000)}) {
    const auto made = clock::now();
    const runtime::PrecisePause pause(3);
    std::this_thread::sleep_for(work);
    pause.wait();
    EXPECT_GE(clock::now() - made, std::chrono::milliseconds(3)) << "work of " << work.count() << " us";
  }
}

TEST(Spawn, ExceptionIsReportedNotLost) {
  std::promise<void> ran;
  auto f = ran.get_future();
  testing::internal::CaptureStderr();
  runtime::spawn(throw_after_start(&ran), "thrower");
  f.wait();
  // Give the completion handler a moment to print.
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("task thrower ended by an exception: boom"), std::string::npos) << err;
}

}  // namespace
