// The way into the boot loader of every routine that sends its device there
// and then looks for the boot device. All boot loaders share one vid/pid, so a
// boot loader that was on the bus before the enter-boot command (another device
// left in its boot loader) looks like the device's own: it is never taken,
// whether it was listed then or not, and however often its entry is dropped and
// opened again. The device's own boot loader is taken at a new path and at the
// path the device itself freed; at the very path of the stale one it cannot be
// told apart from it, so neither is taken.
#include "device_manage/state.h"
#include "fixture.h"
#include "hid_emu/models/boot_family.h"

#include "upgrade/method/bk100.h"
#include "upgrade/method/dangle4k.h"
#include "upgrade/method/keyboard8k.h"
#include "upgrade/method/kpx.h"
#include "upgrade/method/kpx24.h"
#include "upgrade/method/mouse.h"
#include "upgrade/method/mouse8k.h"
#include "upgrade/method/nordic_dangle.h"
#include "upgrade/method/pan101.h"
#include "upgrade/method/yc3016a.h"
#include "upgrade/method/yc3123.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>

namespace {

using device_manage::OpenDev;
using hid_emu::models::boot_family::BootFamilyDevice;
using hid_emu::models::boot_family::BootLoaderDevice;
using runtime::Wait;
using runtime::WaitKind;

using EnterBoot = runtime::Task<std::optional<OpenDev>> (*)(OpenDev);

struct Member {
  const char* name;
  EnterBoot enter_boot;
  bool handshake;  // the member asks the boot loader BA FF before taking it
};

void PrintTo(const Member& m, std::ostream* os) { *os << m.name; }

const Member kMembers[] = {
    {"KPX", upgrade::method::kpx::enter_boot, false},
    {"MOUSE_DANGLE1K_PAN108", upgrade::method::mouse::enter_boot, true},
    {"MOUSE8K", upgrade::method::mouse8k::enter_boot, false},
    {"DANGLE4K", upgrade::method::dangle4k::enter_boot, false},
    {"KEYBOARD8K", upgrade::method::keyboard8k::enter_boot, false},
    {"PAN101", upgrade::method::pan101::enter_boot, true},
    {"YC3123", upgrade::method::yc3123::enter_boot, false},
    {"YC3016A", upgrade::method::yc3016a::enter_boot, false},
    {"BK100", upgrade::method::bk100::enter_boot, false},
    {"KPX24", upgrade::method::kpx24::enter_boot, false},
    {"NORDICDANGLE", upgrade::method::nordic_dangle::enter_boot, false},
};

// Where the device's own boot loader comes up after the command.
enum class OwnBoot {
  NewPath,     // at a path of its own
  DeviceNode,  // at the path the device just freed
  StaleNode,   // at the path of the stale boot loader, which it replaces on the bus
  NeverShows   // not at all
};

// The stale boot loader before the command, and what becomes of its entry once
// the device has taken the command (before its own boot loader is listed).
enum class Stale {
  Listed,    // opened and listed; its entry stays
  Unlisted,  // on the bus but not opened yet (its opens failed so far); opened now
  Reopened,  // opened and listed; its entry is dropped and opened again
};

const char* name_of(OwnBoot o) {
  switch (o) {
    case OwnBoot::NewPath: return "own loader at a new path";
    case OwnBoot::DeviceNode: return "own loader at the device's path";
    case OwnBoot::StaleNode: return "own loader at the stale loader's path";
    case OwnBoot::NeverShows: return "own loader never shows";
  }
  return "";
}

const char* name_of(Stale s) {
  switch (s) {
    case Stale::Listed: return "stale listed";
    case Stale::Unlisted: return "stale unlisted";
    case Stale::Reopened: return "stale reopened";
  }
  return "";
}

hid_emu::DeviceInfo normal_info() {
  return hid_emu::DeviceInfo{boot_test::fresh_path("dev"), 0x3151, 0x4026, 0xFF00, 1, 2, L"device"};
}

std::size_t searches(const std::vector<Wait>& waits) {
  return static_cast<std::size_t>(std::count(waits.begin(), waits.end(), Wait{WaitKind::Async, 2000}));
}

class MemberEntry : public testing::TestWithParam<Member> {
 protected:
  void SetUp() override { boot_test::reset_world(); }
  void TearDown() override {
    runtime::set_wait_recording(false);
    boot_test::clear_listed();
  }

  struct Outcome {
    std::optional<OpenDev> result;
    std::vector<Wait> waits;
  };
  Outcome enter(OpenDev dev) {
    boot_test::StdoutCapture capture;
    (void)runtime::take_waits();
    auto r = runtime::block_on(GetParam().enter_boot(std::move(dev)));
    (void)capture.take();
    return Outcome{std::move(r), runtime::take_waits()};
  }
};

TEST_P(MemberEntry, BootLoaderOnTheBusBeforeTheCommandIsNeverTaken) {
  for (Stale stale_kind : {Stale::Listed, Stale::Unlisted, Stale::Reopened})
    for (OwnBoot own : {OwnBoot::NewPath, OwnBoot::DeviceNode, OwnBoot::StaleNode, OwnBoot::NeverShows}) {
      SCOPED_TRACE(std::string(name_of(stale_kind)) + ", " + name_of(own));
      boot_test::reset_world();
      // Another device left in its boot loader, on the bus before the command.
      auto stale = std::make_shared<BootLoaderDevice>(boot_test::fresh_path("stale-boot"));
      hid_emu::plug(stale);
      if (stale_kind != Stale::Unlisted) boot_test::list_device(*stale, device_manage::kModeBoot);

      const hid_emu::DeviceInfo info = normal_info();
      const std::string own_path = own == OwnBoot::DeviceNode  ? info.path
                                   : own == OwnBoot::StaleNode ? stale->path()
                                                               : boot_test::fresh_path("boot");
      auto own_loader = std::make_shared<BootLoaderDevice>(own_path);
      BootFamilyDevice::Options options;
      // As the device leaves the bus (it has unplugged itself), the stale
      // loader's entry changes, then the device's boot loader comes up and is
      // opened and listed.
      options.on_boot = [stale, stale_kind, own](std::shared_ptr<BootLoaderDevice> b) {
        if (stale_kind == Stale::Reopened) boot_test::clear_listed();
        if (stale_kind != Stale::Listed) boot_test::list_device(*stale, device_manage::kModeBoot);
        if (own == OwnBoot::NeverShows) return;
        hid_emu::plug(b);
        boot_test::list_device(*b, device_manage::kModeBoot);
      };
      auto device = std::make_shared<BootFamilyDevice>(info, own_loader, options);
      hid_emu::plug(device);

      Outcome o = enter(boot_test::open_entry(*device, device_manage::kModeNormal));
      EXPECT_EQ(device->enter_boot_frames(), 1);
      EXPECT_TRUE(stale->sent_reports().empty()) << stale->sent_reports().size() << " frames reached the stale one";
      if (own == OwnBoot::NeverShows || own == OwnBoot::StaleNode) {
        EXPECT_FALSE(o.result.has_value());
        EXPECT_EQ(searches(o.waits), 10u);
        EXPECT_TRUE(own_loader->sent_reports().empty());
        continue;
      }
      const auto listed = boot_test::listed();
      ASSERT_EQ(listed.size(), 2u);
      ASSERT_TRUE(o.result.has_value());
      EXPECT_EQ(o.result->handle, listed[1].handle);  // the own loader's entry, listed after the stale one
      EXPECT_EQ(o.result->dev.path, own_path);
      EXPECT_EQ(searches(o.waits), 1u);
      EXPECT_EQ(own_loader->log(),
                GetParam().handshake ? std::vector<std::string>{"handshake"} : std::vector<std::string>{});
    }
}

// The enumeration of one detection pass; whether it found anything.
bool pass_enumeration_finds_anything() {
  bool found = false;
  std::thread([&found] {
    found = runtime::block_on([]() -> runtime::Task<bool> {
      auto api = co_await device_manage::hid_api().lock();
      EXPECT_TRUE(api->refresh());
      co_return !api->devices.empty();
    }());
  }).join();
  return found;
}

// A pass whose enumeration found what is on the bus.
void full_pass() { EXPECT_TRUE(pass_enumeration_finds_anything()); }

// A pass whose enumeration found nothing: hidapi answers a failed enumeration
// like an empty bus, so the pass drops every listed entry.
void empty_pass() {
  EXPECT_FALSE(pass_enumeration_finds_anything());
  boot_test::clear_listed();
}

// A stale boot loader listed and seen by a pass, then `empty` enumerations in
// a row that find nothing, the last of them the one taken just before the
// command; the passes among them drop every listed entry. During the search
// the stale loader is listed again, then the device's own loader comes up.
struct EmptyEnumerations {
  std::shared_ptr<BootLoaderDevice> stale;
  std::shared_ptr<BootLoaderDevice> own;
  std::shared_ptr<BootFamilyDevice> device;
  OpenDev entry;
};

EmptyEnumerations empty_enumerations_before_the_command(int empty) {
  boot_test::reset_world();
  EmptyEnumerations w;
  w.stale = std::make_shared<BootLoaderDevice>(boot_test::fresh_path("stale-boot"));
  hid_emu::plug(w.stale);
  w.own = std::make_shared<BootLoaderDevice>(boot_test::fresh_path("boot"));
  BootFamilyDevice::Options options;
  options.on_boot = [stale = w.stale](std::shared_ptr<BootLoaderDevice> own) {
    boot_test::list_device(*stale, device_manage::kModeBoot);
    hid_emu::plug(own);
    boot_test::list_device(*own, device_manage::kModeBoot);
  };
  w.device = std::make_shared<BootFamilyDevice>(normal_info(), w.own, options);
  hid_emu::plug(w.device);
  boot_test::list_device(*w.stale, device_manage::kModeBoot);
  full_pass();
  w.entry = boot_test::open_entry(*w.device, device_manage::kModeNormal);
  hid_emu::fail_enumerations(empty);
  for (int i = 1; i < empty; ++i) empty_pass();
  return w;
}

TEST_P(MemberEntry, EmptyEnumerationsBeforeTheCommandHideNoBootLoader) {
  for (int empty : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(empty) + " empty enumerations");
    EmptyEnumerations w = empty_enumerations_before_the_command(empty);
    Outcome o = enter(std::move(w.entry));
    EXPECT_EQ(w.device->enter_boot_frames(), 1);
    EXPECT_TRUE(w.stale->sent_reports().empty()) << w.stale->sent_reports().size() << " frames reached the stale one";
    ASSERT_TRUE(o.result.has_value());
    EXPECT_EQ(o.result->dev.path, w.own->path());
    EXPECT_EQ(w.own->log(),
              GetParam().handshake ? std::vector<std::string>{"handshake"} : std::vector<std::string>{});
  }
}

// The whole routine of the boot-device family: the image reaches the own loader.
TEST(EmptyEnumerationsBeforeTheCommand, OwnBootLoaderGetsTheImage) {
  using Routine = runtime::Task<upgrade::UpgradeResult> (*)(OpenDev, upgrade::FirmwareBytes, std::uint64_t,
                                                            upgrade::Progress);
  const std::pair<const char*, Routine> routines[] = {{"KPX", upgrade::method::kpx::upgrade_device},
                                                      {"MOUSE", upgrade::method::mouse::upgrade_device}};
  constexpr std::size_t kImageOffset = 0x10000;  // both take the file from here on
  for (const auto& [name, routine] : routines)
    for (int empty : {1, 2, 3}) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(empty) + " empty enumerations");
      EmptyEnumerations w = empty_enumerations_before_the_command(empty);
      boot_test::ProgressWindow window;
      const upgrade::FirmwareBytes fw = boot_test::firmware_of(kImageOffset + 300);
      boot_test::StdoutCapture capture;
      const upgrade::UpgradeResult r =
          runtime::block_on(routine(std::move(w.entry), fw, 0, upgrade::Progress(window.target())));
      (void)capture.take();
      EXPECT_TRUE(w.stale->sent_reports().empty());
      ASSERT_TRUE(r.ok()) << r.error().text();
      EXPECT_TRUE(w.own->image() == upgrade::FirmwareBytes(fw.begin() + kImageOffset, fw.end()));
      EXPECT_TRUE(w.own->end_ok());
    }
  runtime::set_wait_recording(false);
  boot_test::clear_listed();
}

TEST_P(MemberEntry, DeviceInBootModeIsTakenAsItIs) {
  // A boot device the user picked in its own block: no command, no search,
  // although it was open long before.
  auto picked = std::make_shared<BootLoaderDevice>(boot_test::fresh_path("picked-boot"));
  hid_emu::plug(picked);
  boot_test::list_device(*picked, device_manage::kModeBoot);
  const OpenDev entry = boot_test::listed().front();
  Outcome o = enter(entry);
  ASSERT_TRUE(o.result.has_value());
  EXPECT_EQ(o.result->handle, entry.handle);
  EXPECT_TRUE(o.waits.empty());
  EXPECT_TRUE(picked->sent_reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Members, MemberEntry, testing::ValuesIn(kMembers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
