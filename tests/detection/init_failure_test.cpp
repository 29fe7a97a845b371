// A HID library that cannot be initialised: the detection loop reports it once
// for the whole streak of failures, tries again in every pass, goes on running,
// and fills its lists as soon as the library initialises. A program of its own:
// the library context is created by the first pass of the process.

#include "access_fixture.h"
#include "device_manage/state.h"
#include "hid_emu/models/access_models.h"
#include "runtime/runtime.h"
#include "support/test_support.h"
#include "ui_shell/stores.h"
#include "usb_detect/detection.h"

#include <gtest/gtest.h>

namespace {

constexpr char kInitFailedLine[] = "HID库初始化失败(HID library could not be initialised): hid_init failed\n";

TEST(HidLibraryInit, RetriedEveryPassReportedOncePerStreakListsRecover) {
  runtime::set_time_factor(0);
  auto window_state = ui_shell::make_window_state();
  const ui_shell::MainWindowWeak window(window_state);
  auto rows = [&] {
    std::vector<std::string> out;
    for (const auto& r : window_state->device_store->device_list()) out.push_back(r.path.toStdString());
    return out;
  };

  auto device = std::make_shared<hid_emu::models::CommandDevice>(hid_emu::models::shown_device("/emu/init/a"));
  device->set_device_id(0x21);
  hid_emu::plug(device);
  hid_emu::set_fail_init(true);

  // Passes one by one: each asks the library to initialise again, none
  // enumerates or opens anything, and only the first failure prints.
  std::string out = access_test::capture_stdout([&] {
    runtime::block_on(usb_detect::detection_pass(window));
    for (int i = 0; i < 3; ++i) {
      const int calls = hid_emu::init_calls();
      runtime::block_on(usb_detect::detection_pass(window));
      EXPECT_EQ(hid_emu::init_calls(), calls + 1);
    }
  });
  EXPECT_EQ(out, kInitFailedLine);
  EXPECT_EQ(hid_emu::enumerations(), 0);
  EXPECT_EQ(device->open_attempts(), 0);
  EXPECT_TRUE(access_test::normal_devs().empty());
  test_support::drain_ui_jobs();
  EXPECT_TRUE(rows().empty());

  // The loop itself goes on through the failures and picks the device up once
  // the library initialises; nothing more is printed.
  runtime::set_time_factor(0.001);
  out = access_test::capture_stdout([&] {
    access_test::DetectionLoop loop(window);
    const int calls = hid_emu::init_calls();
    EXPECT_TRUE(access_test::wait_until([&] { return hid_emu::init_calls() >= calls + 5; }));
    EXPECT_EQ(hid_emu::enumerations(), 0);
    hid_emu::set_fail_init(false);
    EXPECT_TRUE(access_test::wait_until([&] { return rows() == std::vector<std::string>{"/emu/init/a"}; }));
    const int enumerated = hid_emu::enumerations();
    EXPECT_TRUE(access_test::wait_until([&] { return hid_emu::enumerations() >= enumerated + 3; }));
  });
  runtime::set_time_factor(0);
  EXPECT_EQ(out, "");
  {
    const auto normal = access_test::normal_devs();
    ASSERT_EQ(access_test::paths_of(normal), std::vector<std::string>{"/emu/init/a"});
    EXPECT_EQ(normal[0].dev.dev_id, 0x21u);
    EXPECT_EQ(device->opens(), 1);
  }

  access_test::reset_state();
  test_support::drain_ui_jobs();
}

}  // namespace
