// Idle vendor interfaces never starve the task pool: with the pool at two
// threads and sixteen vendor interfaces open and silent, detection passes,
// command exchanges and a running packet stream all go on, and a report that
// arrives on one of the vendor interfaces still reaches HallStore.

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

namespace {

using hid_emu::models::CommandDevice;

constexpr int kIdleVendorInterfaces = 16;
constexpr int kStreamPackets = 200;

TEST(NoStarvation, IdleVendorInterfacesLeaveThePoolFree) {
  // Before anything touches the pool.
  runtime::configure_threads(2);
  runtime::set_time_factor(0.002);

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

  {
    access_test::DetectionLoop loop(window);
    ASSERT_TRUE(access_test::wait_until([&] {
      return access_test::vendor_devs().size() == static_cast<std::size_t>(kIdleVendorInterfaces) &&
             access_test::normal_devs().size() == 2;
    })) << "vendor interfaces open: " << access_test::vendor_devs().size();

    // Every reader is now blocked in its read. Passes still go on ...
    const int passes_before = hid_emu::enumerations();
    ASSERT_TRUE(access_test::wait_until([&] { return hid_emu::enumerations() >= passes_before + 10; }));

    // ... a packet stream runs (a packet pause blocks a pool thread each time) ...
    device_manage::OpenDev stream_dev;
    for (const auto& e : access_test::normal_devs())
      if (e.dev.path == "/emu/idle/stream") stream_dev = e;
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
    device_manage::OpenDev kb;
    for (const auto& e : access_test::normal_devs())
      if (e.dev.path == "/emu/idle/cmd") kb = e;
    for (int i = 0; i < 5; ++i) {
      const std::string text = runtime::block_on(dev_cmd::query_device_info({}, kb));
      EXPECT_EQ(text, "Version: USBV102");
    }
    const int passes_during = hid_emu::enumerations();
    ASSERT_TRUE(access_test::wait_until([&] { return hid_emu::enumerations() >= passes_during + 5; }));

    // ... and a report on one of the idle interfaces reaches the UI.
    vendors[7]->push_input({0x05, 0x1B, 0x22});
    ASSERT_TRUE(access_test::wait_until([&] { return window_state->hall_store->key_travel().value == 1.0f; }));

    ASSERT_TRUE(access_test::wait_until([&] { return stream_done.load(); }));
    EXPECT_EQ(sent.load(), kStreamPackets);
    EXPECT_EQ(static_cast<int>(streamed->count(0x30)), kStreamPackets);
  }

  runtime::set_time_factor(0);
  access_test::reset_state();
  for (const auto& v : vendors) EXPECT_EQ(v->open_handles(), 0);
  test_support::drain_ui_jobs();
  window_state.reset();
}

}  // namespace
