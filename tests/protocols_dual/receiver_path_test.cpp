// The RF path of the dual-path families (DANGLE4KRF, KEYBOARD8KRF) and the
// receiver helpers the 8K mice share, against the virtual receiver: the image
// the 2.4 GHz side reassembles, the progress posted, the diagnostic lines, the
// wait sequence, and every failure with nothing sent after it.
#include "expect.h"
#include "fixture.h"
#include "hid_emu/models/receiver.h"

#include "device_manage/records.h"
#include "upgrade/method/dangle4k.h"
#include "upgrade/method/dual_path.h"
#include "upgrade/method/keyboard8k.h"
#include "upgrade/method/mouse8k.h"
#include "upgrade/method/mouse8k_transfer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using dual_test::Waits;
using hid_emu::models::ReceiverModel;
using upgrade::FirmwareBytes;
using upgrade::Progress;
using upgrade::UpgradeResult;
using Rf = ReceiverModel::Rf;
using Faults = ReceiverModel::Faults;
using Log = std::vector<std::string>;

constexpr std::size_t kSplit = 0x25800;
// The receiver's image is the file from this offset to its end, so the data length is length -
// kRfOffset; at kSplit that is 0x15800 = 88064 bytes, which is 1376 packets of 64 bytes as
// FirmwareFrameBytesOnTheWire shows.
constexpr std::size_t kRfOffset = 0x10000;
// The data offsets handed to a transfer: the USB path's and the RF path's.
constexpr std::uint32_t kUsbDataOffset = 0x5000;
// Equal to kRfOffset: the mouse8k transfer given this offset must leave the receiver with the same
// file tail the RF upgrades produce.
constexpr std::uint32_t kRfDataOffset = 0x10000;
// One precise wait of this length follows each data packet, so a run with N packets records
// precise(kDelay, N).
constexpr std::uint64_t kDelay = 5;
// Only this id suppresses the extra 1000 ms wait of KEYBOARD8KRF's entry; 0 and kSomeDeviceId both
// count as a device id.
constexpr std::uint32_t kNoDeviceId = 0xFFFFFFFF;
constexpr std::uint32_t kSomeDeviceId = 0x00012345;

// Printed once, right after the RF enter-boot command is sent; a receiver already in its boot
// loader never prints it.
constexpr const char* kRfEntryLine = "发进入boot命令 0xf8 , 0x55 , 0xaa , 0x55 , 0x82\n";
constexpr const char* kStartLine = "开始传输+++\n";
constexpr const char* kEndLine = "传输结束===\n";
// Printed once per read that gets no answer, and once per send that fails, so failure tests count
// these lines.
constexpr const char* kReadError = "Read Msg Error: get failed\n";
constexpr const char* kSendError = "Send Msg Error: send failed\n";
// The error texts the RF path returns: the boot loader never reported, a data packet not sent, and
// a missing or refused end answer or a 2.4 GHz side that never returns to normal.
constexpr const char* kEnterBootFailed = "进入boot失败(Failed to enter boot)";
constexpr const char* kSendDataFailed = "发送升级数据失败";
constexpr const char* kReplug =
    "升级失败, 请插拔设备重试(Upgrade failed, please plug and unplug the device and try again)";

// Picks which namespace's upgrade_device_rf runs; the two differ only in the extra entry second
// and in what follows the transfer.
enum class Family { Dangle4k, Keyboard8k };

// Used both in parameterised test names and in SCOPED_TRACE labels.
std::string name_of(Family f) { return f == Family::Dangle4k ? "DANGLE4KRF" : "KEYBOARD8KRF"; }

// Everything one upgrade run leaves behind: the result, the stdout captured during it, the
// progress values posted to the window, and the waits recorded.
struct Outcome {
  UpgradeResult result;
  std::string out;
  std::vector<float> progress;
  std::vector<runtime::Wait> waits;
};

class ReceiverPath : public ::testing::Test {
 protected:
  // Each test starts and ends from a reset world, so virtual devices, listings and recorded waits
  // of one case cannot leak into the next; TearDown also turns wait recording off.
  void SetUp() override { boot_test::reset_world(); }
  void TearDown() override {
    boot_test::reset_world();
    runtime::set_wait_recording(false);
  }

  // The faults are set before the model is plugged, so the very first exchange already sees them.
  std::shared_ptr<ReceiverModel> plug(Rf initial = Rf::Normal, Faults faults = {}) {
    auto rx = std::make_shared<ReceiverModel>(boot_test::fresh_path("receiver"), initial);
    rx->set_faults(faults);
    hid_emu::plug(rx);
    return rx;
  }

  Outcome run(const std::function<runtime::Task<UpgradeResult>()>& start) {
    (void)runtime::take_waits();
    boot_test::StdoutCapture capture;
    // block_on drives the task to completion while stdout is captured; progress and waits are
    // drained only afterwards.
    Outcome r{runtime::block_on(start()), {}, {}, {}};
    r.out = capture.take();
    r.progress = window.take_values();
    r.waits = runtime::take_waits();
    return r;
  }

  // The lambda captures dev, fw and p by reference; run finishes the task with block_on before
  // upgrade_rf returns, so those locals outlive it.
  Outcome upgrade_rf(Family f, const std::shared_ptr<ReceiverModel>& rx, FirmwareBytes fw,
                 std::uint32_t dev_id = kNoDeviceId, std::optional<Progress> progress = std::nullopt) {
    auto dev = boot_test::open_entry(*rx, device_manage::kModeNormal, dev_id);
    Progress p = progress ? *progress : Progress(window.target());
    return run([&]() -> runtime::Task<UpgradeResult> {
      if (f == Family::Dangle4k) return upgrade::method::dangle4k::upgrade_device_rf(dev, fw, kDelay, p);
      return upgrade::method::keyboard8k::upgrade_device_rf(dev, fw, kDelay, p);
    });
  }

  boot_test::ProgressWindow window;
};

// ---- the waits of the pieces ----------------------------------------------------

// enter_boot_rf from normal firmware: status, 100 ms, command, 3 s (+1 s), polls.
Waits rf_entry(int polls, bool extra_second) {
  Waits w;
  w.exchange().async(100).async(3000);
  if (extra_second) w.async(1000);
  // Each poll is one status exchange and a 100 ms wait; polls counts the status queries after the
  // command, 1 when the boot loader shows at once and 10 when entry gives up.
  for (int i = 0; i < polls; ++i) w.exchange().async(100);
  return w;
}

// Each start try is an exchange and a 1000 ms wait, then one precise kDelay wait per packet, then
// a 10 ms and a 100 ms wait close the transfer.
Waits transfer(std::uint32_t count, int start_tries = 1) {
  Waits w;
  for (int i = 0; i < start_tries; ++i) w.exchange().async(1000);
  w.precise(kDelay, static_cast<int>(count));
  w.async(10).async(100);
  return w;
}

// The check after a transfer: 2000 ms, then one status exchange and 100 ms per poll until the side
// reports normal firmware, 10 polls when it never does.
Waits normal_wait(int polls) {
  Waits w;
  w.async(2000);
  for (int i = 0; i < polls; ++i) w.exchange().async(100);
  return w;
}

// Expands each (entry, count) pair into count copies in order; {{"status", 1}, {"packet", 3}}
// gives status, packet, packet, packet.
Log log_of(std::initializer_list<std::pair<const char*, std::size_t>> parts) {
  Log l;
  for (auto [what, n] : parts) l.insert(l.end(), n, what);
  return l;
}

// The stdout of a transfer that completes: size line, packet-count line, then the start and end
// markers.
std::string transfer_lines(std::size_t data_length) {
  return dual_test::size_line(data_length) + dual_test::count_line(dual_test::packet_count(data_length)) +
         kStartLine + kEndLine;
}

// ---- whole upgrades ---------------------------------------------------------------

class RfUpgrade : public ReceiverPath, public ::testing::WithParamInterface<std::tuple<Family, std::size_t>> {};

TEST_P(RfUpgrade, ImageProgressLinesAndWaits) {
  const auto [family, length] = GetParam();
  auto rx = plug();
  const FirmwareBytes fw = boot_test::firmware_of(length, static_cast<std::uint32_t>(length));
  // For kSplit + 100 this is 88164 bytes: 1377 full packets of 64 bytes and one of 36, so count is
  // 1378.
  const std::size_t data = length - kRfOffset;
  const std::uint32_t count = dual_test::packet_count(data);

  const Outcome r = upgrade_rf(family, rx, fw, kSomeDeviceId);

  ASSERT_TRUE(r.result.ok()) << r.result.error().text();
  // The reassembled image must equal the file tail from kRfOffset byte for byte, including a short
  // last packet.
  EXPECT_EQ(rx->image(), FirmwareBytes(fw.begin() + kRfOffset, fw.end()));
  EXPECT_TRUE(rx->end_ok());
  EXPECT_TRUE(rx->errors().empty()) << rx->errors().front();
  // 0.0 before the first packet, one fraction per packet, then 1.0 once the run succeeds.
  EXPECT_EQ(r.progress, dual_test::concat(dual_test::concat({0.0f}, dual_test::packet_fractions(count)), {1.0f}));
  EXPECT_EQ(r.out, kRfEntryLine + transfer_lines(data));

  const bool dangle = family == Family::Dangle4k;
  // kSomeDeviceId gives KEYBOARD8KRF the extra second; afterwards DANGLE4KRF polls for normal
  // firmware once, while KEYBOARD8KRF only waits 1000 ms.
  Waits w = rf_entry(1, !dangle);
  w.then(transfer(count));
  if (dangle)
    w.then(normal_wait(1));
  else
    w.async(1000);
  EXPECT_EQ(r.waits, w.list());

  // Initial status, the enter-boot command, one poll that sees the boot loader, start, every
  // packet, end; DANGLE4KRF adds one more status for its normal check.
  Log expected = log_of({{"status", 1}, {"rf_boot", 1}, {"status", 1}, {"start", 1}, {"packet", count}, {"end", 1}});
  if (dangle) expected.push_back("status");
  EXPECT_EQ(rx->log(), expected);
  // KEYBOARD8KRF does not look at the 2.4 GHz side after the transfer.
  EXPECT_EQ(rx->rf_state(), dangle ? Rf::Normal : Rf::Boot);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RfUpgrade,
                         ::testing::Combine(::testing::Values(Family::Dangle4k, Family::Keyboard8k),
                                            // exact multiple, 1 byte over, 63 over, an odd 100 over
                                            ::testing::Values(kSplit, kSplit + 1, kSplit + 63, kSplit + 100)),
                         [](const auto& info) {
                           // Yields names such as DANGLE4KRF_153600, since kSplit is 153600.
                           return name_of(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
                         });

TEST_F(ReceiverPath, RangedProgressMapsEveryReport) {
  auto rx = plug();
  const FirmwareBytes fw = boot_test::firmware_of(kSplit + 100);
  // Progress reported into the middle third of the window.
  const float base = 1.0f / 3.0f;
  const float span = 1.0f / 3.0f;
  const Outcome r = upgrade_rf(Family::Keyboard8k, rx, fw, kNoDeviceId, Progress(window.ranged(base, span)));
  ASSERT_TRUE(r.result.ok());
  const std::uint32_t count = dual_test::packet_count(kSplit + 100 - kRfOffset);
  // Every value the run posts is passed through ranged with this base and span, and the final
  // value is base + span (2/3) rather than 1.0.
  std::vector<float> expected =
      dual_test::ranged(dual_test::concat({0.0f}, dual_test::packet_fractions(count)), base, span);
  expected.push_back(base + span);
  EXPECT_EQ(r.progress, expected);
}

TEST_F(ReceiverPath, ExtraSecondOnlyForKeyboardWithDeviceId) {
  struct Case {
    Family family;
    std::uint32_t dev_id;
    bool extra;
  };
  // Device id 0 still counts as an id; only kNoDeviceId drops the extra second, and DANGLE4KRF
  // never has it.
  for (const Case c : {Case{Family::Keyboard8k, kSomeDeviceId, true}, Case{Family::Keyboard8k, 0, true},
                       Case{Family::Keyboard8k, kNoDeviceId, false}, Case{Family::Dangle4k, kSomeDeviceId, false}}) {
    SCOPED_TRACE(name_of(c.family) + " " + std::to_string(c.dev_id));
    boot_test::reset_world();
    auto rx = plug();
    const Outcome r = upgrade_rf(c.family, rx, boot_test::firmware_of(kSplit), c.dev_id);
    ASSERT_TRUE(r.result.ok());
    const Waits head = rf_entry(1, c.extra);
    ASSERT_GE(r.waits.size(), head.list().size());
    // Compares only the leading waits of the entry; what follows is covered by the other tests.
    EXPECT_EQ(std::vector<runtime::Wait>(r.waits.begin(), r.waits.begin() + head.list().size()), head.list());
  }
}

TEST_F(ReceiverPath, AlreadyInBootLoaderSkipsTheCommand) {
  // The first status already reports the boot loader, so no command, no entry line and no 100 ms
  // or 3 s waits occur; the log goes straight from status to start.
  auto rx = plug(Rf::Boot);
  const FirmwareBytes fw = boot_test::firmware_of(kSplit + 1);
  const Outcome r = upgrade_rf(Family::Dangle4k, rx, fw);
  ASSERT_TRUE(r.result.ok());
  const std::uint32_t count = dual_test::packet_count(kSplit + 1 - kRfOffset);
  EXPECT_EQ(rx->log(), log_of({{"status", 1}, {"start", 1}, {"packet", count}, {"end", 1}, {"status", 1}}));
  EXPECT_EQ(r.out, transfer_lines(kSplit + 1 - kRfOffset));
  EXPECT_EQ(r.waits, Waits().exchange().then(transfer(count)).then(normal_wait(1)).list());
}

TEST_F(ReceiverPath, BootLoaderSeenAtTheThirdPoll) {
  Faults f;
  // The command is followed by two polls that still see normal firmware and a third that sees the
  // boot loader; after the transfer DANGLE4KRF needs four polls to see normal firmware again.
  f.boot_after_polls = 3;
  f.normal_after_polls = 4;
  auto rx = plug(Rf::Normal, f);
  const Outcome r = upgrade_rf(Family::Dangle4k, rx, boot_test::firmware_of(kSplit));
  ASSERT_TRUE(r.result.ok());
  const std::uint32_t count = dual_test::packet_count(kSplit - kRfOffset);
  EXPECT_EQ(rx->log(), log_of({{"status", 1},
                               {"rf_boot", 1},
                               {"status", 3},
                               {"start", 1},
                               {"packet", count},
                               {"end", 1},
                               {"status", 4}}));
  EXPECT_EQ(r.waits, rf_entry(3, false).then(transfer(count)).then(normal_wait(4)).list());
}

TEST_F(ReceiverPath, FirstFrameBytesOnTheWire) {
  auto rx = plug();
  const Outcome r = upgrade_rf(Family::Keyboard8k, rx, boot_test::firmware_of(kSplit));
  ASSERT_TRUE(r.result.ok());
  const auto sent = rx->sent_reports();
  // Each report is 67 bytes with byte 0 left zero and the payload from byte 1 on.
  ASSERT_GE(sent.size(), 4u);
  hid_emu::Bytes status(67, 0);
  status[1] = 0xF7;
  status[8] = 0x08;
  hid_emu::Bytes command(67, 0);
  const std::uint8_t f8[] = {0xF8, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00, 0x09};
  std::copy(std::begin(f8), std::end(f8), command.begin() + 1);
  EXPECT_EQ(sent[0], status);
  EXPECT_EQ(sent[1], command);
  // The third frame is the status poll that follows the command, identical to the first query.
  EXPECT_EQ(sent[2], status);
  // Start frame: count 1376 (0x0560), length 88064 (0x00015800).
  hid_emu::Bytes start(67, 0);
  // After the two leading bytes the count and the length follow little-endian: 0x0560 as 60 05 and
  // 0x00015800 as 00 58 01 00.
  const std::uint8_t c0[] = {0xBA, 0xC0, 0x60, 0x05, 0x00, 0x58, 0x01, 0x00};
  std::copy(std::begin(c0), std::end(c0), start.begin() + 1);
  EXPECT_EQ(sent[3], start);
}

// ---- failures: the text, the progress where it stops, nothing sent after -------

TEST_F(ReceiverPath, BootLoaderNeverShown) {
  // status_pair {1, 0} makes every answer Neither and boot_after_polls = nullopt keeps the boot
  // loader from ever showing; a first status that is not Boot still sends the command, and entry
  // gives up after 10 polls with only the initial 0.0 posted.
  for (Family family : {Family::Dangle4k, Family::Keyboard8k}) {
    SCOPED_TRACE(name_of(family));
    boot_test::reset_world();
    Faults f;
    f.boot_after_polls = std::nullopt;
    f.status_pair = std::pair<std::uint8_t, std::uint8_t>{1, 0};  // neither boot loader nor normal firmware
    auto rx = plug(Rf::Normal, f);
    const Outcome r = upgrade_rf(family, rx, boot_test::firmware_of(kSplit), kSomeDeviceId);
    ASSERT_FALSE(r.result.ok());
    EXPECT_EQ(r.result.error().text(), kEnterBootFailed);
    EXPECT_EQ(r.progress, std::vector<float>{0.0f});
    EXPECT_EQ(r.out, kRfEntryLine);
    EXPECT_EQ(rx->log(), log_of({{"status", 1}, {"rf_boot", 1}, {"status", 10}}));
    EXPECT_EQ(r.waits, rf_entry(10, family == Family::Keyboard8k).list());
  }
}

TEST_F(ReceiverPath, StatusNeverAnswered) {
  Faults f;
  // With every read unanswered, one read error comes before the entry line for the initial status
  // and ten follow for the polls; the command is still sent.
  f.status_silent = true;
  auto rx = plug(Rf::Normal, f);
  const Outcome r = upgrade_rf(Family::Dangle4k, rx, boot_test::firmware_of(kSplit));
  ASSERT_FALSE(r.result.ok());
  EXPECT_EQ(r.result.error().text(), kEnterBootFailed);
  std::string lines = std::string(kReadError) + kRfEntryLine;
  for (int i = 0; i < 10; ++i) lines += kReadError;
  EXPECT_EQ(r.out, lines);
  EXPECT_EQ(rx->log(), log_of({{"status", 1}, {"rf_boot", 1}, {"status", 10}}));
  EXPECT_EQ(r.waits, rf_entry(10, false).list());
}

TEST_F(ReceiverPath, StartFrameNeverAnswered) {
  for (Family family : {Family::Dangle4k, Family::Keyboard8k}) {
    SCOPED_TRACE(name_of(family));
    boot_test::reset_world();
    Faults f;
    // With the start frame never answered, each of the ten tries costs an exchange and 1000 ms;
    // the size and count lines are printed but no start marker, and the error text carries the
    // empty answer.
    f.start_unanswered = std::nullopt;
    auto rx = plug(Rf::Normal, f);
    const Outcome r = upgrade_rf(family, rx, boot_test::firmware_of(kSplit + 100));
    ASSERT_FALSE(r.result.ok());
    EXPECT_EQ(r.result.error().text(), "bac0res: None");
    EXPECT_EQ(r.progress, std::vector<float>{0.0f});
    const std::size_t data = kSplit + 100 - kRfOffset;
    std::string lines = kRfEntryLine + dual_test::size_line(data) + dual_test::count_line(dual_test::packet_count(data));
    for (int i = 0; i < 10; ++i) lines += kReadError;
    EXPECT_EQ(r.out, lines);
    EXPECT_EQ(rx->log(), log_of({{"status", 1}, {"rf_boot", 1}, {"status", 1}, {"start", 10}}));
    Waits w = rf_entry(1, false);
    for (int i = 0; i < 10; ++i) w.exchange().async(1000);
    EXPECT_EQ(r.waits, w.list());
  }
}

TEST_F(ReceiverPath, StartFrameAnsweredAtTheThirdTry) {
  Faults f;
  // The first two start frames go unanswered and the third is taken, so the transfer waits hold
  // three start tries and the image still arrives whole.
  f.start_unanswered = 2;
  auto rx = plug(Rf::Normal, f);
  const FirmwareBytes fw = boot_test::firmware_of(kSplit + 1);
  const Outcome r = upgrade_rf(Family::Keyboard8k, rx, fw);
  ASSERT_TRUE(r.result.ok());
  EXPECT_EQ(rx->image(), FirmwareBytes(fw.begin() + kRfOffset, fw.end()));
  const std::uint32_t count = dual_test::packet_count(kSplit + 1 - kRfOffset);
  EXPECT_EQ(r.waits, rf_entry(1, false).then(transfer(count, 3)).async(1000).list());
}

TEST_F(ReceiverPath, DataPacketNotSent) {
  const std::size_t data = kSplit + 100 - kRfOffset;
  const std::uint32_t count = dual_test::packet_count(data);
  // failing is the zero-based index of the packet whose send fails; covers the first, second,
  // third and last packet.
  for (std::uint32_t failing : {0u, 1u, 2u, count - 1}) {
    SCOPED_TRACE(failing);
    boot_test::reset_world();
    Faults f;
    f.fail_packet = failing;
    auto rx = plug(Rf::Normal, f);
    const Outcome r = upgrade_rf(Family::Dangle4k, rx, boot_test::firmware_of(kSplit + 100));
    ASSERT_FALSE(r.result.ok());
    EXPECT_EQ(r.result.error().text(), kSendDataFailed);
    const auto fractions = dual_test::packet_fractions(count);
    // Only packets before the failing one post a fraction, so failing = 0 leaves just the initial
    // 0.0.
    EXPECT_EQ(r.progress, dual_test::concat({0.0f}, std::vector<float>(fractions.begin(), fractions.begin() + failing)));
    EXPECT_EQ(r.out, kRfEntryLine + dual_test::size_line(data) + dual_test::count_line(count) + kStartLine + kSendError);
    // The failed packet is the last frame that reached the receiver.
    EXPECT_EQ(rx->log(),
              log_of({{"status", 1}, {"rf_boot", 1}, {"status", 1}, {"start", 1}, {"packet", failing + 1}}));
    // The precise wait count is failing + 1, since the failing packet is still followed by its
    // delay before the run stops.
    EXPECT_EQ(r.waits, rf_entry(1, false).exchange().async(1000).precise(kDelay, static_cast<int>(failing) + 1).list());
  }
}

TEST_F(ReceiverPath, EndAnswerMissingOrRefused) {
  using EndAnswer = ReceiverModel::EndAnswer;
  // Both a missing end answer and a refused one return the same replug text; only the missing one
  // adds a read error line.
  for (EndAnswer answer : {EndAnswer::None, EndAnswer::Refuse}) {
    for (Family family : {Family::Dangle4k, Family::Keyboard8k}) {
      SCOPED_TRACE(name_of(family) + (answer == EndAnswer::None ? " none" : " refused"));
      boot_test::reset_world();
      Faults f;
      f.end_answer = answer;
      auto rx = plug(Rf::Normal, f);
      const Outcome r = upgrade_rf(family, rx, boot_test::firmware_of(kSplit + 1));
      ASSERT_FALSE(r.result.ok());
      EXPECT_EQ(r.result.error().text(), kReplug);
      const std::uint32_t count = dual_test::packet_count(kSplit + 1 - kRfOffset);
      // Every packet went out, so every fraction is posted, but the final 1.0 is not.
      EXPECT_EQ(r.progress, dual_test::concat({0.0f}, dual_test::packet_fractions(count)));
      EXPECT_EQ(r.out, kRfEntryLine + transfer_lines(kSplit + 1 - kRfOffset) +
                           (answer == EndAnswer::None ? kReadError : ""));
      EXPECT_EQ(rx->log().back(), "end");
      // The full transfer waits are recorded even though the end answer fails, and no
      // normal-firmware wait follows.
      EXPECT_EQ(r.waits, rf_entry(1, false).then(transfer(count)).list());
    }
  }
}

TEST_F(ReceiverPath, SecondSideNeverBackToNormal) {
  // DANGLE4KRF fails although the progress already showed 1.0; KEYBOARD8KRF does not look.
  for (Family family : {Family::Dangle4k, Family::Keyboard8k}) {
    SCOPED_TRACE(name_of(family));
    boot_test::reset_world();
    Faults f;
    f.normal_after_polls = std::nullopt;
    auto rx = plug(Rf::Normal, f);
    const Outcome r = upgrade_rf(family, rx, boot_test::firmware_of(kSplit));
    const std::uint32_t count = dual_test::packet_count(kSplit - kRfOffset);
    // 1.0 is posted before the normal-firmware check, so DANGLE4KRF's failure leaves the progress
    // at 1.0.
    EXPECT_EQ(r.progress, dual_test::concat(dual_test::concat({0.0f}, dual_test::packet_fractions(count)), {1.0f}));
    if (family == Family::Dangle4k) {
      ASSERT_FALSE(r.result.ok());
      EXPECT_EQ(r.result.error().text(), kReplug);
      EXPECT_EQ(rx->log(),
                log_of({{"status", 1}, {"rf_boot", 1}, {"status", 1}, {"start", 1}, {"packet", count}, {"end", 1},
                        {"status", 10}}));
      EXPECT_EQ(r.waits, rf_entry(1, false).then(transfer(count)).then(normal_wait(10)).list());
    } else {
      EXPECT_TRUE(r.result.ok());
      EXPECT_EQ(rx->log().back(), "end");
    }
  }
}

TEST_F(ReceiverPath, LengthBelowTheSplitIsRefusedBeforeAnything) {
  for (Family family : {Family::Dangle4k, Family::Keyboard8k}) {
    // Empty, exactly kRfOffset, and one byte below kSplit are all refused with nothing sent,
    // posted, waited or printed.
    for (std::size_t length : {std::size_t{0}, kRfOffset, kSplit - 1}) {
      SCOPED_TRACE(name_of(family) + " " + std::to_string(length));
      boot_test::reset_world();
      auto rx = plug();
      const Outcome r = upgrade_rf(family, rx, boot_test::firmware_of(length));
      ASSERT_FALSE(r.result.ok());
      EXPECT_EQ(r.result.error().text(), "现在为rf升级 bin文件不正确");
      EXPECT_TRUE(rx->sent_reports().empty());
      EXPECT_TRUE(r.progress.empty());
      EXPECT_TRUE(r.waits.empty());
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST_F(ReceiverPath, TransferWithOffsetPastTheEndSendsNothing) {
  auto rx = plug(Rf::Boot);
  auto dev = boot_test::open_entry(*rx, device_manage::kModeNormal);
  const Outcome r = run([&]() {
    // With the USB data offset 0x5000 past the end of a 100-byte file, the size check fails before
    // any frame is sent.
    return upgrade::method::dangle4k::transfer_firmware(dev, window.target(), kDelay, boot_test::firmware_of(100),
                                                        kUsbDataOffset);
  });
  ASSERT_FALSE(r.result.ok());
  EXPECT_EQ(r.result.error().text(), "升级文件大小错误(Firmware file size is wrong)");
  EXPECT_TRUE(rx->sent_reports().empty());
}

// ---- the status answer ---------------------------------------------------------------

TEST(RfStatus, BytesSevenAndEight) {
  using upgrade::method::dual_path::RfStatus;
  using upgrade::method::dual_path::rf_status_of;
  auto reply = [](std::uint8_t a, std::uint8_t b) {
    // Every byte but 7 and 8 is 0xEE, so only those two bytes can decide the status.
    std::vector<std::uint8_t> r(64, 0xEE);
    r[7] = a;
    r[8] = b;
    return device_manage::hid_normal::Reply(r);
  };
  // Only (1, 1) is Boot and only (0, 0) is Normal; any other pair, or no reply at all, is Neither.
  EXPECT_EQ(rf_status_of(reply(1, 1)), RfStatus::Boot);
  EXPECT_EQ(rf_status_of(reply(0, 0)), RfStatus::Normal);
  EXPECT_EQ(rf_status_of(reply(1, 0)), RfStatus::Neither);
  EXPECT_EQ(rf_status_of(reply(0, 1)), RfStatus::Neither);
  EXPECT_EQ(rf_status_of(reply(2, 2)), RfStatus::Neither);
  EXPECT_EQ(rf_status_of(std::nullopt), RfStatus::Neither);
  // A device that filled only the start of its reply: bytes 7 and 8 read as zero.
  std::vector<std::uint8_t> partly(64, 0);
  // Bytes 0 to 6 are set and bytes 7 and 8 stay zero, which reads as Normal.
  std::fill(partly.begin(), partly.begin() + 7, 0xF7);
  EXPECT_EQ(rf_status_of(partly), RfStatus::Normal);
}

// ---- the helpers of the 8K mice ---------------------------------------------------------

TEST_F(ReceiverPath, Mouse8kTransferAndReturnCheck) {
  // The receiver is already in its boot loader and mouse8k's transfer is called directly, so no
  // entry line, command or entry waits appear.
  auto rx = plug(Rf::Boot);
  auto dev = boot_test::open_entry(*rx, device_manage::kModeNormal);
  const FirmwareBytes fw = boot_test::firmware_of(kSplit + 63);
  const Outcome r = run([&]() {
    return upgrade::method::mouse8k::transfer_firmware(dev, window.target(), kDelay, fw,
                                                       kRfDataOffset);
  });
  ASSERT_TRUE(r.result.ok());
  EXPECT_EQ(rx->image(), FirmwareBytes(fw.begin() + kRfOffset, fw.end()));
  const std::size_t data = kSplit + 63 - kRfOffset;
  const std::uint32_t count = dual_test::packet_count(data);
  // 0.0 before the size line, then the packets and 1.0.
  EXPECT_EQ(r.progress, dual_test::concat(dual_test::concat({0.0f}, dual_test::packet_fractions(count)), {1.0f}));
  // Unlike the dual-path families, mouse8k also prints the start answer and the end answer as
  // lines of their own.
  EXPECT_EQ(r.out, dual_test::size_line(data) + dual_test::count_line(count) + "bac0res: Some(" +
                       dual_test::list_text(dual_test::answer({0xBA, 0xC0, 0x01})) + ")\n" + kStartLine + kEndLine +
                       "cmd_ota_end_h: " + dual_test::list_text(dual_test::answer({0xAB, 0xC2, 0, 0, 0x55})) +
                       "\n");
  EXPECT_EQ(r.waits, transfer(count).list());

  // wait_rf_normal after the transfer waits exactly as DANGLE4KRF's check does, with one poll
  // since the model returns to normal at once.
  const Outcome back = run([&]() -> runtime::Task<UpgradeResult> {
    const bool normal = co_await upgrade::method::mouse8k::wait_rf_normal(dev);
    co_return normal ? UpgradeResult() : UpgradeResult(upgrade::UpgradeError("still in boot"));
  });
  EXPECT_TRUE(back.result.ok());
  EXPECT_EQ(back.waits, normal_wait(1).list());
}

TEST_F(ReceiverPath, Mouse8kStartFailureText) {
  Faults f;
  f.start_unanswered = std::nullopt;
  auto rx = plug(Rf::Boot, f);
  auto dev = boot_test::open_entry(*rx, device_manage::kModeNormal);
  const Outcome r = run([&]() {
    return upgrade::method::mouse8k::transfer_firmware(dev, window.target(), kDelay, boot_test::firmware_of(kSplit),
                                                       kRfDataOffset);
  });
  ASSERT_FALSE(r.result.ok());
  // mouse8k's error text differs from the dual-path families' "bac0res: None", although that text
  // still ends its output.
  EXPECT_EQ(r.result.error().text(), "bac0res failed");
  EXPECT_EQ(r.progress, std::vector<float>{0.0f});
  EXPECT_TRUE(r.out.ends_with(std::string(kReadError) + "bac0res: None\n"));
  // Ten start tries and nothing else, since no entry step ran.
  EXPECT_EQ(rx->log(), log_of({{"start", 10}}));
}

TEST_F(ReceiverPath, Mouse8kReceiverEntryHasNoExtraSecond) {
  auto rx = plug();
  auto dev = boot_test::open_entry(*rx, device_manage::kModeNormal, kSomeDeviceId);
  const Outcome r = run([&]() -> runtime::Task<UpgradeResult> {
    // Even with kSomeDeviceId, mouse8k's receiver entry has no extra second, unlike
    // KEYBOARD8KRF's.
    auto boot = co_await upgrade::method::mouse8k::enter_boot_rf(dev);
    co_return boot ? UpgradeResult() : UpgradeResult(upgrade::UpgradeError("no"));
  });
  EXPECT_TRUE(r.result.ok());
  EXPECT_EQ(r.out, kRfEntryLine);
  EXPECT_EQ(r.waits, rf_entry(1, false).list());
}

}  // namespace
