// Opening command interfaces: the id probe with its retries, the boot mode of
// an all-ones id, the first version query and its conditions, and the append.

#include "access_fixture.h"
#include "device_manage/open_dev.h"
#include "device_manage/state.h"
#include "hid_emu/models/access_models.h"
#include "runtime/runtime.h"
#include "usb_detect/detection.h"

#include <gtest/gtest.h>

namespace {

using device_manage::UsbDev;
using hid_emu::Bytes;
using hid_emu::models::CommandDevice;
using runtime::Wait;
using runtime::WaitKind;

// The record a detection pass builds for the interface.
UsbDev record_for(const hid_emu::DeviceInfo& in) {
  // Zero-initialised so every field not set below (serial, strings, release and the rest) reaches
  // match_normal as null or zero.
  hid_device_info info{};
  // info.path is a non-const char*, so the path is copied into a local whose buffer stays alive
  // for the match_normal call below.
  std::string path = in.path;
  info.path = path.data();
  info.vendor_id = in.vid;
  info.product_id = in.pid;
  info.usage = in.usage;
  info.usage_page = in.usage_page;
  info.interface_number = in.interface_number;
  // An empty optional means the interface is not taken as a normal one; the expectation names the
  // path in that case.
  auto record = usb_detect::match_normal(info);
  EXPECT_TRUE(record.has_value()) << in.path;
  // On no match an empty UsbDev is returned after the failed expectation, so the test goes on and
  // fails on its own checks.
  return record.value_or(UsbDev{});
}

// Builds the waits a test expects: each number becomes one Async wait of that many ms, e.g. {10,
// 10} gives two Async waits of 10 ms.
std::vector<Wait> async_waits(std::vector<std::uint64_t> ms) {
  std::vector<Wait> out;
  for (auto m : ms) out.push_back({WaitKind::Async, m});
  return out;
}

class Opening : public testing::Test {
 protected:
  // The tests still see each wait with its requested ms at factor 0, as the expectations of 10
  // show.
  void SetUp() override { runtime::set_time_factor(0); }
  // Recording is switched off first, then detection is turned back on because one test turns it
  // off, then the shared lists are cleared for the next test.
  void TearDown() override {
    runtime::set_wait_recording(false);
    runtime::block_on(device_manage::set_detect_enabled(true));
    access_test::reset_state();
  }

  // Plugs the device, runs its opener to the end and returns the waits it asked for.
  std::vector<Wait> open(const std::shared_ptr<CommandDevice>& device) {
    hid_emu::plug(device);
    const UsbDev record = record_for(device->info());
    // Recording covers only the opener, so plugging and building the record add no waits;
    // take_waits then returns what the opener asked for.
    runtime::set_wait_recording(true);
    runtime::block_on(device_manage::open_normal_interface(record));
    auto waits = runtime::take_waits();
    runtime::set_wait_recording(false);
    return waits;
  }

  // Expects exactly one entry; on an empty list a default OpenDev is returned so the field checks
  // fail instead of reading past the end.
  device_manage::OpenDev only_entry() {
    const auto list = access_test::normal_devs();
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? device_manage::OpenDev{} : list.front();
  }
};

// The version reply {0xAD, 0x05, 0x01} becomes 0x0105, byte 1 high and byte 2 low; the id probe is
// a 66-byte frame with 0x8F at byte 0 and 0x70 at byte 7.
TEST_F(Opening, ProbedIdThenVersionQueryThenAppend) {
  auto device = std::make_shared<CommandDevice>(hid_emu::models::shown_device("/emu/open/a"));
  device->set_device_id(0x12345678);
  device->answer(0xAD, {0xAD, 0x05, 0x01});  // MOUSE8K's version command
  const auto waits = open(device);

  const auto entry = only_entry();
  EXPECT_EQ(entry.dev.dev_id, 0x12345678u);
  EXPECT_EQ(entry.dev.mode, device_manage::kModeNormal);
  EXPECT_EQ(entry.dev.versions[device_manage::kVersionUsb], std::optional<std::uint16_t>(0x0105));
  EXPECT_EQ(device->commands(), (std::vector<std::uint8_t>{0x8F, 0xAD}));
  Bytes id_frame(66, 0);
  id_frame[0] = 0x8F;
  id_frame[7] = 0x70;
  EXPECT_EQ(device->frames().front(), id_frame);
  // Each command sent costs two 10 ms waits: two commands here give four, four commands in the
  // next two tests give eight, one in boot mode gives two.
  EXPECT_EQ(waits, async_waits({10, 10, 10, 10}));
  EXPECT_EQ(device->open_handles(), 1);
}

TEST_F(Opening, IdOnTheThirdTry) {
  auto device = std::make_shared<CommandDevice>(hid_emu::models::shown_device("/emu/open/b"));
  // Each answer_once leaves one probe unanswered, so the third 0x8F is the first to return the id.
  device->answer_once(0x8F, std::nullopt);
  device->answer_once(0x8F, std::nullopt);
  device->set_device_id(0x00000042);
  std::vector<Wait> waits;
  access_test::capture_stdout([&] { waits = open(device); });
  EXPECT_EQ(only_entry().dev.dev_id, 0x42u);
  EXPECT_EQ(device->count(0x8F), 3);
  EXPECT_EQ(device->count(0xAD), 1);  // the query follows
  EXPECT_EQ(waits, async_waits({10, 10, 10, 10, 10, 10, 10, 10}));
}

TEST_F(Opening, FourZeroIdsGiveUp) {
  auto device = std::make_shared<CommandDevice>(hid_emu::models::shown_device("/emu/open/c"));
  // A zero id counts as no answer: four probes, then the entry is still appended with id 0, normal
  // mode and no version query.
  device->set_device_id(0);
  const auto waits = open(device);
  const auto entry = only_entry();
  EXPECT_EQ(entry.dev.dev_id, 0u);
  EXPECT_EQ(entry.dev.mode, device_manage::kModeNormal);
  EXPECT_EQ(device->commands(), (std::vector<std::uint8_t>{0x8F, 0x8F, 0x8F, 0x8F}));  // no query
  EXPECT_EQ(waits, async_waits({10, 10, 10, 10, 10, 10, 10, 10}));
  EXPECT_FALSE(entry.dev.versions[device_manage::kVersionUsb].has_value());
}

TEST_F(Opening, AllOnesIdMeansBootMode) {
  auto device = std::make_shared<CommandDevice>(hid_emu::models::shown_device("/emu/open/d"));
  // An all-ones id stops after one probe, sets boot mode and skips the version query.
  device->set_device_id(0xFFFFFFFF);
  const auto waits = open(device);
  const auto entry = only_entry();
  EXPECT_EQ(entry.dev.dev_id, 0xFFFFFFFFu);
  EXPECT_EQ(entry.dev.mode, device_manage::kModeBoot);
  EXPECT_EQ(device->commands(), std::vector<std::uint8_t>{0x8F});
  EXPECT_EQ(waits, async_waits({10, 10}));
}

TEST_F(Opening, NoProbeForReceiversAndBootDevices) {
  struct Case {
    const char* name;
    hid_emu::DeviceInfo info;
    std::uint8_t mode;
    std::uint8_t dongle_common;
  };
  // A receiver is known by dongle_common being given at all, false as well as true.
  const Case cases[] = {
      {"receiver (dongle_common true)", hid_emu::models::receiver_device("/emu/open/e"), device_manage::kModeNormal,
       device_manage::kDongleTrue},
      {"receiver (dongle_common false)", hid_emu::models::receiver_false_device("/emu/open/e2"),
       device_manage::kModeNormal, device_manage::kDongleFalse},
      {"boot-list device", hid_emu::models::boot_device("/emu/open/f"), device_manage::kModeBoot,
       device_manage::kDongleNotGiven},
  };
  // reset_state at the end of each case keeps only_entry seeing just that case's entry.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto device = std::make_shared<CommandDevice>(c.info);
    device->set_device_id(0x1234);
    const auto waits = open(device);
    const auto record = only_entry().dev;
    EXPECT_EQ(record.dongle_common, c.dongle_common);
    EXPECT_EQ(record.dev_id, 0u);
    EXPECT_EQ(record.mode, c.mode);
    EXPECT_TRUE(device->commands().empty());
    EXPECT_TRUE(waits.empty());
    EXPECT_FALSE(record.versions[device_manage::kVersionUsb].has_value());
    access_test::reset_state();
  }
}

// Only the shown product gets the 0xAD query; a hidden product or a shown one with detection off
// is probed once with 0x8F and appended.
TEST_F(Opening, VersionQueryOnlyForTheShownProductWhileDetectionIsOn) {
  // Another product of the same maker: probed, not queried.
  auto other = std::make_shared<CommandDevice>(hid_emu::models::hidden_device("/emu/open/g"));
  other->set_device_id(0x77);
  open(other);
  EXPECT_EQ(only_entry().dev.dev_id, 0x77u);
  EXPECT_EQ(other->commands(), std::vector<std::uint8_t>{0x8F});
  access_test::reset_state();

  // Detection off: probed, not queried, appended all the same.
  access_test::capture_stdout([] { runtime::block_on(device_manage::set_detect_enabled(false)); });
  auto shown = std::make_shared<CommandDevice>(hid_emu::models::shown_device("/emu/open/h"));
  shown->set_device_id(0x88);
  open(shown);
  EXPECT_EQ(only_entry().dev.dev_id, 0x88u);
  EXPECT_EQ(shown->commands(), std::vector<std::uint8_t>{0x8F});
}

TEST_F(Opening, FailedOpenAppendsNothingAndPrintsNothing) {
  auto device = std::make_shared<CommandDevice>(hid_emu::models::shown_device("/emu/open/i"));
  // A failed open appends nothing, prints nothing and counts no open.
  device->set_fail_open(true);
  const std::string out = access_test::capture_stdout([&] { open(device); });
  EXPECT_TRUE(access_test::normal_devs().empty());
  EXPECT_EQ(out, "");
  EXPECT_EQ(device->opens(), 0);
}

TEST_F(Opening, LastCopyOfTheHandleClosesTheInterface) {
  auto device = std::make_shared<CommandDevice>(hid_emu::models::receiver_device("/emu/open/j"));
  open(device);
  {
    // The copy holds the handle, so clearing the shared list does not close the interface; the
    // close comes when the copy leaves the scope.
    auto copy = only_entry();  // a holder, as a task would be
    // The list is locked with co_await inside a Task that block_on runs to the end.
    runtime::block_on([]() -> runtime::Task<void> {
      auto list = co_await device_manage::device_manage().normal_devs.lock();
      list->clear();
    }());
    EXPECT_EQ(device->closes(), 0);
  }
  EXPECT_EQ(device->closes(), 1);
}

// set_detect_enabled prints its line on every call, even when the state is already the one asked
// for.
TEST(DetectSwitch, PrintsItsLineEveryTime) {
  const std::string out = access_test::capture_stdout([] {
    runtime::block_on(device_manage::set_detect_enabled(false));
    runtime::block_on(device_manage::set_detect_enabled(false));
  });
  EXPECT_EQ(out, "停止设备识别\n停止设备识别\n");
  auto detect_on = [] {
    return runtime::block_on([]() -> runtime::Task<bool> {
      auto on = co_await device_manage::device_manage().detect_on.lock();
      co_return *on;
    }());
  };
  EXPECT_FALSE(detect_on());
  EXPECT_EQ(access_test::capture_stdout([] { runtime::block_on(device_manage::set_detect_enabled(true)); }),
            "开启设备识别\n");
  EXPECT_TRUE(detect_on());
}

}  // namespace
