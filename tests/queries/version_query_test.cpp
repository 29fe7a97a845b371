// The version query against a scripted command interface: the command of every
// method, the reply bytes each one reads, the further parts chosen by the
// query list, the joined text and the waits between the steps.

#include "access_fixture.h"
#include "dev_cmd/version_query.h"
#include "hid_emu/models/access_models.h"
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using device_manage::OpenDev;
using hid_emu::Bytes;
using hid_emu::models::CommandDevice;
using runtime::Wait;
using runtime::WaitKind;
using upgrade::method::UpgradeMethod;
using M = UpgradeMethod;

// Path of the fixture's own device; the looping cases plug their devices under other paths so they
// do not clash with it.
constexpr char kPath[] = "/emu/query/0";

class VersionQuery : public testing::Test {
 protected:
  // Every case starts with one shown device plugged at kPath, which the single-device cases script
  // directly through device_.
  void SetUp() override {
    runtime::set_time_factor(0);
    device_ = std::make_shared<CommandDevice>(hid_emu::models::shown_device(kPath));
    hid_emu::plug(device_);
  }
  void TearDown() override {
    // Recording is switched off here as well, so it never carries into the next case even when a
    // case, like the failed-send one, leaves it on.
    runtime::set_wait_recording(false);
    access_test::reset_state();
  }

  // Runs the query and returns its text; the entry keeps the values.
  std::string query(OpenDev& entry, std::vector<UpgradeMethod> methods) {
    return runtime::block_on(dev_cmd::query_device_info(std::move(methods), entry));
  }

  std::shared_ptr<CommandDevice> device_;
};

Bytes frame_of(std::vector<std::uint8_t> head) {
  Bytes f(66, 0);
  std::copy(head.begin(), head.end(), f.begin());
  return f;
}

// Most methods need the command echoed in byte 0 and read bytes 1 and 2 low byte first, so {0x80,
// 0x05, 0x01} gives 0x0105; a failed echo gives 0.
struct FirstCase {
  UpgradeMethod method;
  std::uint8_t command;
  Bytes reply;
  std::uint16_t value;
};

// The USB query of every method: the command sent and the value read from the reply.
const FirstCase kFirstCases[] = {
    {M::KPX, 0x80, {0x80, 0x05, 0x01}, 0x0105},
    {M::KPX, 0x80, {0x81, 0x05, 0x01}, 0},  // echo check fails
    {M::KPX24, 0x80, {0x80, 0x22, 0x11}, 0x1122},
    {M::YC3016A, 0x80, {0x80, 0x01, 0x00}, 0x0001},
    {M::OLED, 0x80, {0x80, 0xFF, 0xFF}, 0xFFFF},
    {M::MLED, 0x80, {0x80, 0x10, 0x00}, 0x0010},
    {M::MOUSE, 0x80, {0x80, 0x00, 0x02}, 0x0200},
    {M::DANGLE1K, 0xF0, {0x34, 0x12}, 0x1234},  // bytes 0..1, no echo check
    {M::MOUSE8K, 0xAD, {0xAD, 0x05, 0x01}, 0x0105},
    {M::MOUSE8K, 0xAD, {0x80, 0x05, 0x01}, 0},  // replies 80 instead of AD
    {M::MOUSE8KRF, 0x80, {0x80, 0x03, 0x00}, 0x0003},
    {M::DANGLE4K, 0xF0, {0xF0, 0x00, 0x02}, 0x0200},
    {M::DANGLE4K, 0xF0, {0x34, 0x12}, 0},  // DANGLE4K checks the echo
    {M::DANGLE4KRF, 0x80, {0x80, 0x07, 0x00}, 0x0007},
    {M::KEYBOARD8K, 0xF0, {0xF0, 0x05, 0x01}, 0x0105},
    {M::KEYBOARD8KRF, 0x80, {0x80, 0x09, 0x00}, 0x0009},
    {M::NORDICDANGLE, 0xF0, {0x34, 0x12}, 0x3412},  // big-endian
    {M::NORDICKEYBOARD, 0x80, {0x80, 0x01, 0x01}, 0x0101},
    {M::FLASH, 0x80, {0x80, 0x02, 0x00}, 0x0002},
    {M::YC3123, 0x8F, {0x8F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x34, 0x12}, 0x1234},  // bytes 7..8
    {M::BK100, 0x80, {0x80, 0x0A, 0x00}, 0x000A},
    {M::TOUCHSCREEN, 0x80, {0x80, 0x0B, 0x00}, 0x000B},
    {M::YC3123DANGLE, 0x80, {0x80, 0x0C, 0x00}, 0x000C},
    {M::PAN101, 0xF0, {0x78, 0x56}, 0x5678},
    {M::PAN108, 0x8F, {0x00, 0, 0, 0, 0, 0, 0, 0x02, 0x01}, 0x0102},
    {M::Unknow, 0x80, {0x80, 0x0D, 0x00}, 0x000D},
};

// Upper-case hex without leading zeros, as the version text shows it: 0x0105 gives "105" and 0
// gives "0". At most four digits plus the terminator fit in buf.
std::string hex(std::uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

TEST_F(VersionQuery, FirstQueryByOwnMethod) {
  for (const auto& c : kFirstCases) {
    SCOPED_TRACE(upgrade::method::method_name(c.method) + " reply " + std::to_string(c.reply[0]));
    // A path other than kPath, so this per-case device does not clash with the fixture's device
    // already plugged there.
    auto device = std::make_shared<CommandDevice>(hid_emu::models::shown_device("/emu/query/first"));
    hid_emu::plug(device);
    device->answer(c.command, c.reply);
    OpenDev entry = access_test::open_entry("/emu/query/first", c.method);

    // Recording is on only around the query, so the waits taken are the query's own.
    runtime::set_wait_recording(true);
    // The list does not choose the first query: a list holding another method changes nothing.
    const std::string text = query(entry, {M::KPX});
    const auto waits = runtime::take_waits();
    runtime::set_wait_recording(false);

    EXPECT_EQ(text, "Version: USBV" + hex(c.value));
    EXPECT_EQ(entry.dev.versions[device_manage::kVersionUsb], c.value);
    const std::uint8_t sum = static_cast<std::uint8_t>(~c.command);
    // Exactly one frame is sent: the command with its complement in byte 7, e.g. 0x80 with 0x7F
    // and 0xAD with 0x52.
    EXPECT_EQ(device->frames(), std::vector<Bytes>{frame_of({c.command, 0, 0, 0, 0, 0, 0, sum})});
    // The first query alone makes two 10 ms waits; each further part adds another pair.
    EXPECT_EQ(waits, (std::vector<Wait>{{WaitKind::Async, 10}, {WaitKind::Async, 10}}));
    hid_emu::unplug("/emu/query/first");
  }
}

// In a further case, answers scripts one reply per command byte, and frames gives the expected
// frame heads in send order, padded to 66 bytes later. stored holds only the slots checked, and
// waits holds the lengths in ms of the expected Async waits.
struct FurtherCase {
  const char* name;
  UpgradeMethod own;
  std::vector<UpgradeMethod> list;
  std::map<std::uint8_t, Bytes> answers;
  std::vector<Bytes> frames;  // frame heads, in order
  std::string text;
  std::vector<std::pair<device_manage::VersionSlot, std::uint16_t>> stored;
  std::vector<std::uint64_t> waits;
};

const FurtherCase kFurtherCases[] = {
    {"mouse over the receiver",
     M::MOUSE8K,
     {M::MOUSE8KRF},
     {{0xAD, {0xAD, 0x05, 0x01}}, {0x80, {0x80, 0x12, 0x00}}},
     {{0xAD, 0, 0, 0, 0, 0, 0, 0x52}, {0x80, 0, 0, 0, 0, 0, 0, 0x7F}},
     "Version: USBV105-MouseV12",
     {{device_manage::kVersionUsb, 0x0105}, {device_manage::kVersionRf, 0x0012}},
     {10, 10, 10, 10}},
    {"keyboard over the receiver",
     M::KEYBOARD8K,
     {M::KEYBOARD8KRF},
     {{0xF0, {0xF0, 0x01, 0x02}}, {0x80, {0x80, 0x0F, 0x00}}},
     {{0xF0, 0, 0, 0, 0, 0, 0, 0x0F}, {0x80, 0, 0, 0, 0, 0, 0, 0x7F}},
     "Version: USBV201-KeyboardVF",
     {{device_manage::kVersionUsb, 0x0201}, {device_manage::kVersionRf, 0x000F}},
     {10, 10, 10, 10}},
    {"receiver's own 2.4 GHz version in decimal",
     M::DANGLE4K,
     {M::DANGLE4KRF},
     {{0xF0, {0xF0, 0x00, 0x02}}, {0xFB, {0x00, 0x00, 0x00, 0x12}}},
     {{0xF0, 0, 0, 0, 0, 0, 0, 0x0F}, {0xFB, 0, 0, 0, 0, 0, 0, 0x04}},
     "Version: USBV200-DongleV18",
     {{device_manage::kVersionUsb, 0x0200}, {device_manage::kVersionRf, 0x0012}},
     {10, 10, 10, 10}},
    {"only the first RF method of the list is queried",
     M::MOUSE8K,
     {M::KPX, M::MOUSE8KRF, M::DANGLE4KRF},
     {{0xAD, {0xAD, 0x01, 0x00}}, {0x80, {0x80, 0x02, 0x00}}, {0xFB, {0, 0, 0, 9}}},
     {{0xAD, 0, 0, 0, 0, 0, 0, 0x52}, {0x80, 0, 0, 0, 0, 0, 0, 0x7F}},
     "Version: USBV1-MouseV2",
     {{device_manage::kVersionRf, 0x0002}},
     {10, 10, 10, 10}},
    {"Nordic part with the longer reply wait",
     M::KPX,
     {M::NORDICKEYBOARD},
     {{0x80, {0x80, 0x01, 0x00}}, {0xC5, {0xC5, 0x03, 0x02}}},
     {{0x80, 0, 0, 0, 0, 0, 0, 0x7F}, {0xC5, 0, 0, 0, 0, 0, 0, 0x3A}},
     "Version: USBV1-NordicV203",
     {{device_manage::kVersionNordic, 0x0203}},
     {10, 10, 100, 10}},
    {"Nordic reply without its echo",
     M::KPX,
     {M::NORDICKEYBOARD},
     {{0x80, {0x80, 0x01, 0x00}}, {0xC5, {0xC4, 0x03, 0x02}}},
     {{0x80, 0, 0, 0, 0, 0, 0, 0x7F}, {0xC5, 0, 0, 0, 0, 0, 0, 0x3A}},
     "Version: USBV1-NordicV0",
     {{device_manage::kVersionNordic, 0}},
     {10, 10, 100, 10}},
    {"MLED part",
     M::KPX,
     {M::MLED},
     {{0x80, {0x80, 0x01, 0x00}}, {0xAE, {0xAE, 0x0A, 0x00}}},
     {{0x80, 0, 0, 0, 0, 0, 0, 0x7F}, {0xAE, 0, 0, 0, 0, 0, 0, 0x51}},
     "Version: USBV1-MLEDVA",
     {{device_manage::kVersionMled, 0x000A}},
     {10, 10, 100, 10}},
    {"flash alone: one AD query, shown as Flash",
     M::KPX,
     {M::FLASH},
     {{0x80, {0x80, 0x01, 0x00}}, {0xAD, {0xAD, 0x01, 0x02, 0x03, 0x04}}},
     {{0x80, 0, 0, 0, 0, 0, 0, 0x7F}, {0xAD, 0, 0, 0, 0, 0, 0, 0x52}},
     "Version: USBV1-Flash403",
     {{device_manage::kVersionFlash, 0x0403}},
     {10, 10, 100, 10}},
    {"OLED and flash from one query, OLED first",
     M::KPX,
     {M::FLASH, M::OLED},
     {{0x80, {0x80, 0x01, 0x00}}, {0xAD, {0xAD, 0x01, 0x02, 0x03, 0x04}}},
     {{0x80, 0, 0, 0, 0, 0, 0, 0x7F}, {0xAD, 0, 0, 0, 0, 0, 0, 0x52}},
     "Version: USBV1-OLEDV201-Flash403",
     {{device_manage::kVersionOled, 0x0201}, {device_manage::kVersionFlash, 0x0403}},
     {10, 10, 100, 10}},
    {"touch screen: its nine-byte command",
     M::KPX,
     {M::TOUCHSCREEN},
     {{0x80, {0x80, 0x01, 0x00}}, {0xAD, {0xAD, 0x21, 0x00}}},
     {{0x80, 0, 0, 0, 0, 0, 0, 0x7F}, {0xAD, 0, 0, 0, 0, 0, 0, 0x52, 0x01}},
     "Version: USBV1-TouchScreenV21",
     {{device_manage::kVersionTouchScreen, 0x0021}},
     {10, 10, 100, 10}},
    {"every part, in the fixed order",
     M::MOUSE8K,
     {M::TOUCHSCREEN, M::FLASH, M::MLED, M::NORDICKEYBOARD, M::OLED, M::MOUSE8KRF},
     {{0xAD, {0xAD, 0x01, 0x02, 0x03, 0x04}}, {0x80, {0x80, 0x05, 0x00}}, {0xC5, {0xC5, 0x06, 0x00}},
      {0xAE, {0xAE, 0x07, 0x00}}},
     {{0xAD, 0, 0, 0, 0, 0, 0, 0x52}, {0x80, 0, 0, 0, 0, 0, 0, 0x7F}, {0xC5, 0, 0, 0, 0, 0, 0, 0x3A},
      {0xAE, 0, 0, 0, 0, 0, 0, 0x51}, {0xAD, 0, 0, 0, 0, 0, 0, 0x52}, {0xAD, 0, 0, 0, 0, 0, 0, 0x52, 0x01}},
     "Version: USBV201-MouseV5-NordicV6-MLEDV7-OLEDV201-Flash403-TouchScreenV201",
     {{device_manage::kVersionUsb, 0x0201},
      {device_manage::kVersionRf, 0x0005},
      {device_manage::kVersionNordic, 0x0006},
      {device_manage::kVersionMled, 0x0007},
      {device_manage::kVersionOled, 0x0201},
      {device_manage::kVersionFlash, 0x0403},
      {device_manage::kVersionTouchScreen, 0x0201}},
     {10, 10, 10, 10, 100, 10, 100, 10, 100, 10, 100, 10}},
    {"an empty list runs the first query only",
     M::KPX,
     {},
     {{0x80, {0x80, 0x01, 0x00}}},
     {{0x80, 0, 0, 0, 0, 0, 0, 0x7F}},
     "Version: USBV1",
     {{device_manage::kVersionUsb, 0x0001}},
     {10, 10}},
};

// Further parts go out in one fixed order, whatever the list order: RF, Nordic, MLED, one 0xAD
// query for OLED and flash, then the touch screen. Each exchange adds a pair of waits: 10 ms for
// an RF reply or 100 for any other part, then 10. OLED takes bytes 1 and 2 and flash bytes 3 and 4
// of the same 0xAD reply, so {0xAD, 0x01, 0x02, 0x03, 0x04} gives OLEDV201 and Flash403. The
// DANGLE4KRF value is shown in decimal, 0x12 as 18.
TEST_F(VersionQuery, FurtherPartsByList) {
  for (const auto& c : kFurtherCases) {
    SCOPED_TRACE(c.name);
    auto device = std::make_shared<CommandDevice>(hid_emu::models::shown_device("/emu/query/further"));
    hid_emu::plug(device);
    // Replies are keyed by command byte only, so every 0xAD exchange in a case gets the same
    // reply, the MOUSE8K USB query and the touch-screen query included.
    for (const auto& [cmd, reply] : c.answers) device->answer(cmd, reply);
    OpenDev entry = access_test::open_entry("/emu/query/further", c.own);

    runtime::set_wait_recording(true);
    const std::string text = query(entry, c.list);
    const auto waits = runtime::take_waits();
    runtime::set_wait_recording(false);

    EXPECT_EQ(text, c.text);
    std::vector<Bytes> expected_frames;
    // Heads are padded here so the table can list only their leading bytes.
    for (const auto& head : c.frames) expected_frames.push_back(frame_of(head));
    EXPECT_EQ(device->frames(), expected_frames);
    // Only the listed slots are checked; the others may hold anything.
    for (const auto& [slot, value] : c.stored) EXPECT_EQ(entry.dev.versions[slot], value) << "slot " << slot;
    std::vector<Wait> expected_waits;
    for (auto ms : c.waits) expected_waits.push_back({WaitKind::Async, ms});
    EXPECT_EQ(waits, expected_waits);
    hid_emu::unplug("/emu/query/further");
  }
}

// Every read fails, so each part queried reads as 0 and shows as V0, while the flash slot, never
// queried, stays empty. The failure is printed with "Read Msg Error: ".
TEST_F(VersionQuery, SilentDeviceGivesZeroForEveryPart) {
  // Enough failed reads to cover every exchange of this query.
  device_->fail_gets(1000);
  OpenDev entry = access_test::open_entry(kPath, M::DANGLE4K);
  std::string text;
  const std::string out = access_test::capture_stdout(
      [&] { text = query(entry, {M::DANGLE4KRF, M::NORDICKEYBOARD, M::OLED}); });
  EXPECT_EQ(text, "Version: USBV0-DongleV0-NordicV0-OLEDV0");
  EXPECT_EQ(entry.dev.versions[device_manage::kVersionUsb], std::optional<std::uint16_t>(0));
  EXPECT_EQ(entry.dev.versions[device_manage::kVersionRf], std::optional<std::uint16_t>(0));
  EXPECT_EQ(entry.dev.versions[device_manage::kVersionNordic], std::optional<std::uint16_t>(0));
  EXPECT_EQ(entry.dev.versions[device_manage::kVersionOled], std::optional<std::uint16_t>(0));
  EXPECT_FALSE(entry.dev.versions[device_manage::kVersionFlash].has_value());
  EXPECT_NE(out.find("Read Msg Error: "), std::string::npos);
}

TEST_F(VersionQuery, NoAnswerAtAllGivesUsbZero) {
  // Only the first read fails, and with an empty list that is the only read made.
  device_->fail_gets(1);
  OpenDev entry = access_test::open_entry(kPath, M::KPX);
  EXPECT_EQ(query(entry, {}), "Version: USBV0");
  EXPECT_EQ(entry.dev.versions[device_manage::kVersionUsb], std::optional<std::uint16_t>(0));
}

TEST_F(VersionQuery, FailedSendSkipsTheReadButNotTheNextSteps) {
  // The first send, that of the USB query, fails: its read and reply wait are skipped and the USB
  // value becomes 0, yet the Nordic exchange still runs.
  device_->fail_sends(1);
  device_->answer(0xC5, {0xC5, 0x09, 0x00});
  OpenDev entry = access_test::open_entry(kPath, M::KPX);
  runtime::set_wait_recording(true);
  const std::string text = query(entry, {M::NORDICKEYBOARD});
  const auto waits = runtime::take_waits();
  EXPECT_EQ(text, "Version: USBV0-NordicV9");
  // No reply wait after the failed send: the step pause, then the Nordic exchange.
  EXPECT_EQ(waits, (std::vector<Wait>{{WaitKind::Async, 10}, {WaitKind::Async, 100}, {WaitKind::Async, 10}}));
}

TEST_F(VersionQuery, PartsNotQueriedKeepTheirValues) {
  device_->answer(0x80, {0x80, 0x02, 0x00});
  OpenDev entry = access_test::open_entry(kPath, M::KPX);
  // Preset slots: the query overwrites USB and leaves MLED as it is, while RF, never set, stays
  // empty.
  entry.dev.versions[device_manage::kVersionMled] = 0x0033;
  entry.dev.versions[device_manage::kVersionUsb] = 0x0099;
  // The text lists only the parts queried in this call, not the MLED value already stored.
  EXPECT_EQ(query(entry, {}), "Version: USBV2");
  EXPECT_EQ(entry.dev.versions[device_manage::kVersionUsb], std::optional<std::uint16_t>(0x0002));
  EXPECT_EQ(entry.dev.versions[device_manage::kVersionMled], std::optional<std::uint16_t>(0x0033));
  EXPECT_FALSE(entry.dev.versions[device_manage::kVersionRf].has_value());
}

}  // namespace
