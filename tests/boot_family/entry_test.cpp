// boot_device_entry with each member's options: the boot-mode shortcut, the
// lines each option prints, the search and the handshake.
#include "fixture.h"
#include "hid_emu/models/boot_family.h"

#include "upgrade/method/boot_entry.h"
#include "upgrade/method/kpx.h"
#include "upgrade/method/mouse.h"

#include <gtest/gtest.h>

namespace {

using namespace hid_emu::models::boot_family;
using runtime::Wait;
using runtime::WaitKind;
using upgrade::method::BootEntryOptions;

constexpr const char* kEntryLine = "发进入boot命令 0x7f , 0x55 , 0xaa , 0x55 , 0xaa, 0x00, 0x00, 0x82\n";

struct Member {
  const char* name;
  BootEntryOptions options;
};

const Member kMembers[] = {
    {"kpx", upgrade::method::kpx::kEntryOptions},
    {"mouse", upgrade::method::mouse::kEntryOptions},
    {"no lines, no handshake", BootEntryOptions{}},
    {"attempt lines only", BootEntryOptions{.attempt_lines = true}},
};

class BootEntry : public testing::TestWithParam<Member> {
 protected:
  void SetUp() override { boot_test::reset_world(); }
  void TearDown() override { runtime::set_wait_recording(false); }

  std::shared_ptr<BootFamilyDevice> device(BootFamilyDevice::Options options) {
    auto boot = std::make_shared<BootLoaderDevice>(boot_test::fresh_path("boot"));
    auto d = std::make_shared<BootFamilyDevice>(
        hid_emu::DeviceInfo{boot_test::fresh_path("dev"), 0x3151, 0x4026, kUsagePage, kUsage, 2, L""}, boot,
        std::move(options));
    hid_emu::plug(d);
    return d;
  }

  struct Outcome {
    std::optional<device_manage::OpenDev> result;
    std::string out;
    std::vector<Wait> waits;
  };
  Outcome enter(device_manage::OpenDev dev) {
    boot_test::StdoutCapture capture;
    runtime::take_waits();
    auto r = runtime::block_on(upgrade::method::boot_device_entry(std::move(dev), GetParam().options));
    return Outcome{std::move(r), capture.take(), runtime::take_waits()};
  }
  std::string head_lines() const {
    std::string s = kEntryLine;
    if (GetParam().options.wait_lines) s += "开始等待\n等待结束\n";
    return s;
  }
};

TEST_P(BootEntry, DeviceInBootModeIsReturnedAsItIs) {
  auto boot = std::make_shared<BootLoaderDevice>(boot_test::fresh_path("boot"));
  hid_emu::plug(boot);
  auto entry = boot_test::open_entry(*boot, device_manage::kModeBoot);
  const auto handle = entry.handle;
  Outcome o = enter(std::move(entry));
  ASSERT_TRUE(o.result.has_value());
  EXPECT_EQ(o.result->handle, handle);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.waits, std::vector<Wait>{});
  EXPECT_EQ(boot->sent_reports().size(), 0u);  // no command, no handshake
}

TEST_P(BootEntry, BootDeviceThatNeverShows) {
  BootFamilyDevice::Options never;
  never.boot_after_enumerations = std::nullopt;
  auto d = device(never);
  Outcome o = enter(boot_test::open_entry(*d, device_manage::kModeNormal));
  EXPECT_FALSE(o.result.has_value());
  std::string lines = head_lines();
  if (GetParam().options.attempt_lines)
    for (int i = 0; i < 10; ++i) lines += "!!!!!!!!!!!! " + std::to_string(i) + "\n";
  EXPECT_EQ(o.out, lines);
  std::vector<Wait> waits{{WaitKind::Async, 1000}};
  waits.insert(waits.end(), 10, Wait{WaitKind::Async, 2000});
  EXPECT_EQ(o.waits, waits);
  EXPECT_EQ(d->enter_boot_frames(), 1);
}

TEST_P(BootEntry, BootDeviceFoundAtTheFirstSearch) {
  BootFamilyDevice::Options at_once;
  at_once.on_boot = [](std::shared_ptr<BootLoaderDevice> b) {
    hid_emu::plug(b);
    boot_test::list_device(*b, device_manage::kModeBoot);
  };
  auto d = device(at_once);
  Outcome o = enter(boot_test::open_entry(*d, device_manage::kModeNormal));
  ASSERT_TRUE(o.result.has_value());
  EXPECT_EQ(o.result->dev.path, d->boot()->path());
  EXPECT_EQ(o.out, head_lines() + (GetParam().options.attempt_lines ? "!!!!!!!!!!!! 0\n" : ""));
  std::vector<Wait> waits{{WaitKind::Async, 1000}, {WaitKind::Async, 2000}};
  if (GetParam().options.ba_ff_probe) waits.push_back({WaitKind::Async, 100});
  EXPECT_EQ(o.waits, waits);
  const auto log = d->boot()->log();
  EXPECT_EQ(log, GetParam().options.ba_ff_probe ? std::vector<std::string>{"handshake"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Members, BootEntry, testing::ValuesIn(kMembers), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

}  // namespace
