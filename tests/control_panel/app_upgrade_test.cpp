// The program's window end to end: start-up wiring, the real detection loop and
// the store callbacks against virtual devices. A receiver of the boot-device
// family shows as a block; "Upgrade" on it streams the built-in image (the
// synthetic test image) through its boot device, the block shows its progress
// row while that runs and its buttons again once the device is back.
// Time runs 100 times faster than real time.
#include "firmware/builtin_image.h"
#include "hid_emu/models/boot_family.h"
#include "runtime/runtime.h"
#include "store/app_main.h"
#include "support/quick_test.h"
#include "support/test_support.h"
#include "ui_shell/control_format.h"
#include "ui_shell/main_window.h"
#include "ui_shell/ui_records.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace hid_emu::models::boot_family;

constexpr double kTimeFactor = 0.01;
// The receiver as the support list beside this program names it.
constexpr std::uint16_t kReceiverVid = 0x3151;
constexpr std::uint16_t kReceiverPid = 0x4026;
constexpr int kReceiverInterface = 2;
constexpr std::uint32_t kReceiverId = 0x00C0FFEE;
// The boot device takes the image from this offset of the file on.
constexpr std::size_t kImageOffset = 0x10000;
// The data packet at which the boot device holds the transfer for a look at the window.
constexpr std::uint32_t kHoldAtPacket = 1000;

const std::string kReceiverPath = "app-e2e-receiver";
const std::string kBootPath = "app-e2e-boot";

// A boot device that stops in the middle of the transfer until released.
class HeldBootLoader : public BootLoaderDevice {
 public:
  HeldBootLoader(std::string path, std::uint32_t hold_at) : BootLoaderDevice(std::move(path)), hold_at_(hold_at) {}

  int on_send_feature(std::span<const std::uint8_t> report) override {
    const int result = BootLoaderDevice::on_send_feature(report);
    if (packets() == hold_at_) {
      std::unique_lock lock(hold_mutex_);
      if (!held_) {
        held_ = true;
        hold_cv_.wait(lock, [this] { return released_; });
      }
    }
    return result;
  }

  bool held() const {
    std::lock_guard lock(hold_mutex_);
    return held_;
  }
  void release() {
    std::lock_guard lock(hold_mutex_);
    released_ = true;
    hold_cv_.notify_all();
  }

 private:
  const std::uint32_t hold_at_;
  mutable std::mutex hold_mutex_;
  std::condition_variable hold_cv_;
  bool held_ = false;
  bool released_ = false;
};

std::shared_ptr<BootFamilyDevice> receiver(std::shared_ptr<BootLoaderDevice> boot) {
  auto d = std::make_shared<BootFamilyDevice>(
      hid_emu::DeviceInfo{kReceiverPath, kReceiverVid, kReceiverPid, kUsagePage, kUsage, kReceiverInterface,
                          L"receiver"},
      std::move(boot));
  d->set_device_id(kReceiverId);
  return d;
}

std::vector<QQuickItem*> items(QQuickItem* from, const QString& name) { return quick_test::find_items(from, name); }

ui_shell::UiDDev row_of(const QQuickItem* block) { return block->property("device").value<ui_shell::UiDDev>(); }

class AppUpgrade : public testing::Test {
 protected:
  void SetUp() override {
    hid_emu::reset();
    runtime::set_time_factor(kTimeFactor);
    QString error;
    main_ = ui_shell::MainWindow::create(&error);
    ASSERT_TRUE(main_) << error.toStdString();
    main_->set_tab_mode(false);
    store::start_window_tasks(*main_);
    main_->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_->window()));
  }

  void TearDown() override {
    if (boot_) boot_->release();
    // The detection loop outlives the window: its posts to a closed window do nothing.
    main_.reset();
    hid_emu::reset();
  }

  // Runs the UI thread (posted jobs, bindings, input) until the condition holds
  // or 60 s have passed (a transfer of thousands of paced packets on a busy machine).
  bool pump_until(const std::function<bool()>& cond) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      test_support::drain_ui_jobs();
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    test_support::drain_ui_jobs();
    return cond();
  }

  // The block showing the device at the path, or null.
  QQuickItem* block_of(const std::string& path) const {
    for (QQuickItem* b : items(main_->window()->contentItem(), QStringLiteral("ControlDeviceRow")))
      if (row_of(b).path.toStdString() == path) return b;
    return nullptr;
  }

  static QQuickItem* button(QQuickItem* block, const QString& text) {
    for (QQuickItem* b : items(block, QStringLiteral("ControlUpgradeButton")))
      if (b->property("text").toString() == text) return b;
    return nullptr;
  }

  std::unique_ptr<ui_shell::MainWindow> main_;
  std::shared_ptr<HeldBootLoader> boot_;
};

TEST_F(AppUpgrade, UpgradeButtonStreamsTheBuiltInImage) {
  const std::vector<std::uint8_t> image(firmware::builtin_image_data(),
                                        firmware::builtin_image_data() + firmware::builtin_image_size());
  ASSERT_GT(image.size(), kImageOffset);
  const std::size_t packet_count = (image.size() - kImageOffset + kPacketSize - 1) / kPacketSize;
  ASSERT_LT(kHoldAtPacket, packet_count);

  boot_ = std::make_shared<HeldBootLoader>(kBootPath, kHoldAtPacket);
  auto device = receiver(boot_);
  hid_emu::plug(device);

  // Detection opens the receiver and the panel shows its block with the buttons.
  ASSERT_TRUE(pump_until([&] { return block_of(kReceiverPath) && button(block_of(kReceiverPath), "Upgrade"); }));
  QQuickItem* block = block_of(kReceiverPath);
  EXPECT_EQ(row_of(block).dev_id, static_cast<qint32>(kReceiverId));
  // The row the block hands to the callbacks still carries the interface it
  // stands for, though QML shows none of it.
  EXPECT_EQ(row_of(block).interface_number, kReceiverInterface);
  EXPECT_EQ(row_of(block).usage_page, kUsagePage);
  EXPECT_EQ(row_of(block).usage, kUsage);
  EXPECT_TRUE(items(block, QStringLiteral("ControlProgressRow")).empty());

  quick_test::click(main_->window(), button(block, "Upgrade"));

  // Held in the middle of the transfer: the block shows its progress row in
  // place of the buttons. Packet i (from 0) reports i / count once it is sent,
  // so while packet kHoldAtPacket - 1 is being taken the last report is that
  // of packet kHoldAtPacket - 2.
  ASSERT_TRUE(pump_until([&] { return boot_->held(); }));
  const float fraction = static_cast<float>(kHoldAtPacket - 2) / static_cast<float>(packet_count);
  ASSERT_TRUE(pump_until([&] {
    const auto progress = main_->device_store().progress();
    return progress.key.toStdString() == kReceiverPath && progress.value == fraction;
  })) << main_->device_store().progress().value << " instead of " << fraction;
  ASSERT_TRUE(pump_until([&] {
    QQuickItem* b = block_of(kReceiverPath);
    return b && !items(b, QStringLiteral("ControlProgressRow")).empty();
  }));
  block = block_of(kReceiverPath);
  EXPECT_TRUE(items(block, QStringLiteral("ControlUpgradeButton")).empty());
  const auto texts = items(block, QStringLiteral("progress_text"));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts.front()->property("text").toString(), ui_shell::control_format::percent_text(fraction));
  EXPECT_EQ(texts.front()->property("text").toString(), QStringLiteral("%1%").arg(std::lround(fraction * 100)));

  boot_->release();

  // The run ends: the progress key is cleared, no failure text shows, and the
  // boot device holds the image byte for byte.
  ASSERT_TRUE(pump_until([&] { return boot_->end_ok() && main_->device_store().progress().key.isEmpty(); }));
  EXPECT_TRUE(boot_->image() == std::vector<std::uint8_t>(image.begin() + kImageOffset, image.end()));
  EXPECT_EQ(boot_->errors(), std::vector<std::string>{});
  EXPECT_EQ(boot_->frames_after_failure(), 0);
  EXPECT_EQ(device->errors(), std::vector<std::string>{});
  EXPECT_EQ(device->enter_boot_frames(), 1);
  EXPECT_TRUE(main_->load_store().load_text().isEmpty()) << main_->load_store().load_text().toStdString();

  // The device restarts in its new firmware at its old place: its block is back with its buttons.
  hid_emu::unplug(kBootPath);
  hid_emu::unplug(kReceiverPath);
  hid_emu::plug(receiver(std::make_shared<BootLoaderDevice>(kBootPath)));
  ASSERT_TRUE(pump_until([&] {
    QQuickItem* b = block_of(kReceiverPath);
    return b && button(b, "Upgrade") && items(b, QStringLiteral("ControlProgressRow")).empty();
  }));
}

}  // namespace
