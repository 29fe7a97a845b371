// The store initialisers: every callback of the device, Hall and file stores is
// served, each task marks itself busy under its callback's name for its whole
// run (also when it finds no device), the upgrade tasks set no mark, and the
// handlers answer or prepare what they must at once.
#include "device_manage/state.h"
#include "runtime/runtime.h"
#include "store/texts.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <vector>

namespace {

using store_test::StoreWorld;

const ui_shell::UiDDev kRow = store_test::row_for("/emu/store/none");

class StoreInit : public ::testing::Test {
 protected:
  void SetUp() override { store_test::reset_world(); }
  void TearDown() override { store_test::reset_world(); }
};

TEST_F(StoreInit, DeviceStorePropertiesFixedAtStartUp) {
  StoreWorld w;
  EXPECT_TRUE(w.device().merge_upgrade());
  EXPECT_EQ(w.device().control_names(), QStringList{"USB"});
}

TEST_F(StoreInit, EveryTaskCallbackMarksItselfBusyOnEveryPath) {
  // No device is open, so every device task ends after its lookups; the
  // dialogs are cancelled.
  struct Case {
    const char* busy;
    std::function<void(StoreWorld&)> invoke;
  };
  const std::vector<Case> cases = {
      {"on_file_select", [](StoreWorld& w) { w.device().on_file_select("KPX"); }},
      {"on_get_pair_address", [](StoreWorld& w) { w.device().on_get_pair_address(kRow); }},
      {"on_get_verison", [](StoreWorld& w) { w.device().on_get_verison(kRow, {}); }},
      {"on_get_boot_id", [](StoreWorld& w) { w.device().on_get_boot_id(kRow); }},
      {"on_create_file_zip", [](StoreWorld& w) { w.file().on_create_file_zip("dev", {}); }},
      {"on_set_color", [](StoreWorld& w) { w.hall().on_set_color(kRow, QColor(255, 0, 0)); }},
      {"on_set_travel", [](StoreWorld& w) { w.hall().on_set_travel(kRow, 36); }},
      {"on_start_report", [](StoreWorld& w) { w.hall().on_start_report(kRow); }},
      {"on_stop_report", [](StoreWorld& w) { w.hall().on_stop_report(kRow); }},
      {"on_set_reset", [](StoreWorld& w) { w.hall().on_set_reset(kRow); }},
      {"on_calibrate_travel", [](StoreWorld& w) { w.hall().on_calibrate_travel(kRow, true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.busy);
    StoreWorld w;
    c.invoke(w);
    ASSERT_TRUE(w.wait_busy_cycle());
    EXPECT_EQ(w.load_lists(), (std::vector<QStringList>{{c.busy}, {}}));
  }
}

TEST_F(StoreInit, UpgradeCallbacksSetNoBusyMark) {
  StoreWorld w;
  // The open list stays locked (as by a detection pass) so the task cannot end
  // and open the gate again before the handler's answer is looked at.
  using OpenListLock = runtime::Guarded<std::vector<device_manage::OpenDev>>::Lock;
  std::optional<OpenListLock> open_list = runtime::block_on([]() -> runtime::Task<std::optional<OpenListLock>> {
    auto list = co_await device_manage::device_manage().normal_devs.lock();
    co_return std::optional<OpenListLock>(std::move(list));
  }());
  // The capture is taken before anything is asserted, so a failure's message stays visible.
  store_test::StdoutCapture capture;
  w.device().on_start_upgrade(kRow, {});
  // The request is accepted at once: the upgrade gate closes before the handler returns.
  const bool accepted_at_once = w.gate().busy();
  open_list.reset();
  const bool ended = w.wait_upgrade_end();
  w.device().on_stop_loop_upgrade();
  const bool stop_shown = w.wait_until([&] { return w.load().load_text() == store::texts::kStopAfterCurrent; });
  (void)capture.take();
  EXPECT_TRUE(accepted_at_once);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(stop_shown) << w.load().load_text().toStdString();
  EXPECT_TRUE(w.load_lists().empty());
}

TEST_F(StoreInit, PacketDelayAnsweredAtOnce) {
  StoreWorld w;
  const std::vector<std::pair<QString, int>> cases = {
      {"KPX24", 10},  {"OLED", 10}, {"MLED", 10},  {"DANGLE4K", 10}, {"TOUCHSCREEN", 20},
      {"MOUSE8K", 5}, {"KPX", 5},   {"Unknow", 5}, {"", 5},          {"touchscreen", 5},
  };
  for (const auto& [method, delay] : cases)
    EXPECT_EQ(w.device().on_get_packet_delay(method), delay) << method.toStdString();
}

TEST_F(StoreInit, SelectFileAnswersThePathOrNothing) {
  StoreWorld w;
  store_test::answer_open_dialog(std::nullopt);
  EXPECT_EQ(w.file().on_select_file(), QString());
  store_test::answer_open_dialog(QStringLiteral("/firmware/äpfel.bin"));
  EXPECT_EQ(w.file().on_select_file(), QStringLiteral("/firmware/äpfel.bin"));
}

TEST_F(StoreInit, ArchiveNameGoesToTheSaveDialogUnchangedOrAsUnknown) {
  for (const auto& [given, offered] :
       std::vector<std::pair<QString, QString>>{{"", "unknown"}, {" dev 7 ", " dev 7 "}}) {
    StoreWorld w;
    auto seen = std::make_shared<QString>();
    store_test::answer_save_dialog(std::nullopt, seen);
    w.file().on_create_file_zip(given, {});
    ASSERT_TRUE(w.wait_busy_cycle());
    EXPECT_EQ(*seen, offered);
  }
}

TEST_F(StoreInit, LoopUpgradeWithAnUnreadableFilePrintsItsLineAndShowsTheError) {
  StoreWorld w;
  ui_shell::UiDUpgrade request;
  request.path = "/emu/store/missing.bin";
  request.method = "MOUSE8K";
  request.delay = -1;  // never a huge wait: taken as 0
  request.endless = true;
  store_test::StdoutCapture capture;
  w.device().on_loop_upgrade(kRow, request);
  const std::string out = capture.take();
  EXPECT_EQ(out, "MOUSE8K 0 true /emu/store/missing.bin\n");
  EXPECT_FALSE(w.gate().busy());  // no task was started
  ASSERT_TRUE(w.wait_until([&] { return !w.load().load_text().isEmpty(); }));
  EXPECT_EQ(w.load_texts().size(), 1u);
  EXPECT_TRUE(w.progress_reports().empty());
  // The method text that names no method is printed as Unknow.
  request.method = "mouse8k";
  request.delay = 7;
  request.endless = false;
  store_test::StdoutCapture second;
  w.device().on_loop_upgrade(kRow, request);
  EXPECT_EQ(second.take(), "Unknow 7 false /emu/store/missing.bin\n");
}

TEST_F(StoreInit, TwoQuickQueriesHoldTwoBusyMarks) {
  StoreWorld w;
  // The open list stays locked (as by a detection pass) until both queries wait for it.
  std::promise<void> held;
  std::promise<void> release;
  runtime::spawn([](std::promise<void>& held, std::shared_future<void> release) -> runtime::Task<void> {
    auto list = co_await device_manage::device_manage().normal_devs.lock();
    held.set_value();
    release.wait();
  }(held, release.get_future().share()));
  held.get_future().wait();
  w.device().on_get_pair_address(kRow);
  w.device().on_get_pair_address(kRow);
  const QString n = "on_get_pair_address";
  ASSERT_TRUE(w.wait_until([&] { return w.load().load_list() == QStringList{n, n}; }));
  release.set_value();
  ASSERT_TRUE(w.wait_until([&] { return w.load_lists().size() == 4; }));
  EXPECT_EQ(w.load_lists(), (std::vector<QStringList>{{n}, {n, n}, {n}, {}}));
}

}  // namespace
