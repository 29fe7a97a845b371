// Start-up wiring: the store initialisers run on the main window's own stores,
// the ones its QML sees, through the start-up hook.
#include "runtime/runtime.h"
#include "store/init.h"
#include "store/texts.h"
#include "support/test_support.h"
#include "ui_shell/main_window.h"

#include <QColor>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(StoreWindowInit, InitialisersServeTheWindowStores) {
  runtime::set_time_factor(0);
  QString error;
  auto window = ui_shell::MainWindow::create(&error);
  ASSERT_TRUE(window) << error.toStdString();
  store::init_stores(*window);

  EXPECT_TRUE(window->device_store().merge_upgrade());
  EXPECT_EQ(window->device_store().control_names(), QStringList{"USB"});
  EXPECT_EQ(window->device_store().on_get_packet_delay("TOUCHSCREEN"), 20);

  // A Hall and a device callback reach their tasks: the busy mark comes and
  // goes, the stop text shows.
  std::vector<QStringList> lists;
  QObject::connect(&window->load_store(), &ui_shell::LoadStore::load_list_changed,
                   [&] { lists.push_back(window->load_store().load_list()); });
  window->hall_store().on_set_color(ui_shell::UiDDev{}, QColor(255, 0, 0));
  window->device_store().on_stop_loop_upgrade();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline &&
         (lists.size() < 2 || window->load_store().load_text() != store::texts::kStopAfterCurrent)) {
    test_support::drain_ui_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool marked = lists == std::vector<QStringList>{{"on_set_color"}, {}};
  EXPECT_TRUE(marked);
  EXPECT_EQ(window->load_store().load_text(), store::texts::kStopAfterCurrent);
}

}  // namespace
