// The posting functions: each changes exactly its properties, on the UI
// thread, and nothing once the window is gone.
#include "store/posting.h"
#include "ui_shell/stores.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <thread>

namespace {

using ui_shell::UiDDev;

// A snapshot of every store property, to check that a post changed only its own.
struct Snapshot {
  // One field per store getter, filled by snapshot() in this order.
  QList<UiDDev> device_list;
  bool merge_upgrade;
  ui_shell::UiDControl upgrade_control;
  QStringList control_names;
  ui_shell::UiProgress progress;
  ui_shell::UiUpgradeCount upgrade_count;
  bool calibrating;
  ui_shell::UiKeyTravel key_travel;
  QString status_text;
  QStringList load_list;
  QString load_text;
  // Memberwise equality, so EXPECT_EQ on two snapshots fails when any single property differs.
  bool operator==(const Snapshot&) const = default;
};

// Reads every property of the device, hall and load stores; comparing snapshots taken before and
// after a post shows what the post touched.
Snapshot snapshot(const ui_shell::WindowState& s) {
  return Snapshot{s.device_store->device_list(), s.device_store->merge_upgrade(),
                  s.device_store->upgrade_control(), s.device_store->control_names(),
                  s.device_store->progress(), s.device_store->upgrade_count(),
                  s.hall_store->calibrating(), s.hall_store->key_travel(),
                  s.hall_store->status_text(), s.load_store->load_list(),
                  s.load_store->load_text()};
}

// The vid is 0x3151 and the USB version 0x105; set_device_list later shows the pid 0x4026 as the
// text "4026" and the vid as "3151".
device_manage::UsbDev usb_dev(const std::string& path, std::uint16_t pid = 0x4026) {
  device_manage::UsbDev dev;
  dev.path = path;
  dev.vid = 0x3151;
  dev.pid = pid;
  dev.versions[device_manage::kVersionUsb] = 0x105;
  return dev;
}

// Only path, info and vid text are set, so two rows differ by path and info unless a test changes
// another field.
UiDDev row(const QString& path, const QString& info = {}) {
  UiDDev r;
  r.path = path;
  r.info = info;
  r.vid = "3151";
  return r;
}

// window is built from state but does not keep it alive, as the last test checks through a
// weak_ptr.
class Posting : public ::testing::Test {
 protected:
  std::shared_ptr<ui_shell::WindowState> state = ui_shell::make_window_state();
  ui_shell::MainWindowWeak window{state};
  // Dereferences the current state on each call, so these follow state when a test replaces it.
  ui_shell::DeviceStore& device() { return *state->device_store; }
  ui_shell::HallStore& hall() { return *state->hall_store; }
  ui_shell::LoadStore& load() { return *state->load_store; }
};

// A post is only queued: the stores stay unchanged until drain_ui_jobs runs the queued jobs.
TEST_F(Posting, NothingChangesBeforeTheUiLoopRuns) {
  const Snapshot before = snapshot(*state);
  load_store::set_load_text(window, "later");
  EXPECT_EQ(snapshot(*state), before);
  test_support::drain_ui_jobs();
  EXPECT_EQ(load().load_text(), "later");
}

TEST_F(Posting, EachFunctionChangesExactlyItsProperties) {
  struct Case {
    const char* name;
    std::function<void()> post;
    std::function<void(Snapshot&)> expect;
  };
  // Each expect lambda applies to a fresh snapshot exactly the changes its post should make; every
  // other property must stay as created.
  const std::vector<Case> cases = {
      {"set_load_text", [&] { load_store::set_load_text(window, "请先选择设备"); },
       [](Snapshot& s) { s.load_text = "请先选择设备"; }},
      {"set_loading", [&] { load_store::set_loading(window, true, "on_get_boot_id"); },
       [](Snapshot& s) { s.load_list = {"on_get_boot_id"}; }},
      {"set_status_text", [&] { hall_store::set_status_text(window, "状态"); },
       [](Snapshot& s) { s.status_text = "状态"; }},
      {"set_progress", [&] { device_store::set_progress(window, "path-1", 0.25f); },
       [](Snapshot& s) { s.progress = {"path-1", 0.25f}; }},
      {"set_file_choice", [&] { device_store::set_file_choice(window, "File型号:X", "/tmp/f.bin"); },
       [](Snapshot& s) {
         s.upgrade_control.info = "File型号:X";
         s.upgrade_control.path = "/tmp/f.bin";
       }},
      {"add_upgrade_result ok", [&] { device_store::add_upgrade_result(window, true, 12); },
       [](Snapshot& s) {
         s.upgrade_count.success = 1;
         s.upgrade_count.total_time = 12;
       }},
      {"add_upgrade_result failed", [&] { device_store::add_upgrade_result(window, false, 7); },
       [](Snapshot& s) {
         s.upgrade_count.failed = 1;
         s.upgrade_count.total_time = 7;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state and window per case, so counters such as upgrade_count start from zero and
    // earlier cases leave no trace.
    state = ui_shell::make_window_state();
    window = ui_shell::MainWindowWeak(state);
    Snapshot expected = snapshot(*state);
    c.expect(expected);
    c.post();
    test_support::drain_ui_jobs();
    EXPECT_EQ(snapshot(*state), expected);
  }
}

TEST_F(Posting, BusyMarksAppendAndRemoveTheFirstEqualEntry) {
  // Counts every load_list_changed emission, including ones that store an identical list.
  QSignalSpy writes(&load(), &ui_shell::LoadStore::load_list_changed);
  load_store::set_loading(window, true, "on_set_color");
  load_store::set_loading(window, true, "on_get_verison");
  load_store::set_loading(window, true, "on_set_color");
  test_support::drain_ui_jobs();
  // Each busy mark appends, so the same name may be listed twice.
  EXPECT_EQ(load().load_list(), (QStringList{"on_set_color", "on_get_verison", "on_set_color"}));

  // Removes only the first equal entry, the leading "on_set_color", and keeps the later duplicate.
  load_store::set_loading(window, false, "on_set_color");
  test_support::drain_ui_jobs();
  EXPECT_EQ(load().load_list(), (QStringList{"on_get_verison", "on_set_color"}));

  // A name that is not listed leaves the rows as they are, but still stores a new list.
  load_store::set_loading(window, false, "on_set_reset");
  test_support::drain_ui_jobs();
  EXPECT_EQ(load().load_list(), (QStringList{"on_get_verison", "on_set_color"}));
  // Three appends, one removal and the unmatched removal: each set_loading post stores the list
  // once, 5 in all.
  EXPECT_EQ(writes.count(), 5);

  load_store::set_loading(window, false, "on_set_color");
  load_store::set_loading(window, false, "on_get_verison");
  test_support::drain_ui_jobs();
  EXPECT_TRUE(load().load_list().isEmpty());
}

TEST_F(Posting, DeviceListIsReplacedOnlyWhenThePathsChange) {
  QSignalSpy writes(&device(), &ui_shell::DeviceStore::device_list_changed);
  device_store::set_device_list(window, {"a", "b"}, {usb_dev("a"), usb_dev("b")});
  test_support::drain_ui_jobs();
  ASSERT_EQ(device().device_list().size(), 2);
  EXPECT_EQ(device().device_list()[0].path, "a");
  EXPECT_EQ(device().device_list()[1].path, "b");
  EXPECT_EQ(device().device_list()[0].vid, "3151");
  EXPECT_EQ(device().device_list()[0].pid, "4026");
  // The pid text is the hex of usb_dev's default 0x4026.
  EXPECT_EQ(writes.count(), 1);

  // A query's text in a row survives a pass with the same paths.
  device_store::update_row_info(window, device().device_list()[0], "Version: USBV105");
  test_support::drain_ui_jobs();
  EXPECT_EQ(writes.count(), 2);
  // The same paths in the same order: no write, and the info set by update_row_info stays on row
  // 0.
  device_store::set_device_list(window, {"a", "b"}, {usb_dev("a"), usb_dev("b")});
  test_support::drain_ui_jobs();
  EXPECT_EQ(writes.count(), 2);
  EXPECT_EQ(device().device_list()[0].info, "Version: USBV105");

  // Another order, another length, or another path: the list is rebuilt.
  device_store::set_device_list(window, {"b", "a"}, {usb_dev("b"), usb_dev("a")});
  test_support::drain_ui_jobs();
  // The same paths in another order still count as a change.
  EXPECT_EQ(writes.count(), 3);
  EXPECT_EQ(device().device_list()[0].path, "b");
  device_store::set_device_list(window, {"b"}, {usb_dev("b")});
  test_support::drain_ui_jobs();
  EXPECT_EQ(writes.count(), 4);
  EXPECT_EQ(device().device_list().size(), 1);
  device_store::set_device_list(window, {"c"}, {usb_dev("c")});
  test_support::drain_ui_jobs();
  EXPECT_EQ(writes.count(), 5);
  EXPECT_EQ(device().device_list()[0].path, "c");
  device_store::set_device_list(window, {}, {});
  test_support::drain_ui_jobs();
  // Clearing a non-empty list is one write; the repeat below on an empty list adds none.
  EXPECT_EQ(writes.count(), 6);
  EXPECT_TRUE(device().device_list().isEmpty());
  // Empty again: unchanged.
  device_store::set_device_list(window, {}, {});
  test_support::drain_ui_jobs();
  EXPECT_EQ(writes.count(), 6);
}

TEST_F(Posting, RowInfoReplacesTheFirstRowWithThePath) {
  UiDDev first = row("p", "v1");
  first.label = "first";
  UiDDev second = row("p", "v2");
  second.label = "second";
  // Two rows share path "p", so the test can check that only the first takes the update.
  device().set_device_list({row("o", "v0"), first, second});

  // The copy differs from the listed row only in its label, which shows the stored row is replaced
  // as a whole, not just its info.
  UiDDev sent = first;
  sent.label = "task copy";
  device_store::update_row_info(window, sent, "Address: 01:02");
  test_support::drain_ui_jobs();
  const auto rows = device().device_list();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0], row("o", "v0"));
  // Every field of the matching row comes from the task's copy, with the new info.
  EXPECT_EQ(rows[1].label, "task copy");
  EXPECT_EQ(rows[1].info, "Address: 01:02");
  EXPECT_EQ(rows[2], second);

  // A row that is no longer listed changes nothing, but the list is stored anew.
  QSignalSpy writes(&device(), &ui_shell::DeviceStore::device_list_changed);
  device_store::update_row_info(window, row("gone"), "x");
  test_support::drain_ui_jobs();
  // Unlike set_device_list, update_row_info stores the list even when no row matched, so one write
  // is seen.
  EXPECT_EQ(writes.count(), 1);
  EXPECT_EQ(device().device_list(), rows);

  // The path now shows another interface (a freed node taken over while the
  // query ran): the result of the old row's query changes none of its rows.
  const struct {
    const char* field;
    void (*change)(UiDDev&);
  } takers[] = {
      {"vid", [](UiDDev& r) { r.vid = "1234"; }},
      {"pid", [](UiDDev& r) { r.pid = "4025"; }},
      {"interface number", [](UiDDev& r) { r.interface_number = 3; }},
      {"usage page", [](UiDDev& r) { r.usage_page = 0xFF60; }},
      {"usage", [](UiDDev& r) { r.usage = 0x61; }},
  };
  // Each taker keeps path "p" but differs from row("p") in one identifying field, so the old row's
  // result must leave the taker as it is.
  for (const auto& t : takers) {
    SCOPED_TRACE(t.field);
    UiDDev taker = row("p", "taker's own");
    t.change(taker);
    device().set_device_list({row("o", "v0"), taker});
    device_store::update_row_info(window, row("p", "old"), "Address: 01:02");
    test_support::drain_ui_jobs();
    EXPECT_EQ(device().device_list(), (QList<UiDDev>{row("o", "v0"), taker}));
  }
}

TEST_F(Posting, RemoveDropsTheFirstRowWithThePath) {
  // Two rows with path "a": only the first, with info "1", should go.
  device().set_device_list({row("a", "1"), row("b", "2"), row("a", "3")});
  device_store::remove_device_row(window, "a");
  test_support::drain_ui_jobs();
  EXPECT_EQ(device().device_list(), (QList<UiDDev>{row("b", "2"), row("a", "3")}));

  QSignalSpy writes(&device(), &ui_shell::DeviceStore::device_list_changed);
  device_store::remove_device_row(window, "zz");
  test_support::drain_ui_jobs();
  // Removing an unlisted path still stores the list once.
  EXPECT_EQ(writes.count(), 1);
  EXPECT_EQ(device().device_list().size(), 2);
}

TEST_F(Posting, FileChoiceKeepsMethodAndDelay) {
  // UiDControl's fields in order are path, info, then the two values the test name calls method
  // and delay; set_file_choice replaces only the first two.
  device().set_upgrade_control(ui_shell::UiDControl{"old", "old info", "YC3123", 20});
  device_store::set_file_choice(window, "File型号:abc FileID:7", "/fw/new.bin");
  test_support::drain_ui_jobs();
  EXPECT_EQ(device().upgrade_control(), (ui_shell::UiDControl{"/fw/new.bin", "File型号:abc FileID:7", "YC3123", 20}));
}

TEST_F(Posting, UpgradeResultsCountAndReplaceTheTime) {
  device_store::add_upgrade_result(window, true, 30);
  device_store::add_upgrade_result(window, true, 31);
  device_store::add_upgrade_result(window, false, 5);
  test_support::drain_ui_jobs();
  // In UiUpgradeCount's order (failed, success, total_time), {1, 2, 5} means one failure, two
  // successes and the last time, 5: the time is replaced, not summed.
  EXPECT_EQ(device().upgrade_count(), (ui_shell::UiUpgradeCount{1, 2, 5}));
  // The UI's integer takes the low 32 bits of the seconds.
  device_store::add_upgrade_result(window, true, 0x1'0000'0009ULL);
  test_support::drain_ui_jobs();
  EXPECT_EQ(device().upgrade_count().total_time, 9);
}

TEST_F(Posting, EveryProgressPostIsSeenInOrder) {
  std::vector<ui_shell::UiProgress> seen;
  // The slot records the value at each emission, so each of the equal consecutive posts must emit
  // its own signal.
  QObject::connect(&device(), &ui_shell::DeviceStore::progress_changed,
                   [&] { seen.push_back(device().progress()); });
  device_store::set_progress(window, "k", 0.0f);
  device_store::set_progress(window, "k", 0.0f);
  device_store::set_progress(window, "k", 1.0f);
  device_store::set_progress(window, "", 0.0f);
  test_support::drain_ui_jobs();
  EXPECT_EQ(seen, (std::vector<ui_shell::UiProgress>{{"k", 0.0f}, {"k", 0.0f}, {"k", 1.0f}, {"", 0.0f}}));
}

TEST_F(Posting, KeyTravelOnlyWhileSimulationIsActive) {
  // While the active flag is false, a travel byte is ignored and key_travel stays {0, false}.
  hall_store::show_key_travel(window, 34);
  test_support::drain_ui_jobs();
  EXPECT_EQ(hall().key_travel(), (ui_shell::UiKeyTravel{0.0f, false}));

  hall().set_key_travel(ui_shell::UiKeyTravel{0.0f, true});
  struct Case {
    std::uint8_t byte;
    float value;
  };
  // The shown value is the byte divided by 34: 34 gives 1.0, 17 gives 0.5 and 255 gives 7.5.
  for (const Case c : {Case{34, 1.0f}, Case{0, 0.0f}, Case{17, 0.5f}, Case{255, 7.5f}}) {
    hall_store::show_key_travel(window, c.byte);
    test_support::drain_ui_jobs();
    EXPECT_EQ(hall().key_travel(), (ui_shell::UiKeyTravel{c.value, true})) << int(c.byte);
  }
}

TEST_F(Posting, PostsFromOtherThreadsLandInOrder) {
  // The worker captures its own copy of the weak handle and posts from another thread.
  std::thread worker([w = window] {
    for (int i = 0; i < 50; ++i) load_store::set_loading(w, true, "n" + std::to_string(i));
    load_store::set_load_text(w, "done");
  });
  // Joining before the drain queues all 51 posts; draining then applies them in posting order.
  worker.join();
  test_support::drain_ui_jobs();
  ASSERT_EQ(load().load_list().size(), 50);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(load().load_list()[i], QString("n%1").arg(i));
  EXPECT_EQ(load().load_text(), "done");
}

TEST_F(Posting, APostAfterTheWindowIsGoneDoesNothing) {
  std::weak_ptr<ui_shell::WindowState> alive = state;
  load_store::set_load_text(window, "queued before the window went");
  device_store::set_progress(window, "k", 0.5f);
  // Drops the only strong reference; alive expiring confirms that window held none.
  state.reset();
  ASSERT_TRUE(alive.expired());
  // Posts made after the reset, like those queued before it, must do nothing when the queue runs.
  load_store::set_load_text(window, "posted after");
  device_store::set_device_list(window, {"a"}, {usb_dev("a")});
  test_support::drain_ui_jobs();  // must neither crash nor touch freed stores
  SUCCEED();
}

}  // namespace
