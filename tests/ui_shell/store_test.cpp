// The store globals on their own: defaults, notification rules and callbacks.
#include "ui_shell/stores.h"
#include "ui_shell/window_handle.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace ui_shell {
namespace {

// Pins every default, among them an upgrade control whose method is "KPX" with a value of 5, and
// an upgrade request whose delay is -1.
TEST(StoreDefaults, EveryPropertyStartsAtItsDefault) {
  DeviceStore device;
  EXPECT_TRUE(device.device_list().isEmpty());
  EXPECT_TRUE(device.device_list_variant().isEmpty());
  EXPECT_FALSE(device.merge_upgrade());
  EXPECT_EQ(device.upgrade_control(), (UiDControl{"", "", "KPX", 5}));
  EXPECT_TRUE(device.control_names().isEmpty());
  EXPECT_EQ(device.progress(), (UiProgress{"", 0.0f}));
  EXPECT_EQ(device.upgrade_count(), (UiUpgradeCount{0, 0, 0}));

  HallStore hall;
  EXPECT_FALSE(hall.calibrating());
  EXPECT_EQ(hall.key_travel(), (UiKeyTravel{0.0f, false}));
  EXPECT_EQ(hall.status_text(), QString());

  LoadStore load;
  EXPECT_TRUE(load.load_list().isEmpty());
  EXPECT_EQ(load.load_text(), QString());

  // Record defaults that travel with the callbacks.
  EXPECT_EQ(UiDUpgrade{}.delay, -1);
  EXPECT_FALSE(UiDUpgrade{}.endless);
  EXPECT_EQ(UiFileCut{}, UiFileCut{});
}

// Scalar and record setters compare before notifying: writing the current value emits nothing,
// while a different value emits exactly once.
TEST(StoreNotify, ScalarsAndRecordsNotifyOnlyOnChange) {
  DeviceStore device;
  QSignalSpy merge(&device, &DeviceStore::merge_upgrade_changed);
  QSignalSpy control(&device, &DeviceStore::upgrade_control_changed);
  QSignalSpy count(&device, &DeviceStore::upgrade_count_changed);
  device.set_merge_upgrade(false);
  device.set_upgrade_control(UiDControl{});
  device.set_upgrade_count(UiUpgradeCount{});
  EXPECT_EQ(merge.count(), 0);
  EXPECT_EQ(control.count(), 0);
  EXPECT_EQ(count.count(), 0);
  device.set_merge_upgrade(true);
  device.set_upgrade_control(UiDControl{"a.bin", "", "KPX", 5});
  device.set_upgrade_count(UiUpgradeCount{0, 1, 3});
  EXPECT_EQ(merge.count(), 1);
  EXPECT_EQ(control.count(), 1);
  EXPECT_EQ(count.count(), 1);

  HallStore hall;
  QSignalSpy status(&hall, &HallStore::status_text_changed);
  QSignalSpy travel(&hall, &HallStore::key_travel_changed);
  hall.set_status_text("");
  hall.set_key_travel(UiKeyTravel{});
  EXPECT_EQ(status.count(), 0);
  EXPECT_EQ(travel.count(), 0);
  hall.set_status_text("x");
  hall.set_key_travel(UiKeyTravel{0.5f, true});
  EXPECT_EQ(status.count(), 1);
  EXPECT_EQ(travel.count(), 1);

  LoadStore load;
  QSignalSpy text(&load, &LoadStore::load_text_changed);
  load.set_load_text("");
  EXPECT_EQ(text.count(), 0);
}

// Device lists, progress and load lists notify on each write, even when the value written equals
// the current one, so two identical writes give two signals.
TEST(StoreNotify, ListsAndProgressNotifyOnEveryWrite) {
  DeviceStore device;
  QSignalSpy rows(&device, &DeviceStore::device_list_changed);
  QSignalSpy names(&device, &DeviceStore::control_names_changed);
  QSignalSpy progress(&device, &DeviceStore::progress_changed);
  device.set_device_list({});
  device.set_device_list({});
  device.set_control_names({});
  device.set_progress(UiProgress{});
  device.set_progress(UiProgress{});
  EXPECT_EQ(rows.count(), 2);
  EXPECT_EQ(names.count(), 1);
  EXPECT_EQ(progress.count(), 2);

  LoadStore load;
  QSignalSpy list(&load, &LoadStore::load_list_changed);
  load.set_load_list({});
  load.set_load_list({});
  EXPECT_EQ(list.count(), 2);
}

// device_list_variant hands each row to QML as a QVariant holding the UiDDev itself, which
// converts back equal to the row set.
TEST(StoreNotify, DeviceListReachesQmlAsRows) {
  DeviceStore device;
  UiDDev row;
  row.path = "p1";
  row.vid = "3151";
  row.kind = UiDKind::Boot;
  device.set_device_list({row});
  const QVariantList seen = device.device_list_variant();
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen[0].value<UiDDev>(), row);
}

// Without a handler, the answering callbacks return an empty value (0 and an empty QString) and
// the others return without effect.
TEST(StoreCallbacks, WithoutHandlerNothingHappensAndAnswersAreEmpty) {
  DeviceStore device;
  FileStore file;
  HallStore hall;
  EXPECT_EQ(device.on_get_packet_delay("KPX"), 0);
  EXPECT_EQ(file.on_select_file(), QString());
  // None of these may fail without a handler.
  device.on_file_select("KPX");
  device.on_get_boot_id({});
  device.on_get_pair_address({});
  device.on_get_verison({}, {});
  device.on_start_upgrade({}, {});
  device.on_loop_upgrade({}, {});
  device.on_stop_loop_upgrade();
  file.on_create_file_zip("n", {});
  hall.on_calibrate_travel({}, true);
  hall.on_set_color({}, QColor(Qt::red));
  hall.on_set_reset({});
  hall.on_set_travel({}, 3);
  hall.on_start_report({});
  hall.on_stop_report({});
}

// Each handler records what it received, in call order; boolean arguments formatted through arg
// print as 1, so "loop dev-path 10 1" means delay 10 and endless true.
TEST(StoreCallbacks, HandlersGetTheirArgumentsAndAnswer) {
  DeviceStore device;
  FileStore file;
  HallStore hall;
  QStringList calls;
  UiDDev row;
  row.path = "dev-path";
  const UiDUpgrade request{"USB", "fw.bin", "MOUSE8K", 10, true};

  device.set_on_file_select([&](QString m) { calls << "file_select " + m; });
  device.set_on_get_boot_id([&](UiDDev r) { calls << "boot_id " + r.path; });
  device.set_on_get_pair_address([&](UiDDev r) { calls << "pair " + r.path; });
  device.set_on_get_packet_delay([&](QString m) { return m == "TOUCHSCREEN" ? 20 : 5; });
  device.set_on_get_verison([&](UiDDev r, UiDUpgrade u) { calls << "verison " + r.path + " " + u.name; });
  device.set_on_start_upgrade([&](UiDDev r, UiDUpgrade u) { calls << "start " + r.path + " " + u.method; });
  device.set_on_loop_upgrade(
      [&](UiDDev r, UiDUpgrade u) { calls << QString("loop %1 %2 %3").arg(r.path).arg(u.delay).arg(u.endless); });
  device.set_on_stop_loop_upgrade([&] { calls << "stop"; });
  file.set_on_select_file([] { return QString("/tmp/a.bin"); });
  file.set_on_create_file_zip([&](QString n, UiFileCut c) { calls << "zip " + n + " " + c.usb.offset; });
  hall.set_on_calibrate_travel([&](UiDDev, bool s) { calls << QString("calibrate %1").arg(s); });
  hall.set_on_set_color([&](UiDDev, QColor c) { calls << "color " + c.name(); });
  hall.set_on_set_reset([&](UiDDev) { calls << "reset"; });
  hall.set_on_set_travel([&](UiDDev, int t) { calls << QString("travel %1").arg(t); });
  hall.set_on_start_report([&](UiDDev) { calls << "start_report"; });
  hall.set_on_stop_report([&](UiDDev) { calls << "stop_report"; });

  device.on_file_select("KPX");
  device.on_get_boot_id(row);
  device.on_get_pair_address(row);
  EXPECT_EQ(device.on_get_packet_delay("TOUCHSCREEN"), 20);
  device.on_get_verison(row, request);
  device.on_start_upgrade(row, request);
  device.on_loop_upgrade(row, request);
  device.on_stop_loop_upgrade();
  EXPECT_EQ(file.on_select_file(), "/tmp/a.bin");
  UiFileCut cut;
  cut.usb.offset = "5000";
  file.on_create_file_zip("name", cut);
  hall.on_calibrate_travel(row, true);
  hall.on_set_color(row, QColor("#ff0000"));
  hall.on_set_reset(row);
  hall.on_set_travel(row, 40);
  hall.on_start_report(row);
  hall.on_stop_report(row);

  EXPECT_EQ(calls, (QStringList{"file_select KPX", "boot_id dev-path", "pair dev-path", "verison dev-path USB",
                                "start dev-path MOUSE8K", "loop dev-path 10 1", "stop", "zip name 5000",
                                "calibrate 1", "color #ff0000", "reset", "travel 40", "start_report",
                                "stop_report"}));
}

// Only one handler is kept per callback; the second registration replaces the first.
TEST(StoreCallbacks, LaterRegistrationReplacesEarlier) {
  DeviceStore device;
  device.set_on_get_packet_delay([](QString) { return 1; });
  device.set_on_get_packet_delay([](QString) { return 2; });
  EXPECT_EQ(device.on_get_packet_delay(""), 2);
}

// While it runs, the handler is taken out of its slot, so a nested call finds none and answers the
// default 0; it is put back once it returns, as the second outer call shows.
TEST(StoreCallbacks, HandlerIsOutOfItsSlotWhileItRuns) {
  DeviceStore device;
  int outer = 0;
  int nested_answer = -1;
  device.set_on_get_packet_delay([&](QString) {
    ++outer;
    nested_answer = device.on_get_packet_delay("again");  // the slot is empty now
    return 7;
  });
  EXPECT_EQ(device.on_get_packet_delay("KPX"), 7);
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(nested_answer, 0);
  // Back in its slot afterwards.
  EXPECT_EQ(device.on_get_packet_delay("KPX"), 7);
  EXPECT_EQ(outer, 2);
}

// A handler registered during a run is not overwritten when the running handler is put back, so
// the next call gets 9.
TEST(StoreCallbacks, RegistrationDuringARunWins) {
  DeviceStore device;
  device.set_on_get_packet_delay([&](QString) {
    device.set_on_get_packet_delay([](QString) { return 9; });
    return 1;
  });
  EXPECT_EQ(device.on_get_packet_delay(""), 1);
  EXPECT_EQ(device.on_get_packet_delay(""), 9);
}

// Factories fill records in field order; empty_row equals a default-constructed row, so its vid is
// empty.
TEST(StoreFactories, BuildRecordsFieldByField) {
  DeviceStore device;
  FileStore file;
  EXPECT_EQ(device.make_upgrade("RF", "p", "KPX", -1, false), (UiDUpgrade{"RF", "p", "KPX", -1, false}));
  EXPECT_EQ(device.make_control("p", "i", "OLED", 10), (UiDControl{"p", "i", "OLED", 10}));
  EXPECT_EQ(device.make_upgrade_count(1, 2, 3), (UiUpgradeCount{1, 2, 3}));
  EXPECT_EQ(device.empty_row(), UiDDev{});
  EXPECT_TRUE(device.empty_row().vid.isEmpty());
  const auto slot = file.make_file_cut_slot("f", "10000");
  EXPECT_EQ(slot, (UiFileCutSlot{"f", "10000"}));
  const UiFileCutSlot none;
  // Of the seven slots, the last ends up in usb, while flash keeps the empty slot passed in.
  const auto cut = file.make_file_cut(none, none, none, none, none, none, slot);
  EXPECT_EQ(cut.usb, slot);
  EXPECT_EQ(cut.flash, none);
}

// Without a root object, make_window_state still builds all four stores but leaves window null;
// the device store carries its defaults.
TEST(WindowStateFactory, MakesFreshStoresWithoutAWindow) {
  auto state = make_window_state();
  ASSERT_NE(state->device_store, nullptr);
  ASSERT_NE(state->file_store, nullptr);
  ASSERT_NE(state->hall_store, nullptr);
  ASSERT_NE(state->load_store, nullptr);
  EXPECT_EQ(state->window, nullptr);
  EXPECT_EQ(state->device_store->upgrade_control().method, "KPX");
}

}  // namespace
}  // namespace ui_shell
