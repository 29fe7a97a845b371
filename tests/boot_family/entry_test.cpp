// boot_device_entry with each member's options: the boot-mode shortcut, the
// lines each option prints, the search and the handshake.
#include "fixture.h"
#include "hid_emu/models/boot_family.h"

#include "upgrade/method/bk100.h"
#include "upgrade/method/boot_entry.h"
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

#include <array>

namespace {

using namespace hid_emu::models::boot_family;
using runtime::Wait;
using runtime::WaitKind;
using upgrade::method::BootEntryOptions;

// The first line every entry prints when it sends the enter-boot command; head_lines and the
// family test build their expected output from it.
constexpr const char* kEntryLine = "发进入boot命令 0x7f , 0x55 , 0xaa , 0x55 , 0xaa, 0x00, 0x00, 0x82\n";

struct Member {
  const char* name;
  BootEntryOptions options;
};

// Option combinations under test; wait lines, attempt lines and the handshake are switched
// independently.
const Member kMembers[] = {
    {"wait and attempt lines", BootEntryOptions{.wait_lines = true, .attempt_lines = true}},
    {"lines and handshake", BootEntryOptions{.wait_lines = true, .attempt_lines = true, .ba_ff_probe = true}},
    {"no lines, no handshake", BootEntryOptions{}},
    {"attempt lines only", BootEntryOptions{.attempt_lines = true}},
};

class BootEntry : public testing::TestWithParam<Member> {
 protected:
  void SetUp() override { boot_test::reset_world(); }
  // Wait recording is switched off after each test so it does not carry over into the next one.
  void TearDown() override { runtime::set_wait_recording(false); }

  // The device is plugged but not listed; each test opens its entry itself with open_entry in the
  // mode it needs.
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
    // Discards waits recorded earlier, so the outcome holds only the waits made during this entry.
    runtime::take_waits();
    auto r = runtime::block_on(upgrade::method::boot_device_entry(std::move(dev), GetParam().options));
    return Outcome{std::move(r), capture.take(), runtime::take_waits()};
  }
  // The command line, plus the two wait lines when wait_lines is set; the attempt lines depend on
  // each test's search count.
  std::string head_lines() const {
    std::string s = kEntryLine;
    if (GetParam().options.wait_lines) s += "开始等待\n等待结束\n";
    return s;
  }
};

// A device already in boot mode comes back with the same handle, with no output, no waits and no
// reports written.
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
  // One 1000 wait after the command, then one 2000 wait per search, ten in all.
  std::vector<Wait> waits{{WaitKind::Async, 1000}};
  waits.insert(waits.end(), 10, Wait{WaitKind::Async, 2000});
  EXPECT_EQ(o.waits, waits);
  // A single enter-boot frame: the command is not resent between searches.
  EXPECT_EQ(d->enter_boot_frames(), 1);
}

TEST_P(BootEntry, BootDeviceFoundAtTheFirstSearch) {
  BootFamilyDevice::Options at_once;
  // The boot loader is plugged and listed the moment the device takes the command, so the first
  // search finds it.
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
  // The handshake adds one 100 wait when the loader confirms at once.
  if (GetParam().options.ba_ff_probe) waits.push_back({WaitKind::Async, 100});
  EXPECT_EQ(o.waits, waits);
  const auto log = d->boot()->log();
  EXPECT_EQ(log, GetParam().options.ba_ff_probe ? std::vector<std::string>{"handshake"} : std::vector<std::string>{});
}

// Test names keep only letters and digits, since gtest names allow only those and '_': "no lines,
// no handshake" becomes "no_lines__no_handshake".
INSTANTIATE_TEST_SUITE_P(Members, BootEntry, testing::ValuesIn(kMembers), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

// ---- the BA FF handshake ----------------------------------------------------------

// The answers a boot loader can give to BA FF 00 00 00 00 00 46. Only AB FF
// confirms it: AB 00 has the right byte 0, BA FF the right byte 1, so a check
// of either byte alone takes one of them for a confirmation.
struct ProbeAnswer {
  const char* name;
  std::array<std::uint8_t, 2> bytes;
  bool confirms;
};
// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const ProbeAnswer& a, std::ostream* os) { *os << a.name; }
const ProbeAnswer kProbeAnswers[] = {
    {"AB FF", {0xAB, 0xFF}, true},
    {"AB 00", {0xAB, 0x00}, false},
    {"BA FF", {0xBA, 0xFF}, false},
};

// A boot loader that gives `answer` to every handshake (a confirming answer at
// the first try, any other one at every try).
BootLoaderDevice::Faults answering(const ProbeAnswer& answer) {
  BootLoaderDevice::Faults f;
  // 1000 misses is more than the ten queries an entry makes, so a non-confirming answer is given
  // at every try; zero misses lets the first query confirm.
  f.handshake_misses = answer.confirms ? 0 : 1000;
  f.handshake_miss_answer = answer.bytes;
  return f;
}

// The waits of an entry whose boot device is listed at the first search, with
// the handshake's waits for an answer that confirms at once or never does.
std::vector<Wait> entry_waits(bool probe, bool confirms) {
  // Command wait and one search as above; a handshake that confirms adds a single 100 wait, while
  // one that never confirms adds ten rounds of 100 then 200, twenty waits in all.
  std::vector<Wait> waits{{WaitKind::Async, 1000}, {WaitKind::Async, 2000}};
  if (!probe) return waits;
  if (confirms) {
    waits.push_back({WaitKind::Async, 100});
    return waits;
  }
  for (int i = 0; i < 10; ++i) {
    waits.push_back({WaitKind::Async, 100});
    waits.push_back({WaitKind::Async, 200});
  }
  return waits;
}

BootFamilyDevice::Options listed_at_once() {
  BootFamilyDevice::Options o;
  o.on_boot = [](std::shared_ptr<BootLoaderDevice> b) {
    hid_emu::plug(b);
    boot_test::list_device(*b, device_manage::kModeBoot);
  };
  return o;
}

// A device whose boot loader answers the handshake as given and comes up
// (plugged and listed) as the device takes the command; the device's open entry.
struct AnsweringRig {
  std::shared_ptr<BootLoaderDevice> boot;
  std::shared_ptr<BootFamilyDevice> device;
  device_manage::OpenDev entry;
};

// The faults are set before the device is built, so the loader already answers as given when the
// command brings it up; the entry is opened in normal mode.
AnsweringRig answering_rig(const ProbeAnswer& answer) {
  AnsweringRig rig;
  rig.boot = std::make_shared<BootLoaderDevice>(boot_test::fresh_path("boot"));
  rig.boot->set_faults(answering(answer));
  rig.device = std::make_shared<BootFamilyDevice>(
      hid_emu::DeviceInfo{boot_test::fresh_path("dev"), 0x3151, 0x4026, kUsagePage, kUsage, 2, L""}, rig.boot,
      listed_at_once());
  hid_emu::plug(rig.device);
  rig.entry = boot_test::open_entry(*rig.device, device_manage::kModeNormal);
  return rig;
}

class Handshake : public testing::TestWithParam<ProbeAnswer> {
 protected:
  void SetUp() override { boot_test::reset_world(); }
  void TearDown() override { runtime::set_wait_recording(false); }
};

TEST_P(Handshake, OnlyAbFfConfirmsTheBootDevice) {
  const ProbeAnswer& answer = GetParam();
  AnsweringRig rig = answering_rig(answer);
  const auto& boot = rig.boot;
  runtime::take_waits();
  const BootEntryOptions probe{.wait_lines = false, .attempt_lines = false, .ba_ff_probe = true};
  const auto r = runtime::block_on(upgrade::method::boot_device_entry(std::move(rig.entry), probe));
  // Only the AB FF answer yields an entry, and it must be the boot loader's; the others end with
  // nothing after ten queries.
  EXPECT_EQ(r.has_value(), answer.confirms);
  if (r) {
    EXPECT_EQ(r->dev.path, boot->path());
  }
  EXPECT_EQ(runtime::take_waits(), entry_waits(true, answer.confirms));
  // One query for a confirming answer, ten for one that never confirms.
  EXPECT_EQ(boot->log(), std::vector<std::string>(answer.confirms ? 1 : 10, "handshake"));
  EXPECT_EQ(boot->errors(), std::vector<std::string>{});  // each query was BA FF 00 00 00 00 00 46
}

INSTANTIATE_TEST_SUITE_P(Answers, Handshake, testing::ValuesIn(kProbeAnswers), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

// ---- every member's enter_boot ------------------------------------------------------

// Each family's own enter_boot, with the lines and the handshake that family has.
using EnterBoot = runtime::Task<std::optional<device_manage::OpenDev>> (*)(device_manage::OpenDev);
// Which lines and whether a handshake each family's enter_boot has, checked against what it
// actually prints and waits.
struct Family {
  const char* name;
  EnterBoot enter_boot;
  bool wait_lines;
  bool attempt_lines;
  bool probe;
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }
// Only mouse and pan101 run the handshake; nordic_dangle prints attempt lines without wait lines.
const Family kFamilies[] = {
    {"kpx", upgrade::method::kpx::enter_boot, true, true, false},
    {"mouse", upgrade::method::mouse::enter_boot, true, true, true},
    {"mouse8k", upgrade::method::mouse8k::enter_boot, false, false, false},
    {"pan101", upgrade::method::pan101::enter_boot, true, true, true},
    {"yc3123", upgrade::method::yc3123::enter_boot, true, true, false},
    {"yc3016a", upgrade::method::yc3016a::enter_boot, true, true, false},
    {"dangle4k", upgrade::method::dangle4k::enter_boot, false, false, false},
    {"keyboard8k", upgrade::method::keyboard8k::enter_boot, false, false, false},
    {"nordic_dangle", upgrade::method::nordic_dangle::enter_boot, false, true, false},
    {"bk100", upgrade::method::bk100::enter_boot, true, true, false},
    {"kpx24", upgrade::method::kpx24::enter_boot, true, true, false},
};

class FamilyEntry : public testing::TestWithParam<Family> {
 protected:
  void SetUp() override { boot_test::reset_world(); }
  void TearDown() override { runtime::set_wait_recording(false); }
};

TEST_P(FamilyEntry, LinesWaitsAndHandshakeOfTheFamily) {
  const Family& family = GetParam();
  for (const ProbeAnswer& answer : kProbeAnswers) {
    SCOPED_TRACE(answer.name);
    // Each answer starts from a fresh world with its own rig.
    boot_test::reset_world();
    AnsweringRig rig = answering_rig(answer);
    const auto& boot = rig.boot;
    boot_test::StdoutCapture capture;
    runtime::take_waits();
    const auto r = runtime::block_on(family.enter_boot(std::move(rig.entry)));
    const std::string out = capture.take();
    // Without a handshake the boot device is taken as soon as it is listed, so any answer finds
    // it.
    const bool found = !family.probe || answer.confirms;
    EXPECT_EQ(r.has_value(), found);
    if (r) {
      EXPECT_EQ(r->dev.path, boot->path());
    }
    std::string lines = kEntryLine;
    if (family.wait_lines) lines += "开始等待\n等待结束\n";
    // Only attempt 0 appears, because the rig lists the boot loader at the first search.
    if (family.attempt_lines) lines += "!!!!!!!!!!!! 0\n";
    EXPECT_EQ(out, lines);
    EXPECT_EQ(runtime::take_waits(), entry_waits(family.probe, answer.confirms));
    EXPECT_EQ(rig.device->enter_boot_frames(), 1);
    // No queries without a handshake; otherwise 1 for a confirming answer and 10 for one that
    // never confirms.
    const std::size_t queries = !family.probe ? 0 : answer.confirms ? 1 : 10;
    EXPECT_EQ(boot->log(), std::vector<std::string>(queries, "handshake"));
  }
}

// The boot-mode shortcut of the BootEntry suite, checked through each family's own enter_boot.
TEST_P(FamilyEntry, DeviceInBootModeIsReturnedAsItIs) {
  auto boot = std::make_shared<BootLoaderDevice>(boot_test::fresh_path("boot"));
  hid_emu::plug(boot);
  auto entry = boot_test::open_entry(*boot, device_manage::kModeBoot);
  const auto handle = entry.handle;
  boot_test::StdoutCapture capture;
  runtime::take_waits();
  const auto r = runtime::block_on(GetParam().enter_boot(std::move(entry)));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->handle, handle);
  EXPECT_EQ(capture.take(), "");
  EXPECT_EQ(runtime::take_waits(), std::vector<Wait>{});
  EXPECT_TRUE(boot->sent_reports().empty());  // no command, no handshake
}

// Family names are already valid test names, so they are used unchanged.
INSTANTIATE_TEST_SUITE_P(Families, FamilyEntry, testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
