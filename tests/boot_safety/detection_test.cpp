// Upgrades from the store callbacks with the real detection loop, which opens
// every interface as it does in the program. A receiver (3151:4026, method KPX)
// is listed first; below it, in most cases, another device left in its boot
// loader (3151:4025). All boot loaders share that vid/pid, so what tells the
// receiver's boot loader from the other one is presence: the image goes only to
// a boot loader that was not on the bus when the enter-boot command went out.
// Paths are reused the way Linux reuses a freed hidraw node. Time runs 100
// times faster than real time.
#include "firmware/builtin_image.h"
#include "hid_emu/models/boot_family.h"
#include "runtime/runtime.h"
#include "store_fixture.h"
#include "support/test_support.h"
#include "ui_shell/ui_records.h"
#include "usb_detect/detection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

namespace {

using hid_emu::models::boot_family::BootFamilyDevice;
using hid_emu::models::boot_family::BootLoaderDevice;
using store_test::StoreWorld;

constexpr double kTimeFactor = 0.01;
constexpr std::uint32_t kReceiverId = 0x00C0FFEE;
constexpr std::size_t kImageOffset = 0x10000;  // the KPX boot loader takes the file from here on
const auto kUpgradeLimit = std::chrono::seconds(120);
const QString kEnterBootFailed = QString::fromUtf8("进入boot失败(Failed to enter boot)");

class Detection : public testing::Environment {
 public:
  void SetUp() override { runtime::spawn(usb_detect::device_detection_loop(ui_shell::MainWindowWeak()), "detection"); }
};
const auto* const kDetection = testing::AddGlobalTestEnvironment(new Detection);

// Polls (in real time) until the condition holds or 20 s have passed.
bool eventually(const std::function<bool()>& cond) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}

bool is_listed(const std::string& path) {
  const auto paths = store_test::listed_paths();
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

hid_emu::Bytes builtin_image_part() {
  const auto* data = firmware::builtin_image_data();
  return hid_emu::Bytes(data + kImageOffset, data + firmware::builtin_image_size());
}

ui_shell::UiDUpgrade panel_request(const QString& part) {
  ui_shell::UiDUpgrade r;
  r.name = part;
  r.delay = -1;
  return r;
}

class ChosenDevice : public testing::Test {
 protected:
  void SetUp() override {
    store_test::reset_world();
    runtime::set_wait_recording(false);
    runtime::set_time_factor(kTimeFactor);
    ASSERT_TRUE(eventually([] { return store_test::listed_paths().empty(); }));
  }
  void TearDown() override { hid_emu::reset(); }

  // The receiver, plugged and opened by the loop (device id probed), then the
  // other device's boot loader, plugged and opened below it.
  std::shared_ptr<BootFamilyDevice> plug_receiver(BootFamilyDevice::Options options) {
    auto own = std::make_shared<BootLoaderDevice>(receiver_boot_path);
    auto rx = std::make_shared<BootFamilyDevice>(
        hid_emu::DeviceInfo{receiver_path, 0x3151, 0x4026, 0xFF00, 0x0001, 2, L"receiver"}, own, std::move(options));
    rx->set_device_id(kReceiverId);
    hid_emu::plug(rx);
    EXPECT_TRUE(eventually([this] { return is_listed(receiver_path); }));
    return rx;
  }
  void plug_stale() {
    hid_emu::plug(stale);
    EXPECT_TRUE(eventually([this] { return is_listed(stale->path()); }));
    EXPECT_EQ(store_test::listed_paths(), (std::vector<std::string>{receiver_path, stale->path()}));
  }
  ui_shell::UiDDev receiver_row() const {
    return store_test::row_for(receiver_path, ui_shell::UiDKind::Device, static_cast<std::int32_t>(kReceiverId));
  }
  // "Upgrade" on the receiver's block: the USB part with the built-in image.
  void click_upgrade() {
    world.device().set_device_list({receiver_row()});
    store_test::StdoutCapture capture;
    world.device().on_start_upgrade(receiver_row(), panel_request("USB"));
    ASSERT_TRUE(world.wait_until([this] { return !world.gate().busy(); }, kUpgradeLimit));
    test_support::drain_ui_jobs();
    (void)capture.take();
  }

  StoreWorld world;
  const std::string receiver_path = "/emu/safety/receiver";
  const std::string receiver_boot_path = "/emu/safety/receiver-boot";
  std::shared_ptr<BootLoaderDevice> stale = std::make_shared<BootLoaderDevice>("/emu/safety/left-in-boot");
};

TEST_F(ChosenDevice, ImageGoesToTheReceiversOwnBootLoader) {
  BootFamilyDevice::Options options;
  options.boot_after_enumerations = 2;
  auto rx = plug_receiver(options);
  plug_stale();
  click_upgrade();

  EXPECT_EQ(world.load_texts(), std::vector<QString>{});
  EXPECT_EQ(rx->enter_boot_frames(), 1);
  EXPECT_TRUE(rx->boot()->image() == builtin_image_part());
  EXPECT_TRUE(rx->boot()->end_ok());
  EXPECT_EQ(rx->boot()->errors(), std::vector<std::string>{});
  EXPECT_EQ(stale->sent_reports().size(), 0u);
}

TEST_F(ChosenDevice, OwnBootLoaderNeverShowsAndNothingIsSentToTheOther) {
  BootFamilyDevice::Options options;
  options.boot_after_enumerations = std::nullopt;
  auto rx = plug_receiver(options);
  plug_stale();
  click_upgrade();

  EXPECT_EQ(world.load_texts(), std::vector<QString>{kEnterBootFailed});
  EXPECT_EQ(rx->enter_boot_frames(), 1);
  EXPECT_EQ(stale->sent_reports().size(), 0u);
  EXPECT_TRUE(is_listed(stale->path()));  // still there, untouched
}

// How the bus changes around an upgrade, and where the image must land.
struct BusCase {
  const char* id;
  const char* what;
  // Before "Upgrade" the other boot loader is plugged; the loop lists it,
  // unless its opens fail.
  bool stale_opens_fail;
  // What happens as the receiver takes the command and leaves the bus; gets the
  // receiver's own boot loader and the other one.
  void (*on_boot)(std::shared_ptr<BootLoaderDevice> own, std::shared_ptr<BootLoaderDevice> stale);
  enum class OwnPath { Fresh, Receivers, Stales } own_path;
  bool own_gets_image;
  bool stale_opened_again;  // the other loader is opened (again) after the command
};

void PrintTo(const BusCase& c, std::ostream* os) { *os << c.what; }

const BusCase kBusCases[] = {
    {"OwnLoaderUnderReceiversFreedPath", "own loader under the receiver's freed path, no pass between", false,
     [](auto own, auto) { hid_emu::plug(own); }, BusCase::OwnPath::Receivers, true, false},
    {"EmptyEnumerationThenStaleReopened",
     "one enumeration finds nothing, the other loader is opened again, the own one comes later", false,
     [](auto own, auto) {
       hid_emu::fail_enumerations(1);
       hid_emu::plug_after_enumerations(own, 4);
     },
     BusCase::OwnPath::Fresh, true, true},
    {"StaleOpensFailUntilTheSearch", "the other loader's opens fail until the search runs, the own one comes later",
     true,
     [](auto own, auto stale) {
       stale->set_fail_open(false);
       hid_emu::plug_after_enumerations(own, 4);
     },
     BusCase::OwnPath::Fresh, true, true},
    {"StaleOpensFailUntilTheSearchOwnNeverComes",
     "the other loader's opens fail until the search runs, the own one never comes", true,
     [](auto, auto stale) { stale->set_fail_open(false); }, BusCase::OwnPath::Fresh, false, true},
    {"OwnLoaderTakesStalesPath",
     "the own loader takes the other one's path after it left: the two cannot be told apart", false,
     [](auto own, auto stale) {
       hid_emu::on_enumerate([own, stale, n = std::make_shared<std::atomic<int>>(0)] {
         const int pass = ++*n;
         if (pass == 3) hid_emu::unplug(stale->path());
         if (pass == 4) hid_emu::plug(own);
       });
     },
     BusCase::OwnPath::Stales, false, false},
};

class BusAroundTheCommand : public ChosenDevice, public testing::WithParamInterface<BusCase> {};

TEST_P(BusAroundTheCommand, ImageOnlyReachesABootLoaderThatCameUpAfterTheCommand) {
  const BusCase& c = GetParam();
  const std::string own_path = c.own_path == BusCase::OwnPath::Receivers ? receiver_path
                               : c.own_path == BusCase::OwnPath::Stales  ? stale->path()
                                                                         : receiver_boot_path;
  auto own = std::make_shared<BootLoaderDevice>(own_path);
  BootFamilyDevice::Options options;
  options.on_boot = [own, other = stale, f = c.on_boot](std::shared_ptr<BootLoaderDevice>) { f(own, other); };
  auto rx = plug_receiver(options);
  if (c.stale_opens_fail) {
    stale->set_fail_open(true);
    hid_emu::plug(stale);
    ASSERT_TRUE(eventually([this] { return stale->open_attempts() >= 2; }));
    EXPECT_EQ(store_test::listed_paths(), std::vector<std::string>{receiver_path});
  } else {
    plug_stale();
  }
  const int stale_opens = stale->opens();

  click_upgrade();

  EXPECT_EQ(rx->enter_boot_frames(), 1);
  EXPECT_EQ(stale->sent_reports().size(), 0u);
  if (c.stale_opened_again) {
    EXPECT_GT(stale->opens(), stale_opens);
  }
  if (c.own_gets_image) {
    EXPECT_EQ(world.load_texts(), std::vector<QString>{});
    EXPECT_TRUE(own->image() == builtin_image_part());
    EXPECT_TRUE(own->end_ok());
    EXPECT_EQ(own->errors(), std::vector<std::string>{});
  } else {
    EXPECT_EQ(world.load_texts(), std::vector<QString>{kEnterBootFailed});
    EXPECT_EQ(own->sent_reports().size(), 0u);
  }
  // The receiver's normal interface left the bus: no handle of it stays open.
  EXPECT_TRUE(eventually([&] { return rx->open_handles() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Cases, BusAroundTheCommand, testing::ValuesIn(kBusCases),
                         [](const auto& info) { return std::string(info.param.id); });

// Outside an upgrade: another interface takes over a listed path between two
// passes. The old entry goes (its handle closed), the new interface is opened
// and listed, and the device list shows it.
TEST_F(ChosenDevice, PathTakenOverByAnotherInterfaceIsListedAndShown) {
  auto rx = plug_receiver(BootFamilyDevice::Options{});
  EXPECT_TRUE(eventually([&] { return rx->open_handles() == 1; }));
  runtime::block_on(usb_detect::detection_pass(world.weak()));
  test_support::drain_ui_jobs();
  ASSERT_EQ(world.device().device_list().size(), 1);
  EXPECT_EQ(world.device().device_list()[0].pid, QStringLiteral("4026"));

  auto taker = std::make_shared<BootLoaderDevice>(receiver_path);
  hid_emu::plug(taker);  // replaces the receiver on the bus at once
  ASSERT_TRUE(eventually([&] { return taker->opens() == 1 && rx->open_handles() == 0; }));
  EXPECT_EQ(store_test::listed_paths(), std::vector<std::string>{receiver_path});
  runtime::block_on(usb_detect::detection_pass(world.weak()));
  test_support::drain_ui_jobs();
  const auto rows = world.device().device_list();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].path.toStdString(), receiver_path);
  EXPECT_EQ(rows[0].vid, QStringLiteral("3151"));
  EXPECT_EQ(rows[0].pid, QStringLiteral("4025"));
  EXPECT_EQ(rows[0].kind, ui_shell::UiDKind::Boot);
}

// A boot loader that, once it has answered an accepted end frame, leaves the
// bus and lets its device come back in its normal firmware.
class ReturningBootLoader : public BootLoaderDevice {
 public:
  ReturningBootLoader(std::string path, std::weak_ptr<hid_emu::VirtualDevice> device)
      : BootLoaderDevice(std::move(path)), device_(std::move(device)) {}

  int on_get_feature(std::span<std::uint8_t> buf) override {
    const int result = BootLoaderDevice::on_get_feature(buf);
    if (end_ok() && !returned_.exchange(true)) {
      hid_emu::unplug(path());
      if (auto device = device_.lock()) hid_emu::plug(device);
    }
    return result;
  }

 private:
  std::weak_ptr<hid_emu::VirtualDevice> device_;
  std::atomic<bool> returned_{false};
};

// The boot loaders of the cycles, each new one at the same path.
struct Cycles {
  std::mutex mutex;
  std::weak_ptr<BootFamilyDevice> device;
  std::vector<std::shared_ptr<ReturningBootLoader>> loaders;

  std::vector<std::shared_ptr<ReturningBootLoader>> all() {
    std::lock_guard lock(mutex);
    return loaders;
  }
};

TEST_F(ChosenDevice, EndlessUpgradeFindsEachCyclesBootLoaderAtTheSamePath) {
  auto cycles = std::make_shared<Cycles>();
  BootFamilyDevice::Options options;
  options.on_boot = [cycles, path = receiver_boot_path](std::shared_ptr<BootLoaderDevice>) {
    auto loader = std::make_shared<ReturningBootLoader>(path, cycles->device);
    {
      std::lock_guard lock(cycles->mutex);
      cycles->loaders.push_back(loader);
    }
    hid_emu::plug_after_enumerations(loader, 1);
  };
  auto rx = plug_receiver(options);
  cycles->device = rx;
  plug_stale();

  hid_emu::Bytes file(kImageOffset + 300);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 13 + 5);
  ui_shell::UiDUpgrade request;
  request.path = QString::fromStdString(store_test::write_file("safety_endless.bin", file));
  request.method = "KPX";
  request.delay = 5;
  request.endless = true;

  store_test::StdoutCapture capture;
  world.device().on_loop_upgrade(receiver_row(), request);
  ASSERT_TRUE(world.wait_until(
      [&] {
        const auto loaders = cycles->all();
        return std::count_if(loaders.begin(), loaders.end(), [](const auto& l) { return l->end_ok(); }) >= 2;
      },
      kUpgradeLimit));
  world.device().on_stop_loop_upgrade();
  ASSERT_TRUE(world.wait_until([this] { return !world.gate().busy(); }, kUpgradeLimit));
  test_support::drain_ui_jobs();
  (void)capture.take();

  // Every cycle (the one running at the stop included) found its own boot
  // loader at the path of the one before and wrote the image into it.
  const hid_emu::Bytes image(file.begin() + kImageOffset, file.end());
  const auto loaders = cycles->all();
  ASSERT_GE(loaders.size(), 2u);
  for (const auto& loader : loaders) {
    EXPECT_TRUE(loader->image() == image);
    EXPECT_TRUE(loader->end_ok());
    EXPECT_EQ(loader->errors(), std::vector<std::string>{});
  }
  EXPECT_EQ(rx->enter_boot_frames(), static_cast<int>(loaders.size()));
  EXPECT_EQ(world.device().upgrade_count().success, static_cast<int>(loaders.size()));
  EXPECT_EQ(world.device().upgrade_count().failed, 0);
  EXPECT_EQ(stale->sent_reports().size(), 0u);
}

}  // namespace
