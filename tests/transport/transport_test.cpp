/*
 * Tests the HID feature-report transport against emulated devices: how a command becomes a
 * fixed-size frame under each checksum mode, which bytes reach the device, how a reply is cut out
 * of the read buffer, the wait between send and read, the one-line error reports on stdout, and
 * how the shared handle serialises calls and closes. The Transport fixture resets the emulator,
 * sets the time factor to 0 and turns on wait recording, so waits are recorded rather than slept,
 * then plugs a RecordingDevice and opens it. Each test drives the coroutines either with block_on
 * or through spawned tasks that report back via promises.
 */
#include "device_manage/hid_normal.h"
#include "hid_emu/hid_emu.h"
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

namespace hn = device_manage::hid_normal;
using device_manage::DevHandleCell;
using device_manage::OpenDev;
using hid_emu::Bytes;
using hid_emu::EventKind;
using hn::ChecksumMode;

// A device that remembers the buffer each get report starts with.
class RecordingDevice : public hid_emu::VirtualDevice {
 public:
  using VirtualDevice::VirtualDevice;
  // Copies the buffer before the base fills it, so the test sees what the caller handed in rather
  // than the reply.
  int on_get_feature(std::span<std::uint8_t> buf) override {
    {
      // The lock is needed because spawned tasks call in from other threads while the test thread
      // reads the list.
      std::lock_guard lock(mutex_);
      get_buffers_.emplace_back(buf.begin(), buf.end());
    }
    return VirtualDevice::on_get_feature(buf);
  }
  // Returns a copy under the lock, so a caller can iterate it while tasks keep appending.
  std::vector<Bytes> get_buffers() const {
    std::lock_guard lock(mutex_);
    return get_buffers_;
  }

 private:
  std::vector<Bytes> get_buffers_;
};

// The path is the key hid_open_path looks the device up by; vid and pid are fixed values only used
// to fill the record.
hid_emu::DeviceInfo info_at(const std::string& path) {
  hid_emu::DeviceInfo info;
  info.path = path;
  info.vid = 0x3151;
  info.pid = 0x4026;
  return info;
}

class Transport : public testing::Test {
 protected:
  // Order matters: the emulator is reset before the new device is plugged, and the device must be
  // plugged before it can be opened.
  void SetUp() override {
    hid_emu::reset();
    runtime::set_time_factor(0.0);
    runtime::set_wait_recording(true);
    device_ = std::make_shared<RecordingDevice>(info_at("transport/dev"));
    hid_emu::plug(device_);
    dev_ = open("transport/dev");
  }
  // dev_ is dropped first so the handle is released while the device is still plugged, before the
  // emulator is reset.
  void TearDown() override {
    dev_ = {};
    runtime::set_wait_recording(false);
    runtime::set_time_factor(1.0);
    hid_emu::reset();
  }

  // Wraps the raw handle in one shared DevHandleCell; every copy of the returned OpenDev shares
  // it. EXPECT_NE is used because ASSERT macros cannot appear in a function returning a value.
  static OpenDev open(const std::string& path) {
    OpenDev d;
    d.dev.path = path;
    hid_device* h = hid_open_path(path.c_str());
    EXPECT_NE(h, nullptr);
    d.handle = std::make_shared<DevHandleCell>(h);
    return d;
  }

  bool send(const Bytes& cmd, ChecksumMode mode) { return runtime::block_on(hn::send_msg(dev_, cmd, mode)); }

  std::vector<EventKind> event_kinds() const {
    std::vector<EventKind> out;
    for (const auto& e : device_->events()) out.push_back(e.kind);
    return out;
  }

  std::shared_ptr<RecordingDevice> device_;
  OpenDev dev_;
};

// A frame of kFrameSize zeros with only the listed index/value pairs set.
Bytes frame_of(std::initializer_list<std::pair<std::size_t, std::uint8_t>> set) {
  Bytes f(hn::kFrameSize, 0);
  for (auto [i, v] : set) f[i] = v;
  return f;
}

// Prepends report id 0, so a report is one byte longer than a frame (67 bytes in the whole example
// below).
Bytes report_of(const Bytes& frame) {
  Bytes r{0x00};
  r.insert(r.end(), frame.begin(), frame.end());
  return r;
}

struct FrameCase {
  const char* name;
  Bytes command;
  ChecksumMode mode;
  Bytes frame;
};

// Bytes counting up from first; the cast wraps past 255.
Bytes seq(std::size_t n, std::uint8_t first = 1) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

// Zero-fills, or cuts, to exactly kFrameSize bytes.
Bytes padded(Bytes b) {
  b.resize(hn::kFrameSize, 0);
  return b;
}

// The expected frames show the checksum rule: Byte7 writes, at index 7, the bitwise NOT of the low
// byte of the sum of bytes 0..6, e.g. 7F+55+AA+55+AA = 0x27D, low byte 0x7D, NOT 0x82. Byte8
// writes that same value at index 8 and keeps byte 7 as given (1..7 sum to 28, so 0xE3 replaces
// the 9). NoChecksum only pads or cuts. An empty command sums to 0, hence 0xFF.
std::vector<FrameCase> frame_cases() {
  // Seventy bytes 1..70 exceed the frame, so only the first 66 are kept.
  Bytes seventy = seq(70);
  Bytes seventy_frame(seventy.begin(), seventy.begin() + 66);
  // Bytes 1..7 sum to 28; NOT 28 = 0xE3.
  seventy_frame[7] = 0xE3;
  Bytes seventy_plain(seventy.begin(), seventy.begin() + 66);
  Bytes full_66 = seq(66, 0x10);
  return {
      {"example", {0x7F, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00}, ChecksumMode::Byte7,
       padded({0x7F, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00, 0x82})},
      {"empty_mode0", {}, ChecksumMode::Byte7, frame_of({{7, 0xFF}})},
      {"empty_mode1", {}, ChecksumMode::Byte8, frame_of({{8, 0xFF}})},
      {"empty_mode2", {}, ChecksumMode::NoChecksum, frame_of({})},
      {"query_40", {0x40, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00}, ChecksumMode::Byte7,
       padded({0x40, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00, 0xC1})},
      {"single_8f", {0x8F}, ChecksumMode::Byte7, frame_of({{0, 0x8F}, {7, 0x70}})},
      {"sum_wraps", Bytes(7, 0xFF), ChecksumMode::Byte7, padded({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x06})},
      {"byte7_overwritten", {1, 2, 3, 4, 5, 6, 7, 0x55}, ChecksumMode::Byte7, padded({1, 2, 3, 4, 5, 6, 7, 0xE3})},
      {"mode1_keeps_byte7", {1, 2, 3, 4, 5, 6, 7, 8, 9}, ChecksumMode::Byte8, padded({1, 2, 3, 4, 5, 6, 7, 8, 0xE3})},
      {"mode2_as_padded", {1, 2, 3, 4, 5, 6, 7, 8, 9}, ChecksumMode::NoChecksum, padded({1, 2, 3, 4, 5, 6, 7, 8, 9})},
      {"mode2_full_frame", full_66, ChecksumMode::NoChecksum, full_66},
      {"cut_after_66", seventy, ChecksumMode::Byte7, seventy_frame},
      {"cut_after_66_mode2", seventy, ChecksumMode::NoChecksum, seventy_plain},
      {"ota_start_unchanged", {0xBA, 0xC0, 0x02, 0x00, 0x64, 0x00, 0x00, 0x00}, ChecksumMode::NoChecksum,
       padded({0xBA, 0xC0, 0x02, 0x00, 0x64, 0x00, 0x00, 0x00})},
  };
}

// Each case is checked three ways: build_frame, build_report, and an actual send; the sent reports
// are then compared in order against the same cases.
TEST_F(Transport, FramesReachTheDeviceByteForByte) {
  const auto cases = frame_cases();
  for (const auto& c : cases) {
    EXPECT_EQ(hn::build_frame(c.command, c.mode), c.frame) << c.name;
    const hn::Report report = hn::build_report(c.command, c.mode);
    EXPECT_EQ(Bytes(report.begin(), report.end()), report_of(c.frame)) << c.name;
    EXPECT_TRUE(send(c.command, c.mode)) << c.name;
  }
  const auto sent = device_->sent_reports();
  ASSERT_EQ(sent.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(sent[i].size(), hn::kReportSize) << cases[i].name;
    EXPECT_EQ(sent[i], report_of(cases[i].frame)) << cases[i].name;
  }
  // The example of the command set, whole.
  Bytes example = {0x00, 0x7F, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00, 0x82};
  // 67 is the report id followed by the 66-byte frame.
  example.resize(67, 0);
  EXPECT_EQ(sent[0], example);
  // A plain send records no wait.
  EXPECT_TRUE(runtime::take_waits().empty());
}

TEST_F(Transport, ReplyIsThe64BytesAfterTheReportId) {
  Bytes reply(64);
  for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(0xA0 + i);
  device_->set_reply(reply);
  // Whatever count the device reports, the reply is the whole 64 bytes.
  for (std::optional<int> count : {std::optional<int>(), std::optional<int>(65), std::optional<int>(64),
                                   std::optional<int>(5), std::optional<int>(0), std::optional<int>(1000)}) {
    // The byte count the device returns from the get call is overridden here; the expected reply
    // stays the full 64 bytes in every case, including 0 and 1000.
    device_->set_get_count(count);
    const auto got = runtime::block_on(hn::send_and_read(dev_, Bytes{0x8F}, ChecksumMode::Byte7));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, reply);
  }
  // Each read hands the device a 65-byte buffer of zeros (report id 0 first).
  for (const auto& buf : device_->get_buffers()) EXPECT_EQ(buf, Bytes(hn::kReadSize, 0));
}

// A 3-byte reply comes back as 64 bytes with zeros after the first three.
TEST_F(Transport, PartlyFilledReplyIsZeroPadded) {
  device_->set_reply({1, 2, 3});
  const auto got = runtime::block_on(hn::send_and_read(dev_, Bytes{0x8F}, ChecksumMode::Byte7));
  ASSERT_TRUE(got.has_value());
  Bytes want(64, 0);
  want[0] = 1;
  want[1] = 2;
  want[2] = 3;
  EXPECT_EQ(*got, want);
}

// Without a delay, send_and_read records an Async wait of 10; send_and_read_delay records exactly
// the delay given, 0 included. Either way exactly one send and then one get reach the device.
TEST_F(Transport, ExchangeWaitsBetweenSendAndRead) {
  struct Case {
    std::optional<std::uint64_t> delay;  // none: send_and_read
    std::uint64_t want;
  };
  for (const Case c : {Case{std::nullopt, 10}, Case{0, 0}, Case{25, 25}, Case{1000, 1000}}) {
    // Clears waits left over from the previous case, so the comparison sees only this exchange.
    runtime::take_waits();
    const auto before = device_->events().size();
    const auto got = c.delay ? runtime::block_on(hn::send_and_read_delay(dev_, Bytes{1}, ChecksumMode::Byte7, *c.delay))
                             : runtime::block_on(hn::send_and_read(dev_, Bytes{1}, ChecksumMode::Byte7));
    EXPECT_TRUE(got.has_value());
    EXPECT_EQ(runtime::take_waits(), (std::vector<runtime::Wait>{{runtime::WaitKind::Async, c.want}}));
    const auto events = device_->events();
    ASSERT_EQ(events.size(), before + 2);
    EXPECT_EQ(events[before].kind, EventKind::SendFeature);
    EXPECT_EQ(events[before + 1].kind, EventKind::GetFeature);
  }
}

// A failed send prints one line, records no wait, is not counted among the sent reports and never
// leads to a read.
TEST_F(Transport, FailedSendEndsTheExchangeWithOneLine) {
  device_->fail_sends(1);
  testing::internal::CaptureStdout();
  const auto got = runtime::block_on(hn::send_and_read(dev_, Bytes{0x8F}, ChecksumMode::Byte7));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Send Msg Error: send failed\n");
  EXPECT_FALSE(got.has_value());
  EXPECT_TRUE(runtime::take_waits().empty());
  EXPECT_TRUE(device_->sent_reports().empty());
  for (auto k : event_kinds()) EXPECT_NE(k, EventKind::GetFeature);
}

// The device takes 66 of the 67 bytes; a write shorter than the report counts as a failure.
// short_sends(1) affects only the next call, so the following send goes through.
TEST_F(Transport, ShortSendIsAFailure) {
  device_->short_sends(1);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(send({1, 2, 3}, ChecksumMode::Byte7));
  const auto out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Send Msg Error: wrote 66 of 67 bytes\n");
  // The next send goes through.
  EXPECT_TRUE(send({1, 2, 3}, ChecksumMode::Byte7));
}

// Here the send succeeds and the delay of 3 is recorded, then the failed get yields nullopt with a
// single line.
TEST_F(Transport, FailedReadPrintsOnceAndGivesNone) {
  device_->fail_gets(1);
  testing::internal::CaptureStdout();
  const auto got = runtime::block_on(hn::send_and_read_delay(dev_, Bytes{0x8F}, ChecksumMode::Byte7, 3));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Read Msg Error: get failed\n");
  EXPECT_FALSE(got.has_value());
  EXPECT_EQ(device_->sent_reports().size(), 1u);
  EXPECT_EQ(runtime::take_waits(), (std::vector<runtime::Wait>{{runtime::WaitKind::Async, 3}}));
}

// Both calls fail at the send with the same line, so neither waits nor reads.
TEST_F(Transport, UnpluggedDevice) {
  hid_emu::unplug("transport/dev");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(send({0x8F}, ChecksumMode::Byte7));
  const auto got = runtime::block_on(hn::send_and_read(dev_, Bytes{0x8F}, ChecksumMode::Byte7));
  const auto out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Send Msg Error: device disconnected\nSend Msg Error: device disconnected\n");
  EXPECT_FALSE(got.has_value());
  EXPECT_TRUE(runtime::take_waits().empty());
  EXPECT_TRUE(device_->sent_reports().empty());
}

// Spawned tasks take everything they use as parameters (a lambda's captures
// would die with the temporary closure).
runtime::Task<void> exchange_task(OpenDev dev, Bytes cmd, std::shared_ptr<std::promise<bool>> done) {
  // A delay of 0 keeps the exchange short; the promise carries only whether a reply came back.
  const auto reply = co_await hn::send_and_read_delay(dev, cmd, ChecksumMode::NoChecksum, 0);
  done->set_value(reply.has_value());
}

runtime::Task<void> delayed_exchange_task(OpenDev dev, std::uint64_t delay_ms,
                                          std::shared_ptr<std::promise<hn::Reply>> done) {
  const Bytes cmd = {0xA1};
  auto reply = co_await hn::send_and_read_delay(dev, cmd, ChecksumMode::NoChecksum, delay_ms);
  done->set_value(std::move(reply));
}

// The OpenDev parameter lives in the coroutine frame, so it holds the handle open until the task
// ends; release.wait blocks the thread the task runs on.
runtime::Task<void> holder_task(OpenDev mine, std::shared_future<void> release) {
  release.wait();
  (void)mine;
  co_return;
}

// A device whose feature-report calls take a moment, so that calls that are not
// serialised would overlap.
class SlowDevice : public RecordingDevice {
 public:
  using RecordingDevice::RecordingDevice;
  // Each call lingers before forwarding, widening the window in which two unserialised calls would
  // overlap and be flagged by overlap_seen.
  int on_send_feature(std::span<const std::uint8_t> report) override {
    linger();
    return RecordingDevice::on_send_feature(report);
  }
  int on_get_feature(std::span<std::uint8_t> buf) override {
    linger();
    return RecordingDevice::on_get_feature(buf);
  }

 private:
  // Busy-waits about 200 microseconds, yielding the thread instead of sleeping.
  static void linger() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
  }
};

TEST_F(Transport, RecordWithoutAnOpenInterfaceFailsCleanly) {
  // A default OpenDev has no handle; both send and read fail with "device is not open" rather than
  // touching a device.
  const OpenDev not_open;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(runtime::block_on(hn::send_msg(not_open, Bytes{1}, ChecksumMode::Byte7)));
  EXPECT_FALSE(runtime::block_on(hn::read_msg(not_open)).has_value());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Send Msg Error: device is not open\nRead Msg Error: device is not open\n");
}

// Thirty-two tasks share one OpenDev and each sends byte i then reads; no overlap and exactly 32
// sends and 32 gets show that every call went through the device lock.
TEST_F(Transport, DeviceLockSerialisesCallsOfManyTasks) {
  auto slow = std::make_shared<SlowDevice>(info_at("transport/slow"));
  hid_emu::plug(slow);
  const OpenDev dev = open("transport/slow");
  constexpr int kTasks = 32;
  std::vector<std::future<bool>> done;
  for (int i = 0; i < kTasks; ++i) {
    auto p = std::make_shared<std::promise<bool>>();
    done.push_back(p->get_future());
    runtime::spawn(exchange_task(dev, Bytes{static_cast<std::uint8_t>(i)}, p), "exchange");
  }
  for (auto& f : done) EXPECT_TRUE(f.get());
  EXPECT_FALSE(slow->overlap_seen());
  EXPECT_EQ(slow->sent_reports().size(), static_cast<std::size_t>(kTasks));
  EXPECT_EQ(slow->get_buffers().size(), static_cast<std::size_t>(kTasks));
}

// The lock is not held across the wait: another task's send runs between the
// send and the read of an exchange.
TEST_F(Transport, ExchangeIsNotAtomic) {
  // Real time here: A's 1000 ms wait is actually slept, leaving room for the other send.
  runtime::set_time_factor(1.0);
  auto a_done = std::make_shared<std::promise<hn::Reply>>();
  auto a_result = a_done->get_future();
  runtime::spawn(delayed_exchange_task(dev_, 1000, a_done), "a");
  // Wait (without asserting any timing) until A's send reached the device.
  while (device_->sent_reports().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Sent from the test thread while A is inside its wait.
  EXPECT_TRUE(runtime::block_on(hn::send_msg(dev_, Bytes{0xB2}, ChecksumMode::NoChecksum)));
  EXPECT_TRUE(a_result.get().has_value());
  const auto kinds = event_kinds();
  // Open comes from SetUp, then A's send, B's send, and only then A's get.
  ASSERT_EQ(kinds.size(), 4u);
  EXPECT_EQ(kinds[0], EventKind::Open);
  EXPECT_EQ(kinds[1], EventKind::SendFeature);
  EXPECT_EQ(kinds[2], EventKind::SendFeature);
  EXPECT_EQ(kinds[3], EventKind::GetFeature);
  // Index 1 skips the report id, so this is B's first command byte.
  EXPECT_EQ(device_->sent_reports()[1][1], 0xB2);
}

TEST_F(Transport, HandleClosesWhenTheLastCopyGoes) {
  // SetUp opened the device once; the five copies and dev_ all share that one handle, so dropping
  // dev_ and four of the copies leaves it open.
  EXPECT_EQ(device_->opens(), 1);
  std::vector<OpenDev> copies(5, dev_);
  dev_ = {};
  for (std::size_t i = 0; i + 1 < copies.size(); ++i) {
    copies[i] = {};
    EXPECT_EQ(device_->closes(), 0);
  }
  // A copy held by a task keeps the interface open until the task ends.
  std::promise<void> release;
  // The task takes its own copy of the last OpenDev, so clearing the vector still leaves one
  // holder.
  runtime::spawn(holder_task(copies.back(), release.get_future().share()), "holder");
  copies.clear();
  EXPECT_EQ(device_->closes(), 0);
  release.set_value();
  // The task's frame, and with it the last copy, goes when it finishes.
  while (device_->closes() == 0) std::this_thread::yield();
  EXPECT_EQ(device_->closes(), 1);
  EXPECT_EQ(device_->opens(), 1);
  EXPECT_EQ(event_kinds().back(), EventKind::Close);
}

}  // namespace
