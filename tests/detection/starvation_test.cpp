// Idle vendor interfaces never starve the task pool: with the pool at two
// threads and sixteen vendor interfaces open and silent, detection passes,
// command exchanges and a running packet stream all go on, and a report that
// arrives on one of the vendor interfaces still reaches HallStore.
//
// Every wait here is bounded and watches counters that need no pool thread,
// so a starved pool fails the test instead of hanging it.

#include "access_fixture.h"
#include "dev_cmd/version_query.h"
#include "device_manage/hid_normal.h"
#include "device_manage/hid_verder.h"
#include "device_manage/state.h"
#include "hid_emu/models/access_models.h"
#include "runtime/runtime.h"
#include "support/test_support.h"
#include "ui_shell/stores.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

using hid_emu::models::CommandDevice;

constexpr int kIdleVendorInterfaces = 16;
constexpr int kStreamPackets = 200;
constexpr int kQueries = 5;

// Spawns the task and waits for it at most `limit`; false when it did not end in time.
template <class T>
bool finishes_within(runtime::Task<T> task, T& out, std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<T>>();
  auto result = done->get_future();
  runtime::spawn([](runtime::Task<T> t, std::shared_ptr<std::promise<T>> p) -> runtime::Task<void> {
    p->set_value(co_await std::move(t));
  }(std::move(task), done));
  if (result.wait_for(limit) != std::future_status::ready) return false;
  out = result.get();
  return true;
}

bool all_opened(const std::vector<std::shared_ptr<hid_emu::VirtualDevice>>& devices) {
  for (const auto& d : devices)
    if (d->opens() != 1) return false;
  return true;
}

TEST(NoStarvation, IdleVendorInterfacesLeaveThePoolFree) {
  // Before anything touches the pool.
  runtime::configure_threads(2);
  runtime::set_time_factor(0.002);
  const std::chrono::milliseconds limit(10000);

  auto window_state = ui_shell::make_window_state();
  ui_shell::MainWindowWeak window(window_state);
  window_state->hall_store->set_key_travel(ui_shell::UiKeyTravel{0.0f, true});
  runtime::spawn(device_manage::hid_verder::report_forwarder(window), "report_forwarder");

  std::vector<std::shared_ptr<hid_emu::VirtualDevice>> vendors;
  for (int i = 0; i < kIdleVendorInterfaces; ++i) {
    auto v = std::make_shared<hid_emu::VirtualDevice>(
        hid_emu::models::vendor_interface("/emu/idle/" + std::to_string(i)));
    hid_emu::plug(v);
    vendors.push_back(v);
  }
  auto keyboard = std::make_shared<CommandDevice>(hid_emu::models::shown_device("/emu/idle/cmd"));
  keyboard->set_device_id(0x1001);
  keyboard->answer(0xAD, {0xAD, 0x02, 0x01});
  hid_emu::plug(keyboard);
  auto streamed = std::make_shared<CommandDevice>(hid_emu::models::hidden_device("/emu/idle/stream"));
  streamed->set_device_id(0x1002);
  hid_emu::plug(streamed);

  access_test::DetectionLoop loop(window);
  // On a failure, release the readers so that the program can end.
  struct Unplug {
    ~Unplug() { hid_emu::unplug_all(); }
  } unplug_on_exit;

  ASSERT_TRUE(access_test::wait_until([&] { return all_opened(vendors) && keyboard->count(0xAD) == 1; }, limit));
  ASSERT_TRUE(access_test::wait_until([&] { return window_state->device_store->device_list().size() == 1; }, limit));

  // Every reader is now blocked in its read. Passes still go on ...
  const int passes_before = hid_emu::enumerations();
  ASSERT_TRUE(access_test::wait_until([&] { return hid_emu::enumerations() >= passes_before + 10; }, limit));

  std::vector<device_manage::OpenDev> normal;
  ASSERT_TRUE(finishes_within(
      []() -> runtime::Task<std::vector<device_manage::OpenDev>> {
        auto list = co_await device_manage::device_manage().normal_devs.lock();
        co_return *list;
      }(),
      normal, limit));
  ASSERT_EQ(normal.size(), 2u);
  device_manage::OpenDev kb = normal[0].dev.path == "/emu/idle/cmd" ? normal[0] : normal[1];
  device_manage::OpenDev stream_dev = normal[0].dev.path == "/emu/idle/stream" ? normal[0] : normal[1];

  // ... a packet stream runs, each packet pause blocking a pool thread ...
  std::atomic<int> sent{0};
  std::atomic<bool> stream_done{false};
  runtime::spawn(
      [](device_manage::OpenDev dev, std::atomic<int>& sent, std::atomic<bool>& done) -> runtime::Task<void> {
        const std::uint8_t packet[] = {0x30, 0x01, 0x02, 0x03};
        for (int i = 0; i < kStreamPackets; ++i) {
          if (co_await device_manage::hid_normal::send_msg(dev, packet,
                                                           device_manage::hid_normal::ChecksumMode::NoChecksum))
            ++sent;
          runtime::precise_sleep(5);
        }
        done = true;
      }(stream_dev, sent, stream_done),
      "stream");

  // ... command exchanges go on meanwhile ...
  for (int i = 0; i < kQueries; ++i) {
    std::string text;
    ASSERT_TRUE(finishes_within(dev_cmd::query_device_info({}, kb), text, limit));
    EXPECT_EQ(text, "Version: USBV102");
  }
  const int passes_during = hid_emu::enumerations();
  ASSERT_TRUE(access_test::wait_until([&] { return hid_emu::enumerations() >= passes_during + 5; }, limit));

  // ... and a report on one of the idle interfaces reaches the UI.
  vendors[7]->push_input({0x05, 0x1B, 0x22});
  ASSERT_TRUE(
      access_test::wait_until([&] { return window_state->hall_store->key_travel().value == 1.0f; }, limit));

  ASSERT_TRUE(access_test::wait_until([&] { return stream_done.load(); }, limit));
  EXPECT_EQ(sent.load(), kStreamPackets);
  EXPECT_EQ(streamed->count(0x30), kStreamPackets);

  loop.stop();
  normal.clear();
  kb = {};
  stream_dev = {};
  runtime::set_time_factor(0);
  access_test::reset_state();
  for (const auto& v : vendors) EXPECT_EQ(v->open_handles(), 0);
  test_support::drain_ui_jobs();
  window_state.reset();
}

}  // namespace
