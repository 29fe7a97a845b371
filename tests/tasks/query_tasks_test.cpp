// The device queries of the device-upgrade page through their callbacks:
// pairing texts of every method group, the boot-id text with its model
// characters, the version text, the file information of a chosen file, and the
// busy mark around every task.
#include "hid_emu/models/access_models.h"
#include "runtime/runtime.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

using hid_emu::Bytes;
using hid_emu::models::CommandDevice;
using store_test::StoreWorld;
using upgrade::method::UpgradeMethod;
using M = UpgradeMethod;

constexpr const char* kPath = "/emu/tasks/query";

class QueryTasks : public ::testing::Test {
 protected:
  void SetUp() override { store_test::reset_world(); }
  void TearDown() override { store_test::reset_world(); }

  // Plugs a command device at kPath and lists it with the given method. The mode is normal unless
  // a test asks for boot.
  std::shared_ptr<CommandDevice> plug_listed(UpgradeMethod method, std::uint8_t mode = device_manage::kModeNormal) {
    auto dev = std::make_shared<CommandDevice>(hid_emu::models::shown_device(kPath));
    hid_emu::plug(dev);
    store_test::list_device(*dev, method, mode);
    return dev;
  }

  // The row's info text once the task has ended; its busy mark came and went.
  QString row_info_after(StoreWorld& w, const char* busy_name) {
    EXPECT_TRUE(w.wait_busy_cycle());
    EXPECT_EQ(w.load_lists(), (std::vector<QStringList>{{busy_name}, {}}));
    // Reads the first row, so each caller sets a list of at least one row first.
    return w.device().device_list().front().info;
  }

  StoreWorld world;
};

struct PairCase {
  const char* name;
  UpgradeMethod method;
  std::uint8_t mode;
  Bytes reply;
  const char* text;
};

// The address is the reply's bytes 1 to 4. For MOUSE8K the last byte 1 or 2 chooses the receiver
// text. PAN108 needs 0xFA as its first byte, else Read Error; its last byte 0 means unpaired and 9
// paired. DANGLE4K shows all four reply bytes.
const PairCase kPairCases[] = {
    {"MOUSE8K with a 1K receiver",
     M::MOUSE8K,
     1,
     {0x00, 0x11, 0x22, 0x33, 0x01},
     "Address:11 22 33 01 配对1K接收器(Pair 1K Receiver)"},
    {"MOUSE8K with a 4K/8K receiver",
     M::MOUSE8K,
     1,
     {0x00, 0x11, 0x22, 0x33, 0x02},
     "Address:11 22 33 02 配对4K/8K接收器(Pair 4K/8K Receiver)"},
    {"DANGLE4K", M::DANGLE4K, 1, {0x0A, 0x0B, 0x0C, 0x0D}, "Address:0A 0B 0C 0D"},
    {"PAN108 unpaired", M::PAN108, 1, {0xFA, 0x01, 0x02, 0x03, 0x04, 0x00}, "Address:01 02 03 04 未配对(Unpaired)"},
    {"PAN108 paired", M::PAN108, 1, {0xFA, 0x01, 0x02, 0x03, 0x04, 0x09}, "Address:01 02 03 04 已配对(Paired)"},
    {"PAN108 without its echo", M::PAN108, 1, {0x00, 0x01, 0x02, 0x03, 0x04, 0x09}, "Address:Read Error!!!"},
    {"boot device", M::MOUSE8K, 2, {0x00, 0x11, 0x22, 0x33, 0x01}, "Address:Read Error!!!"},
};

TEST_F(QueryTasks, PairingAddressTextsInTheRow) {
  for (const auto& c : kPairCases) {
    SCOPED_TRACE(c.name);
    store_test::reset_world();
    StoreWorld w;
    auto dev = plug_listed(c.method, c.mode);
    // The same reply is set for all three commands, so each method gets it whichever command it
    // uses.
    for (std::uint8_t cmd : {0xEF, 0xFB, 0xFA}) dev->answer(cmd, c.reply);
    const auto row = store_test::row_for(kPath);
    w.device().set_device_list({row});
    w.device().on_get_pair_address(row);
    EXPECT_EQ(row_info_after(w, "on_get_pair_address"), QString::fromUtf8(c.text));
    // Frames are expected to be absent exactly when the mode is device_manage::kModeBoot: the boot
    // case answers Read Error without asking the device.
    EXPECT_EQ(dev->frames().empty(), c.mode == device_manage::kModeBoot);
  }
}

TEST_F(QueryTasks, BootIdTextKeepsTheModelCharacters) {
  auto dev = plug_listed(M::PAN108, device_manage::kModeBoot);
  // id 12345, version 0x102, model "PAN108" followed by 0xE9 and five zero bytes.
  dev->answer(0xBA,
              {0xAB, 0xFF, 0x39, 0x30, 0x00, 0x00, 0x02, 0x01, 'P', 'A', 'N', '1', '0', '8', 0xE9, 0, 0, 0, 0, 0});
  const auto row = store_test::row_for(kPath, ui_shell::UiDKind::Boot);
  world.device().set_device_list({row});
  world.device().on_get_boot_id(row);
  const QString expected =
      QStringLiteral("BOOT-ID:12345; Version:V102; 型号:PAN108") + QChar(0xE9) + QString(5, QChar(0));
  EXPECT_EQ(row_info_after(world, "on_get_boot_id"), expected);
}

TEST_F(QueryTasks, BootIdOfAFamilyWithoutOneEmptiesTheRowText) {
  auto dev = plug_listed(M::MOUSE8K, device_manage::kModeBoot);
  const auto row = store_test::row_for(kPath, ui_shell::UiDKind::Boot);
  world.device().set_device_list({row});
  world.device().on_get_boot_id(row);
  EXPECT_EQ(row_info_after(world, "on_get_boot_id"), QString());
  // The 0xBA command is still sent; with no answer set, the row text becomes empty.
  EXPECT_EQ(dev->commands(), std::vector<std::uint8_t>{0xBA});
}

TEST_F(QueryTasks, VersionTextOfTheChosenMethod) {
  auto dev = plug_listed(M::KPX);
  dev->answer(0x80, {0x80, 0x05, 0x01});
  const auto row = store_test::row_for(kPath);
  world.device().set_device_list({row});
  ui_shell::UiDUpgrade request;
  request.method = "KPX";
  world.device().on_get_verison(row, request);
  // After the 0x80 echo, the reply bytes 0x05 and 0x01 show as V105.
  EXPECT_EQ(row_info_after(world, "on_get_verison"), "Version: USBV105");
}

// No device is plugged, so each query finds nothing. The row keeps its "before" text, and the busy
// mark still comes and goes.
TEST_F(QueryTasks, DeviceNoLongerOpenLeavesTheRowAndClearsTheBusyMark) {
  const auto row = store_test::row_for(kPath);
  struct Case {
    const char* busy;
    std::function<void(ui_shell::DeviceStore&)> invoke;
  };
  const Case cases[] = {
      {"on_get_verison", [&](auto& d) { d.on_get_verison(row, {}); }},
      {"on_get_pair_address", [&](auto& d) { d.on_get_pair_address(row); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.busy);
    StoreWorld w;
    w.device().set_device_list({row});
    c.invoke(w.device());
    EXPECT_EQ(row_info_after(w, c.busy), "before");
  }
}

// Linux hands a freed node to the next device. A query from the row of the
// device that left finds nothing: it sends nothing to the device that now has
// the node, and no row changes, not even that device's own row at the path.
TEST_F(QueryTasks, QueryFromARowWhosePathAnotherInterfaceTookSendsNothing) {
  auto left = std::make_shared<CommandDevice>(hid_emu::models::shown_device(kPath));
  hid_emu::plug(left);
  // The row of the device that left, built with 0x31 as its extra argument.
  const auto old_row = store_test::row_for(kPath, ui_shell::UiDKind::Device, 0x31);
  const struct {
    const char* what;
    hid_emu::DeviceInfo taker;
    bool taker_row_shown;
  } cases[] = {
      {"another device", hid_emu::models::hidden_device(kPath), false},
      {"another device, its own row shown", hid_emu::models::hidden_device(kPath), true},
      {"another interface of the same device", hid_emu::models::combined_interface(kPath), false},
      {"another interface of the same device, its own row shown", hid_emu::models::combined_interface(kPath), true},
      {"a boot loader, its own row shown", hid_emu::models::boot_device(kPath), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store_test::reset_world();
    auto taker = std::make_shared<CommandDevice>(c.taker);
    // The taker answers every query command, so any frame sent to it would show up in its frames.
    for (std::uint8_t cmd : {0x80, 0xAD, 0xEF, 0xFB, 0xFA}) taker->answer(cmd, {cmd, 0x34, 0x12});
    hid_emu::plug(taker);
    store_test::list_device(*taker, M::KPX);
    // Shows either the old row or the taker's own row at the same path.
    const QList<ui_shell::UiDDev> shown = {c.taker_row_shown ? store_test::row_for(kPath) : old_row};
    ui_shell::UiDUpgrade request;
    request.method = "KPX";
    const std::pair<const char*, std::function<void(ui_shell::DeviceStore&)>> queries[] = {
        {"on_get_verison", [&](auto& d) { d.on_get_verison(old_row, request); }},
        {"on_get_pair_address", [&](auto& d) { d.on_get_pair_address(old_row); }},
    };
    for (const auto& [busy, invoke] : queries) {
      SCOPED_TRACE(busy);
      StoreWorld w;
      w.device().set_device_list(shown);
      invoke(w.device());
      EXPECT_TRUE(w.wait_busy_cycle());
      // No row changes, including the taker's row when it is shown.
      EXPECT_EQ(w.device().device_list(), shown);
    }
    EXPECT_TRUE(taker->frames().empty());
  }
}

TEST_F(QueryTasks, ChosenFileShowsItsPathAndModel) {
  // A PAN101 file holds its model at 0x8000.
  Bytes bytes(0x8000 + 12, 0);
  const std::string model = "PAN101-MODEL";
  std::copy(model.begin(), model.end(), bytes.begin() + 0x8000);
  const std::string path = store_test::write_file("pan101.bin", bytes);
  store_test::answer_open_dialog(QString::fromStdString(path));
  world.device().on_file_select("PAN101");
  ASSERT_TRUE(world.wait_busy_cycle());
  EXPECT_EQ(world.load_lists(), (std::vector<QStringList>{{"on_file_select"}, {}}));
  const auto control = world.device().upgrade_control();
  EXPECT_EQ(control.path.toStdString(), path);
  EXPECT_EQ(control.info, QString::fromUtf8("File型号:PAN101-MODEL"));
  // Choosing a file changes only path and info; the default KPX method and 5 ms delay remain.
  EXPECT_EQ(control.method, "KPX");  // method and delay stay
  EXPECT_EQ(control.delay, 5);
}

TEST_F(QueryTasks, CancelledFileDialogChangesNothing) {
  world.device().set_upgrade_control(world.device().make_control("/old.bin", "old info", "PAN101", 5));
  // nullopt stands for a cancelled dialog, so the control must stay exactly as it was set.
  store_test::answer_open_dialog(std::nullopt);
  world.device().on_file_select("PAN101");
  ASSERT_TRUE(world.wait_busy_cycle());
  EXPECT_EQ(world.device().upgrade_control(), world.device().make_control("/old.bin", "old info", "PAN101", 5));
}

}  // namespace
