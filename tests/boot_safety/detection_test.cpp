// Upgrades from the store callbacks with the real detection loop, which opens
// every interface as it does in the program. A receiver (3151:4026, method KPX)
// is listed first; below it another device left in its boot loader
// (3151:4025). All boot loaders share that vid/pid, so nothing but the order
// of opening tells the receiver's boot loader from the other one: the image
// goes only to a boot loader that the loop opened after the enter-boot
// command. Time runs 100 times faster than real time.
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

TEST_F(ChosenDevice, OwnBootLoaderAtThePathTheOtherOneFreed) {
  // After the command the other boot loader stays for three more passes (its
  // entry, opened before the command, is there for the first searches), then
  // leaves; one pass later the receiver's boot loader takes its path, as a
  // freed hidraw node is given to the next device on Linux.
  auto own = std::make_shared<BootLoaderDevice>(stale->path());
  auto enumerations = std::make_shared<std::atomic<int>>(0);
  BootFamilyDevice::Options options;
  options.on_boot = [own, old = stale, enumerations](std::shared_ptr<BootLoaderDevice>) {
    hid_emu::on_enumerate([own, old, enumerations] {
      const int n = ++*enumerations;
      if (n == 3) hid_emu::unplug(old->path());
      if (n == 4) hid_emu::plug(own);
    });
  };
  auto rx = plug_receiver(options);
  plug_stale();
  click_upgrade();

  EXPECT_EQ(world.load_texts(), std::vector<QString>{});
  EXPECT_GE(enumerations->load(), 4);
  EXPECT_TRUE(own->image() == builtin_image_part());
  EXPECT_TRUE(own->end_ok());
  EXPECT_EQ(stale->sent_reports().size(), 0u);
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
