// The emulated HID library itself: the hidapi functions over virtual devices.
#include "hid_emu/hid_emu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <set>
#include <thread>

namespace {

using hid_emu::Bytes;
using hid_emu::DeviceInfo;
using hid_emu::EventKind;
using hid_emu::VirtualDevice;

// Fills the fields the enumeration test checks: usage page 0xFF00, usage 2 and interface 1. The
// caller picks the path, vendor and product.
DeviceInfo info_at(const std::string& path, std::uint16_t vid = 0x3151, std::uint16_t pid = 0x4026) {
  DeviceInfo info;
  info.path = path;
  info.vid = vid;
  info.pid = pid;
  info.usage_page = 0xFF00;
  info.usage = 2;
  info.interface_number = 1;
  return info;
}

// Wraps info_at in a shared VirtualDevice, the form that plug() takes and find() returns.
std::shared_ptr<VirtualDevice> make(const std::string& path, std::uint16_t vid = 0x3151, std::uint16_t pid = 0x4026) {
  return std::make_shared<VirtualDevice>(info_at(path, vid, pid));
}

// Each call is one hid_enumerate and counts toward hid_emu::enumerations(). A zero vendor or
// product matches any value, and the list is freed before returning.
std::vector<std::string> enumerated_paths(unsigned short vid = 0, unsigned short pid = 0) {
  std::vector<std::string> out;
  hid_device_info* list = hid_enumerate(vid, pid);
  for (auto* i = list; i; i = i->next) out.emplace_back(i->path);
  hid_free_enumeration(list);
  return out;
}

// Narrows each wide character to char, which is enough for the plain messages compared here; a
// null error gives an empty string.
std::string error_of(hid_device* h) {
  const wchar_t* w = hid_error(h);
  return w ? std::string(w, w + std::wcslen(w)) : std::string();
}

class Emu : public testing::Test {
 protected:
  // Resetting at both ends keeps devices, counters, faults and hooks from carrying into the next
  // test.
  void SetUp() override { hid_emu::reset(); }
  void TearDown() override { hid_emu::reset(); }
};

TEST_F(Emu, EnumerationListsPluggedDevicesWithTheirFields) {
  hid_emu::plug(make("emu/a", 0x3151, 0x4026));
  hid_emu::plug(make("emu/b", 0x1234, 0x0001));
  // Devices are listed in plug order, a before b.
  hid_device_info* list = hid_enumerate(0, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->path, "emu/a");
  EXPECT_EQ(list->vendor_id, 0x3151);
  EXPECT_EQ(list->product_id, 0x4026);
  EXPECT_EQ(list->usage_page, 0xFF00);
  EXPECT_EQ(list->usage, 2);
  EXPECT_EQ(list->interface_number, 1);
  ASSERT_NE(list->next, nullptr);
  EXPECT_STREQ(list->next->path, "emu/b");
  EXPECT_EQ(list->next->next, nullptr);
  hid_free_enumeration(list);

  EXPECT_EQ(enumerated_paths(0x1234, 0), std::vector<std::string>{"emu/b"});
  EXPECT_EQ(enumerated_paths(0x3151, 0x4026), std::vector<std::string>{"emu/a"});
  // Product 0x4025 does not match a's 0x4026, so the list is empty.
  EXPECT_TRUE(enumerated_paths(0x3151, 0x4025).empty());

  hid_emu::unplug("emu/a");
  EXPECT_EQ(enumerated_paths(), std::vector<std::string>{"emu/b"});
  // Five enumerations: the raw hid_enumerate above, three filtered calls and the one after the
  // unplug.
  EXPECT_EQ(hid_emu::enumerations(), 5);
}

TEST_F(Emu, PlugReplacesTheDeviceAtTheSamePath) {
  auto old_dev = make("emu/same");
  auto new_dev = make("emu/same");
  hid_emu::plug(old_dev);
  // Plugging at a taken path unplugs the old device, so the path is listed once.
  hid_emu::plug(new_dev);
  EXPECT_EQ(enumerated_paths(), std::vector<std::string>{"emu/same"});
  EXPECT_EQ(hid_emu::find("emu/same"), new_dev);
  EXPECT_FALSE(old_dev->plugged());
  EXPECT_TRUE(new_dev->plugged());
}

TEST_F(Emu, PlugAfterEnumerations) {
  auto later = make("emu/later");
  // The device joins the bus on the third enumeration, and the first two listings come back empty.
  hid_emu::plug_after_enumerations(later, 2);
  EXPECT_TRUE(enumerated_paths().empty());
  EXPECT_TRUE(enumerated_paths().empty());
  EXPECT_FALSE(later->plugged());
  EXPECT_EQ(enumerated_paths(), std::vector<std::string>{"emu/later"});
  EXPECT_TRUE(later->plugged());

  auto next = make("emu/next");
  // Even with a count of 0 the device stays off the bus until the next enumeration, which then
  // lists it after the earlier device.
  hid_emu::plug_after_enumerations(next, 0);
  EXPECT_EQ(hid_emu::find("emu/next"), nullptr);
  EXPECT_EQ(enumerated_paths(), (std::vector<std::string>{"emu/later", "emu/next"}));
}

TEST_F(Emu, EnumerationHookAndFailures) {
  int calls = 0;
  // The hook runs without the library's locks: it may change the bus.
  hid_emu::on_enumerate([&] {
    // The hook runs before the listing is built: on its second call the unplug already hides the
    // device from that same enumeration.
    if (++calls == 2) hid_emu::unplug("emu/hooked");
  });
  hid_emu::plug(make("emu/hooked"));
  EXPECT_EQ(enumerated_paths().size(), 1u);
  EXPECT_TRUE(enumerated_paths().empty());
  EXPECT_EQ(calls, 2);

  hid_emu::plug(make("emu/x"));
  // The next two hid_enumerate calls return null, yet they still run the hook, bringing calls to 3
  // and 4.
  hid_emu::fail_enumerations(2);
  EXPECT_EQ(hid_enumerate(0, 0), nullptr);
  EXPECT_FALSE(error_of(nullptr).empty());
  EXPECT_EQ(hid_enumerate(0, 0), nullptr);
  // The first enumeration after the failures succeeds, and calls reaches 5.
  EXPECT_EQ(enumerated_paths().size(), 1u);

  hid_emu::set_fail_init(true);
  EXPECT_EQ(hid_init(), -1);
  hid_emu::set_fail_init(false);
  // A failed init does not stick; once the flag is cleared the next call succeeds.
  EXPECT_EQ(hid_init(), 0);

  hid_emu::reset();
  EXPECT_EQ(hid_emu::enumerations(), 0);
  EXPECT_TRUE(enumerated_paths().empty());
  // The hook ran at all five enumerations before the reset, which removed it.
  EXPECT_EQ(calls, 5);
}

TEST_F(Emu, OpenAndCloseAreCounted) {
  auto d = make("emu/open");
  hid_emu::plug(d);
  hid_device* a = hid_open_path("emu/open");
  hid_device* b = hid_open_path("emu/open");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Every successful open counts, even on the same device, and open_handles drops with each close.
  EXPECT_EQ(d->opens(), 2);
  EXPECT_EQ(d->open_handles(), 2);
  hid_close(a);
  EXPECT_EQ(d->closes(), 1);
  hid_close(b);
  EXPECT_EQ(d->open_handles(), 0);
  const auto events = d->events();
  // Two opens then two closes, so the events run Open, Open, Close, Close.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, EventKind::Open);
  EXPECT_EQ(events[3].kind, EventKind::Close);
  // Event times never go backwards.
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1].time, events[i].time);
}

TEST_F(Emu, OpenFailures) {
  // A path that was never plugged fails and sets the error that is read with a null handle.
  EXPECT_EQ(hid_open_path("emu/nothing"), nullptr);
  EXPECT_FALSE(error_of(nullptr).empty());
  auto d = make("emu/refuses");
  hid_emu::plug(d);
  d->set_fail_open(true);
  EXPECT_EQ(hid_open_path("emu/refuses"), nullptr);
  d->set_fail_open(false);
  hid_device* h = hid_open_path("emu/refuses");
  EXPECT_NE(h, nullptr);
  hid_close(h);
  hid_emu::unplug("emu/refuses");
  EXPECT_EQ(hid_open_path("emu/refuses"), nullptr);
  // The counters survive the unplug because the test still holds d.
  EXPECT_EQ(d->opens(), 1);
  EXPECT_EQ(d->open_attempts(), 2);  // the refused one included; once unplugged it is not on the bus
}

TEST_F(Emu, InitFailuresAreCounted) {
  EXPECT_EQ(hid_init(), 0);
  hid_emu::set_fail_init(true);
  EXPECT_EQ(hid_init(), -1);
  EXPECT_EQ(error_of(nullptr), "hid_init failed");
  // Both the successful call and the failed one count.
  EXPECT_EQ(hid_emu::init_calls(), 2);
  hid_emu::reset();
  EXPECT_EQ(hid_emu::init_calls(), 0);
  EXPECT_EQ(hid_init(), 0);
}

// A read on a thread of its own, once that thread is about to call hid_read.
std::future<int> read_started(hid_device* h) {
  // Shared: the reader may still be inside count_down when wait returns here.
  auto started = std::make_shared<std::latch>(1);
  // The latch is counted down just before hid_read, so the caller returns once the read is about
  // to begin, not once it is known to be waiting.
  auto reader = std::async(std::launch::async, [h, started] {
    unsigned char b[8];
    started->count_down();
    return hid_read(h, b, sizeof b);
  });
  started->wait();
  return reader;
}

TEST_F(Emu, FailedReadWhileStillPlugged) {
  auto d = make("emu/readfail");
  hid_emu::plug(d);
  hid_device* h = hid_open_path("emu/readfail");
  auto reader = read_started(h);
  d->fail_reads(1);  // wakes the waiting read
  EXPECT_EQ(reader.get(), -1);
  EXPECT_EQ(error_of(h), "read failed");
  EXPECT_TRUE(d->plugged());
  // Only the one read failed.
  d->push_input({1, 2});
  unsigned char b[8];
  EXPECT_EQ(hid_read(h, b, sizeof b), 2);
  hid_close(h);
}

TEST_F(Emu, FeatureReportsAndScriptedReplies) {
  auto d = make("emu/feature");
  hid_emu::plug(d);
  hid_device* h = hid_open_path("emu/feature");
  const Bytes report = {0, 1, 2, 3};
  // All four bytes, the leading report-id byte included, are counted and recorded as one sent
  // report.
  EXPECT_EQ(hid_send_feature_report(h, report.data(), report.size()), 4);
  EXPECT_EQ(d->sent_reports(), std::vector<Bytes>{report});

  d->set_reply({9, 8, 7});
  EXPECT_EQ(d->reply(), (Bytes{9, 8, 7}));
  unsigned char buf[6] = {0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  // The first byte stays the report id 0, the three reply bytes follow, the rest is zero-filled,
  // and the full buffer length 6 comes back.
  EXPECT_EQ(hid_get_feature_report(h, buf, sizeof buf), 6);
  EXPECT_EQ(Bytes(buf, buf + 6), (Bytes{0, 9, 8, 7, 0, 0}));
  // The held reply stays until the device changes it.
  unsigned char again[4] = {};
  EXPECT_EQ(hid_get_feature_report(h, again, sizeof again), 4);
  EXPECT_EQ(Bytes(again, again + 4), (Bytes{0, 9, 8, 7}));

  d->set_get_count(2);
  // With set_get_count(2) the call reports 2 bytes though the buffer holds 6.
  EXPECT_EQ(hid_get_feature_report(h, buf, sizeof buf), 2);
  EXPECT_EQ(buf[1], 9);
  d->set_get_count(std::nullopt);
  // nullopt restores the default, so the buffer length comes back again.
  EXPECT_EQ(hid_get_feature_report(h, buf, sizeof buf), 6);
  hid_close(h);
}

TEST_F(Emu, InjectedFaults) {
  auto d = make("emu/faults");
  hid_emu::plug(d);
  hid_device* h = hid_open_path("emu/faults");
  const Bytes report(67, 0x11);
  d->fail_sends(2);
  // fail_sends(2) makes the next two sends return -1 and set the handle's error; the third goes
  // through with all 67 bytes.
  EXPECT_EQ(hid_send_feature_report(h, report.data(), report.size()), -1);
  EXPECT_FALSE(error_of(h).empty());
  EXPECT_EQ(hid_send_feature_report(h, report.data(), report.size()), -1);
  EXPECT_EQ(hid_send_feature_report(h, report.data(), report.size()), 67);

  d->short_sends(1);
  // short_sends(1) makes one send report one byte fewer than it was given.
  EXPECT_EQ(hid_send_feature_report(h, report.data(), report.size()), 66);
  EXPECT_EQ(hid_send_feature_report(h, report.data(), report.size()), 67);
  // Only the reports that reached the device are recorded.
  EXPECT_EQ(d->sent_reports().size(), 2u);

  unsigned char buf[65] = {};
  d->fail_gets(1);
  // One failed get, then the next one returns the whole 65-byte buffer.
  EXPECT_EQ(hid_get_feature_report(h, buf, sizeof buf), -1);
  EXPECT_FALSE(error_of(h).empty());
  EXPECT_EQ(hid_get_feature_report(h, buf, sizeof buf), 65);

  hid_emu::unplug("emu/faults");
  // The handle outlives the unplug, but sends and gets on it fail and the error names the
  // disconnection.
  EXPECT_EQ(hid_send_feature_report(h, report.data(), report.size()), -1);
  EXPECT_EQ(hid_get_feature_report(h, buf, sizeof buf), -1);
  EXPECT_EQ(error_of(h), "device disconnected");
  hid_close(h);
}

TEST_F(Emu, InputReports) {
  auto d = make("emu/input");
  hid_emu::plug(d);
  hid_device* h = hid_open_path("emu/input");
  unsigned char buf[8] = {};
  // A timeout of 0 with nothing queued returns 0 at once instead of blocking.
  EXPECT_EQ(hid_read_timeout(h, buf, sizeof buf, 0), 0);
  d->push_input({1, 2, 3});
  d->push_input(Bytes(20, 5));
  // Reports are read one per call, in push order, so the three-byte report comes first.
  EXPECT_EQ(hid_read(h, buf, sizeof buf), 3);
  EXPECT_EQ(buf[2], 3);
  EXPECT_EQ(hid_read(h, buf, sizeof buf), 8);  // cut to the buffer
  EXPECT_EQ(buf[7], 5);

  // A blocked read returns the report pushed later.
  auto reader = std::async(std::launch::async, [h] {
    unsigned char b[8] = {};
    const int n = hid_read(h, b, sizeof b);
    return std::make_pair(n, b[0]);
  });
  // The reader may or may not be waiting yet; either way this queued one-byte report is what the
  // read returns.
  d->push_input({42});
  EXPECT_EQ(reader.get(), std::make_pair(1, static_cast<unsigned char>(42)));
  hid_close(h);
}

TEST_F(Emu, BlockedReadReturnsMinusOneOnUnplug) {
  auto d = make("emu/unplug");
  hid_emu::plug(d);
  hid_device* h = hid_open_path("emu/unplug");
  auto reader = read_started(h);
  hid_emu::unplug("emu/unplug");
  EXPECT_EQ(reader.get(), -1);
  EXPECT_EQ(error_of(h), "device disconnected");
  // A read after the unplug does not block either.
  unsigned char b[8];
  EXPECT_EQ(hid_read(h, b, sizeof b), -1);
  hid_close(h);

  // unplug_all wakes every blocked reader too.
  auto e = make("emu/all1");
  auto f = make("emu/all2");
  hid_emu::plug(e);
  hid_emu::plug(f);
  hid_device* he = hid_open_path("emu/all1");
  hid_device* hf = hid_open_path("emu/all2");
  // hid_read here and hid_read_timeout with -1 below, which in hidapi waits without a limit, must
  // both wake on unplug_all.
  auto re = std::async(std::launch::async, [he] {
    unsigned char b2[8];
    return hid_read(he, b2, sizeof b2);
  });
  auto rf = std::async(std::launch::async, [hf] {
    unsigned char b2[8];
    return hid_read_timeout(hf, b2, sizeof b2, -1);
  });
  hid_emu::unplug_all();
  EXPECT_EQ(re.get(), -1);
  EXPECT_EQ(rf.get(), -1);
  hid_close(he);
  hid_close(hf);
}

// A device model that holds a call open until the test lets it go.
class GateDevice : public VirtualDevice {
 public:
  using VirtualDevice::VirtualDevice;
  // Counts entered_ down on arrival, then blocks on gate_ until open_gate(). Both latches start at
  // 1, so this model holds a single send.
  int on_send_feature(std::span<const std::uint8_t> report) override {
    entered_.count_down();
    gate_.wait();
    return VirtualDevice::on_send_feature(report);
  }
  void wait_entered() { entered_.wait(); }
  void open_gate() { gate_.count_down(); }

 private:
  std::latch entered_{1};
  std::latch gate_{1};
};

TEST_F(Emu, OverlappingCallsOnOneHandleAreFlagged) {
  auto d = std::make_shared<GateDevice>(info_at("emu/gate"));
  hid_emu::plug(d);
  hid_device* h = hid_open_path("emu/gate");
  hid_device* other = hid_open_path("emu/gate");
  const Bytes report(67, 0);
  // The send runs on a thread of its own and stays inside the device until the gate opens.
  auto sender = std::async(std::launch::async,
                           [h, &report] { return hid_send_feature_report(h, report.data(), report.size()); });
  // From here the send on h is known to be in progress.
  d->wait_entered();
  // A call on another handle of the same device is no overlap.
  unsigned char buf[65] = {};
  // A call on the second handle completes while the send is held, so a held call on one handle
  // does not block another.
  EXPECT_EQ(hid_get_feature_report(other, buf, sizeof buf), 65);
  EXPECT_FALSE(d->overlap_seen());
  // A second call on the same handle while the first runs is.
  EXPECT_EQ(hid_get_feature_report(h, buf, sizeof buf), 65);
  EXPECT_TRUE(d->overlap_seen());
  d->open_gate();
  // Once released, the held send finishes with all 67 bytes.
  EXPECT_EQ(sender.get(), 67);
  hid_close(h);
  hid_close(other);
}

TEST_F(Emu, SequentialCallsAreNoOverlap) {
  auto d = make("emu/seq");
  hid_emu::plug(d);
  hid_device* h = hid_open_path("emu/seq");
  const Bytes report(67, 1);
  unsigned char buf[65];
  // 200 calls on one handle, each finishing before the next begins.
  for (int i = 0; i < 100; ++i) {
    hid_send_feature_report(h, report.data(), report.size());
    hid_get_feature_report(h, buf, sizeof buf);
  }
  EXPECT_FALSE(d->overlap_seen());
  hid_close(h);
}

// Many threads enumerate, plug, unplug, open and exchange reports at once;
// every report that reached a device is recorded whole, and opens match closes.
TEST_F(Emu, ThreadSafety) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::vector<std::shared_ptr<VirtualDevice>> devices;
  // One device per thread, each at its own path.
  for (int t = 0; t < kThreads; ++t) devices.push_back(make("emu/thread" + std::to_string(t)));
  for (auto& d : devices) hid_emu::plug(d);
  std::atomic<int> delivered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &devices, &delivered] {
      const std::string path = "emu/thread" + std::to_string(t);
      // The neighbour's device is opened and closed at once to mix threads. That open can fail
      // while the neighbour is between unplug and replug, hence the if.
      const std::string other = "emu/thread" + std::to_string((t + 1) % kThreads);
      Bytes report(67, static_cast<std::uint8_t>(t));
      unsigned char buf[65];
      for (int r = 0; r < kRounds; ++r) {
        if (hid_device* h = hid_open_path(path.c_str())) {
          // Only sends that return the full 67 bytes count as delivered.
          if (hid_send_feature_report(h, report.data(), report.size()) == 67) ++delivered;
          hid_get_feature_report(h, buf, sizeof buf);
          // A read with timeout 0 takes at most one queued input without blocking.
          hid_read_timeout(h, buf, sizeof buf, 0);
          hid_close(h);
        }
        if (hid_device* h = hid_open_path(other.c_str())) hid_close(h);
        hid_free_enumeration(hid_enumerate(0, 0));
        devices[static_cast<std::size_t>(t)]->push_input({1});
        // On every 50th round, four times per thread, each thread unplugs and replugs its own
        // device while the others keep using theirs.
        if (r % 50 == 49) {
          hid_emu::unplug(path);
          hid_emu::plug(devices[static_cast<std::size_t>(t)]);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  std::size_t recorded = 0;
  for (std::size_t t = 0; t < devices.size(); ++t) {
    const auto& d = devices[t];
    // Every open has its close, opens by the neighbouring thread included.
    EXPECT_EQ(d->opens(), d->closes());
    EXPECT_FALSE(d->overlap_seen());
    for (const auto& r : d->sent_reports()) {
      // Each report's bytes equal the sending thread's index, so a torn or misrouted report would
      // differ.
      EXPECT_EQ(r, Bytes(67, static_cast<std::uint8_t>(t)));
      ++recorded;
    }
  }
  EXPECT_EQ(recorded, static_cast<std::size_t>(delivered.load()));
  // Each round calls hid_enumerate exactly once, so 8 * 200 = 1600.
  EXPECT_EQ(hid_emu::enumerations(), kThreads * kRounds);
}

}  // namespace
