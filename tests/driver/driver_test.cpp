// The upgrade driver: every method value reaches its routine, 0.0 is reported
// first, and the routine's result comes back unchanged.

#include "harness.h"

#include "device_manage/records.h"
#include "hid_emu/models/mouse8k.h"
#include "hid_emu/models/pan101.h"
#include "hid_emu/models/yc3016a.h"
#include "hid_emu/models/yc3123.h"
#include "upgrade/driver.h"
#include "upgrade/method/bk100.h"
#include "upgrade/method/dangle4k.h"
#include "upgrade/method/flash.h"
#include "upgrade/method/keyboard8k.h"
#include "upgrade/method/kpx.h"
#include "upgrade/method/kpx24.h"
#include "upgrade/method/mled.h"
#include "upgrade/method/mouse.h"
#include "upgrade/method/mouse8k.h"
#include "upgrade/method/nordic_dangle.h"
#include "upgrade/method/nordic_keyboard.h"
#include "upgrade/method/oled.h"
#include "upgrade/method/pan101.h"
#include "upgrade/method/touch_screen.h"
#include "upgrade/method/yc3016a.h"
#include "upgrade/method/yc3123.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace proto_test;
using upgrade::Routine;
using upgrade::method::UpgradeMethod;
namespace m = upgrade::method;

// Pairs a method value with the routine the driver should dispatch to. Each entry's position in
// the table must equal the method's numeric value, and the first test checks this.
struct Entry {
  UpgradeMethod method;
  Routine routine;  // null: no routine serves the method
};

// Builds the table once, as a function-local static, so every test reads the same entries in
// enumeration order, from KPX to Unknow.
const std::vector<Entry>& table() {
  static const std::vector<Entry> t = {
      {UpgradeMethod::KPX, m::kpx::upgrade_device},
      {UpgradeMethod::KPX24, m::kpx24::upgrade_device},
      {UpgradeMethod::YC3016A, m::yc3016a::upgrade_device},
      {UpgradeMethod::OLED, m::oled::upgrade_device},
      {UpgradeMethod::MLED, m::mled::upgrade_device},
      {UpgradeMethod::MOUSE, m::mouse::upgrade_device},
      {UpgradeMethod::DANGLE1K, m::mouse::upgrade_device},
      {UpgradeMethod::MOUSE8K, m::mouse8k::upgrade_device},
      {UpgradeMethod::MOUSE8KRF, m::mouse8k::upgrade_device_rf},
      {UpgradeMethod::DANGLE4K, m::dangle4k::upgrade_device},
      {UpgradeMethod::DANGLE4KRF, m::dangle4k::upgrade_device_rf},
      {UpgradeMethod::KEYBOARD8K, m::keyboard8k::upgrade_device},
      {UpgradeMethod::KEYBOARD8KRF, m::keyboard8k::upgrade_device_rf},
      {UpgradeMethod::NORDICDANGLE, m::nordic_dangle::upgrade_device},
      {UpgradeMethod::NORDICKEYBOARD, m::nordic_keyboard::upgrade_device},
      {UpgradeMethod::FLASH, m::flash::upgrade_device},
      {UpgradeMethod::YC3123, m::yc3123::upgrade_device},
      {UpgradeMethod::BK100, m::bk100::upgrade_device},
      {UpgradeMethod::TOUCHSCREEN, m::touch_screen::upgrade_device},
      {UpgradeMethod::YC3123DANGLE, nullptr},
      {UpgradeMethod::PAN101, m::pan101::upgrade_device},
      {UpgradeMethod::PAN108, m::mouse::upgrade_device},
      {UpgradeMethod::Unknow, nullptr},
  };
  return t;
}

// The exact error text the driver returns for a method with no routine. Tests compare it whole and
// also pin its length in bytes.
const char* const kUnknown = "当前升级为Unknow, 无法升级!!!";

TEST(DriverTable, EveryMethodHasItsRoutine) {
  // One entry per method, so a method added to the enumeration without a table row fails here
  // first.
  ASSERT_EQ(table().size(), static_cast<std::size_t>(upgrade::method::kMethodCount));
  for (std::size_t i = 0; i < table().size(); ++i) {
    const auto& e = table()[i];
    SCOPED_TRACE(upgrade::method::method_name(e.method));
    // Position i must hold method value i, so walking the table in order is the same as walking
    // the enumeration.
    EXPECT_EQ(static_cast<std::size_t>(e.method), i);
    // Compares function pointers, so a method sent to a different routine with the same signature
    // is caught even if that routine would behave alike.
    EXPECT_EQ(upgrade::routine_for(e.method), e.routine);
  }
  // MOUSE, DANGLE1K and PAN108 share one routine; no other two methods do.
  for (const auto& a : table())
    for (const auto& b : table())
      if (a.method != b.method && a.routine && a.routine == b.routine) {
        // Every ordered pair is visited, so each sharing pair is checked twice; three sharers give
        // six passing checks.
        const auto shared = std::set{UpgradeMethod::MOUSE, UpgradeMethod::DANGLE1K, UpgradeMethod::PAN108};
        EXPECT_TRUE(shared.count(a.method) && shared.count(b.method)) << upgrade::method::method_name(a.method);
      }
}

// What one run leaves behind: result, lines, waits, frames on the wire, progress.
struct Trace {
  Outcome outcome;
  std::vector<std::vector<std::uint8_t>> frames;
};

// A device that answers every read with the same 64 bytes: AB FF (a boot
// loader's handshake), 55 at byte 4 (an accepted end) and 1 1 at bytes 7 and 8
// (a receiver whose 2.4 GHz side runs its boot loader). Every routine gets far
// with it and each leaves its own trace of frames, lines and waits.
std::shared_ptr<hid_emu::VirtualDevice> scripted_device(const std::string& path) {
  // Vendor 0x3151, product 0x4025, usage page 0xFF00 and interface 1 are fixed and the reply never
  // changes, so only the routine shapes the trace.
  auto dev = std::make_shared<hid_emu::VirtualDevice>(
      hid_emu::DeviceInfo{path, 0x3151, 0x4025, 0xFF00, 0x01, 1, L"scripted"});
  dev->set_reply(answer({0xAB, 0xFF, 0x01, 0x00, 0x55, 0x00, 0x00, 0x01, 0x01}));
  return dev;
}

// Runs one upgrade from a fresh start: boot_test::reset_world(), a newly plugged scripted device
// and an entry opened in boot mode. Because every call starts the same way, a driven run and a
// direct run of one routine should leave identical traces.
Trace trace_of(boot_test::ProgressWindow& window, const std::string& path,
               const std::function<runtime::Task<upgrade::UpgradeResult>(device_manage::OpenDev)>& start) {
  boot_test::reset_world();
  auto dev = scripted_device(path);
  hid_emu::plug(dev);
  auto entry = boot_test::open_entry(*dev, device_manage::kModeBoot);
  // run() collects result, output, waits and progress; the frames are read off the device only
  // after the run ends.
  Trace t{run(window, [&]() { return start(entry); }), {}};
  t.frames = frames_of(*dev);
  return t;
}

TEST(Driver, EveryMethodValueRunsItsRoutineAndReturnsItsResult) {
  boot_test::ProgressWindow window;
  const std::string path = boot_test::fresh_path("scripted");
  // Two image sizes, so that the USB paths (at most 0x25800 bytes) and the
  // receiver paths (at least 0x25800 bytes) both run.
  for (const std::size_t length : {std::size_t{0x20000}, std::size_t{0x30000}}) {
    // The same seed for both runs of an entry gives them the same bytes, so differing frames could
    // only come from the dispatch.
    const auto fw = boot_test::firmware_of(length, 77);
    for (const auto& e : table()) {
      SCOPED_TRACE(upgrade::method::method_name(e.method) + " with " + std::to_string(length) + " bytes");
      // Goes through the driver with a target spanning the whole bar and the same third argument,
      // 3, as the direct call below.
      const Trace driven = trace_of(window, path, [&](device_manage::OpenDev dev) {
        return upgrade::upgrade_driver(std::move(dev), window.target(), 3, fw, e.method);
      });
      // Only YC3123DANGLE and Unknow have a null routine. For them the driver must fail without
      // sending a frame, after reporting its opening 0.0.
      if (!e.routine) {
        EXPECT_EQ(driven.outcome.error(), kUnknown);
        EXPECT_TRUE(driven.frames.empty());
        EXPECT_EQ(driven.outcome.progress, std::vector<float>{0.0f});
        EXPECT_TRUE(driven.outcome.waits.empty());
        EXPECT_EQ(driven.outcome.out, "");
        continue;
      }
      // Calls the routine itself with the same path, image and number; the routine takes the
      // firmware before the number, the reverse of the driver's order.
      const Trace direct = trace_of(window, path, [&](device_manage::OpenDev dev) {
        return e.routine(std::move(dev), fw, 3, window.target());
      });
      EXPECT_EQ(driven.outcome.error(), direct.outcome.error());
      EXPECT_EQ(driven.outcome.out, direct.outcome.out);
      EXPECT_EQ(driven.outcome.waits, direct.outcome.waits);
      EXPECT_EQ(driven.frames, direct.frames);
      ASSERT_FALSE(driven.outcome.progress.empty());
      EXPECT_EQ(driven.outcome.progress.front(), 0.0f);
      // Drops the driver's leading 0.0 and requires the rest to equal the routine's own reports,
      // so with a plain target the driver adds or alters nothing after its opening value.
      EXPECT_EQ(std::vector<float>(driven.outcome.progress.begin() + 1, driven.outcome.progress.end()),
                direct.outcome.progress);
    }
  }
}

TEST(Driver, RoutinesLeaveDifferentTraces) {
  // The comparison above proves dispatch only if distinct routines can be told
  // apart on the scripted device: check that no two of them leave the same trace.
  // The one exception is by design: the USB paths of DANGLE4K and KEYBOARD8K are
  // the same protocol (their routines are told apart by the table test).
  boot_test::ProgressWindow window;
  const std::string path = boot_test::fresh_path("scripted");
  const auto fw = boot_test::firmware_of(0x20000, 78);
  // fw at 0x20000 bytes feeds the USB paths and rf at 0x30000 the receiver paths, per the size
  // bound above; the distinct seeds give distinct bytes.
  const auto rf = boot_test::firmware_of(0x30000, 79);
  std::vector<std::pair<Routine, Trace>> seen;
  for (const auto& e : table()) {
    if (!e.routine) continue;
    // A routine shared by several methods, the mouse routine, is traced once, under the first
    // method in the table that uses it.
    if (std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return s.first == e.routine; })) continue;
    // The three RF methods get the larger image, which meets the receiver paths' size bound.
    const bool receiver_path = e.method == UpgradeMethod::MOUSE8KRF || e.method == UpgradeMethod::DANGLE4KRF ||
                               e.method == UpgradeMethod::KEYBOARD8KRF;
    Trace t = trace_of(window, path, [&](device_manage::OpenDev dev) {
      return e.routine(std::move(dev), receiver_path ? rf : fw, 3, window.target());
    });
    for (const auto& [routine, other] : seen) {
      SCOPED_TRACE(upgrade::method::method_name(e.method));
      // Skips only the KEYBOARD8K-against-DANGLE4K pair. The order holds because DANGLE4K comes
      // earlier in the table, so it is already in seen when KEYBOARD8K is traced.
      if (e.routine == upgrade::routine_for(UpgradeMethod::KEYBOARD8K) &&
          routine == upgrade::routine_for(UpgradeMethod::DANGLE4K))
        continue;
      // Two traces count as the same only when frames, waits, output and error text all match; a
      // difference in any one of them is enough.
      const bool same = t.frames == other.frames && t.outcome.waits == other.outcome.waits &&
                        t.outcome.out == other.outcome.out && t.outcome.error() == other.outcome.error();
      EXPECT_FALSE(same);
    }
    // Stored after the comparison, so a routine is never compared with itself.
    seen.emplace_back(e.routine, std::move(t));
  }
}

TEST(Driver, UnknownMethodsTouchNothing) {
  boot_test::ProgressWindow window;
  // YC3123DANGLE is in the enumeration but has no routine, so it must fail exactly as Unknow does.
  for (const UpgradeMethod method : {UpgradeMethod::Unknow, UpgradeMethod::YC3123DANGLE}) {
    SCOPED_TRACE(upgrade::method::method_name(method));
    boot_test::reset_world();
    auto dev = scripted_device(boot_test::fresh_path("scripted"));
    hid_emu::plug(dev);
    // Opened in normal mode, unlike trace_of, and given a 0x30000 image, so the check holds
    // whatever the mode and size.
    auto entry = boot_test::open_entry(*dev, device_manage::kModeNormal);
    Outcome r = run(window, [&]() {
      // With ranged(0.5f, 0.25f) the driver's opening 0.0 shows up as the range's base, 0.5.
      return upgrade::upgrade_driver(entry, window.ranged(0.5f, 0.25f), 5, boot_test::firmware_of(0x30000), method);
    });
    EXPECT_EQ(r.error(), kUnknown);
    EXPECT_EQ(r.error().size(), 38u);
    EXPECT_EQ(r.progress, std::vector<float>{0.5f});  // the base of the range
    EXPECT_TRUE(dev->sent_reports().empty());
    // Any event other than Open, such as a send or a read, would mean the driver touched the
    // device.
    for (const auto& ev : dev->events()) EXPECT_EQ(ev.kind, hid_emu::EventKind::Open);
    r = run(window, [&]() {
      // The same error comes back for an empty image, so the image is not examined before the
      // routine lookup; the plain target shows the opening 0.0 unscaled.
      return upgrade::upgrade_driver(entry, window.target(), 5, upgrade::FirmwareBytes{}, method);
    });
    EXPECT_EQ(r.error(), kUnknown);
    EXPECT_EQ(r.progress, std::vector<float>{0.0f});
  }
}

TEST(Driver, ProgressExamples) {
  boot_test::ProgressWindow window;
  // The second method of three: base 1/3, span 1/3.
  const auto second = upgrade::RangedProgress::for_method(window.weak(), "row", 1, 3);
  const auto third = upgrade::RangedProgress::for_method(window.weak(), "row", 2, 3);
  EXPECT_EQ(second.base, 1.0f / 3.0f);
  EXPECT_EQ(second.span, 1.0f / 3.0f);
  // Reports base + 0.5 * span = 1/3 + 1/6 = 0.5, the first value expected below.
  second.report(0.5f);
  // finish() reports base + span, here 2/3, not 1.0.
  second.finish();
  // A 0.0 from the third method shows as its base, 2/3, the same point the second method finished
  // at.
  third.report(0.0f);
  upgrade::ProgressTarget plain{window.weak(), "row"};
  // A plain ProgressTarget passes 0.25 through unchanged and finishes at 1.0.
  plain.report(0.25f);
  plain.finish();
  const float half = 1.0f / 3.0f + 0.5f * (1.0f / 3.0f);
  // take_values() returns all five reports in order, since all three targets write to the same
  // window and row.
  EXPECT_EQ(window.take_values(), (std::vector<float>{half, 1.0f / 3.0f + 1.0f / 3.0f, 2.0f / 3.0f, 0.25f, 1.0f}));
  // The test relies on the float sum rounding to exactly 0.5.
  EXPECT_EQ(half, 0.5f);
  EXPECT_EQ(third.base, 1.0f / 3.0f + 1.0f / 3.0f);
}

TEST(Driver, ClosedWindowChangesNothingButTheDisplay) {
  boot_test::reset_world();
  boot_test::ProgressWindow window;
  auto loader = std::make_shared<hid_emu::models::Pan101BootLoader>(boot_test::fresh_path("pan101-boot"));
  hid_emu::plug(loader);
  auto entry = boot_test::open_entry(*loader, device_manage::kModeBoot);
  const auto fw = boot_test::firmware_of(0x8000 + 300);
  // The target is taken while the window is open; after close() its reports reach nothing, as the
  // empty progress below shows, yet the upgrade still runs.
  const auto target = window.target();
  window.close();
  const Outcome r = run(window, [&]() {
    return upgrade::upgrade_driver(entry, target, 0, fw, UpgradeMethod::PAN101);
  });
  EXPECT_TRUE(r.result.ok()) << r.error();
  EXPECT_TRUE(r.progress.empty());
  // The loader's image holds only the 300 bytes past offset 0x8000, run through padded() with a
  // 256-byte block.
  EXPECT_EQ(loader->image(), padded(std::span(fw).subspan(0x8000), 256));
}

// The families of this module end to end through the driver, with a range.
TEST(Driver, SecondHalfFamiliesThroughTheDriver) {
  boot_test::ProgressWindow window;
  struct Case {
    UpgradeMethod method;
    std::size_t length;
  };
  // Each length is the family's skipped prefix plus a short tail; MOUSE8KRF gets exactly 0x25800,
  // the receiver size bound.
  const Case cases[] = {{UpgradeMethod::PAN101, 0x8000 + 1000},
                        {UpgradeMethod::YC3123, 0x10000 + 1000},
                        {UpgradeMethod::YC3016A, 0x7000 + 5000},
                        {UpgradeMethod::MOUSE8K, 0x5000 + 1000},
                        {UpgradeMethod::MOUSE8KRF, 0x25800}};
  for (const auto& c : cases) {
    SCOPED_TRACE(upgrade::method::method_name(c.method));
    boot_test::reset_world();
    // The length doubles as the seed, so each case's image bytes differ.
    const auto fw = boot_test::firmware_of(c.length, static_cast<std::uint32_t>(c.length));
    std::function<std::vector<std::uint8_t>()> image;
    device_manage::OpenDev entry;
    std::vector<std::uint8_t> expected;
    // Builds the emulated loader that fits the method, its entry and the bytes its image should
    // end up as. Each family skips a different prefix and pads to a different block.
    switch (c.method) {
      case UpgradeMethod::PAN101: {
        auto d = std::make_shared<hid_emu::models::Pan101BootLoader>(boot_test::fresh_path("boot"));
        hid_emu::plug(d);
        entry = boot_test::open_entry(*d, device_manage::kModeBoot);
        image = [d] { return d->image(); };
        expected = padded(std::span(fw).subspan(0x8000), 256);
        break;
      }
      case UpgradeMethod::YC3123: {
        auto d = std::make_shared<hid_emu::models::Yc3123BootLoader>(boot_test::fresh_path("boot"));
        hid_emu::plug(d);
        entry = boot_test::open_entry(*d, device_manage::kModeBoot);
        image = [d] { return d->image(); };
        expected = padded(std::span(fw).subspan(0x10000), 64);
        break;
      }
      case UpgradeMethod::YC3016A: {
        auto d = std::make_shared<hid_emu::models::Yc3016aBootLoader>(boot_test::fresh_path("boot"));
        hid_emu::plug(d);
        entry = boot_test::open_entry(*d, device_manage::kModeBoot);
        image = [d] { return d->image(); };
        // YC3016A's expected tail is padded to 4096-byte blocks with 0xFF.
        expected = padded(std::span(fw).subspan(0x7000), 4096, 0xFF);
        break;
      }
      case UpgradeMethod::MOUSE8K: {
        // The USB mouse model comes with a separate loader; only the loader is plugged and opened
        // here.
        auto usb = hid_emu::models::mouse8k::make_usb_mouse(boot_test::fresh_path("m"), boot_test::fresh_path("boot"));
        hid_emu::plug(usb.loader);
        entry = boot_test::open_entry(*usb.loader, device_manage::kModeBoot);
        image = [d = usb.loader] { return d->image(); };
        expected.assign(fw.begin() + 0x5000, fw.end());
        break;
      }
      // Reached only by MOUSE8KRF. The receiver opens in normal mode, and its image holds the
      // bytes from 0x10000 on, unpadded.
      default: {
        auto d = hid_emu::models::mouse8k::make_receiver(boot_test::fresh_path("receiver"));
        hid_emu::plug(d);
        entry = boot_test::open_entry(*d, device_manage::kModeNormal);
        image = [d] { return d->image(); };
        expected.assign(fw.begin() + 0x10000, fw.end());
        break;
      }
    }
    const Outcome r = run(window, [&]() {
      // ranged(0.5f, 0.5f) covers the bar's second half, so progress must open at 0.5 and end at
      // 1.0.
      return upgrade::upgrade_driver(entry, window.ranged(0.5f, 0.5f), 1, fw, c.method);
    });
    ASSERT_TRUE(r.result.ok()) << r.error();
    EXPECT_EQ(image(), expected);
    ASSERT_GE(r.progress.size(), 2u);
    EXPECT_EQ(r.progress.front(), 0.5f);
    EXPECT_EQ(r.progress.back(), 1.0f);
  }
}

TEST(Driver, FailureTextComesBackByteForByte) {
  boot_test::reset_world();
  boot_test::ProgressWindow window;
  auto loader = std::make_shared<hid_emu::models::boot_family::BootLoaderDevice>(boot_test::fresh_path("boot"));
  loader->set_faults({.start_unanswered = std::nullopt});
  hid_emu::plug(loader);
  // One loader and one entry serve all three methods, which share one routine.
  auto entry = boot_test::open_entry(*loader, device_manage::kModeBoot);
  for (const UpgradeMethod method : {UpgradeMethod::MOUSE, UpgradeMethod::DANGLE1K, UpgradeMethod::PAN108}) {
    SCOPED_TRACE(upgrade::method::method_name(method));
    const Outcome r = run(window, [&]() {
      return upgrade::upgrade_driver(entry, window.target(), 0, boot_test::firmware_of(0x10000 + 64), method);
    });
    // The routine's failure text comes back unchanged through the driver for each of the three
    // method values.
    EXPECT_EQ(r.error(), "bac0res failed");
    // The driver's 0.0, the routine's 0.0, nothing after the failure.
    EXPECT_EQ(r.progress, (std::vector<float>{0.0f, 0.0f}));
  }
}

}  // namespace
