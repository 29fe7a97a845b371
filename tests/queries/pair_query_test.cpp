// The pairing-address and boot-id queries against a scripted command interface.

#include "access_fixture.h"
#include "dev_cmd/pair_query.h"
#include "hid_emu/models/access_models.h"
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using device_manage::OpenDev;
using hid_emu::Bytes;
using hid_emu::models::CommandDevice;
using upgrade::method::UpgradeMethod;
using M = UpgradeMethod;

constexpr char kPath[] = "/emu/pair/0";

// Expected sent frame: 66 bytes, the given head at the start and zeros after it.
Bytes frame_of(std::vector<std::uint8_t> head) {
  Bytes f(66, 0);
  std::copy(head.begin(), head.end(), f.begin());
  return f;
}

class PairQuery : public testing::Test {
 protected:
  void SetUp() override { runtime::set_time_factor(0); }
  void TearDown() override { access_test::reset_state(); }
};

// One setup for query_pair_address: the method and mode of the opened entry, at most one scripted
// exchange, and the exact text expected back.
struct PairCase {
  const char* name;
  UpgradeMethod method;
  std::uint8_t mode;
  std::optional<std::uint8_t> command;  // none: nothing may be sent
  std::optional<Bytes> reply;           // none: the read fails
  std::string text;
};

const std::string kError = "Address:Read Error!!!";

// MOUSE8K and MOUSE send 0xEF and print bytes 1 to 4, and byte 4 also picks the receiver text:
// 0x01 gives 1K, while 0x02 and 0xFF give 4K/8K. The dongle methods send 0xFB and print bytes 0 to
// 3, dropping a fifth byte. PAN108 and YC3123 send 0xFA and need 0xFA echoed in byte 0; they print
// bytes 1 to 4 and read byte 5, where 0x00 gives unpaired and 0x01 or 0x07 give paired. Mode 2 and
// the methods without a query send nothing and give the error text.
const PairCase kPairCases[] = {
    {"mouse with a 1K receiver", M::MOUSE8K, 1, 0xEF, Bytes{0x00, 0x11, 0x22, 0x33, 0x01},
     "Address:11 22 33 01 配对1K接收器(Pair 1K Receiver)"},
    {"mouse with a 4K/8K receiver", M::MOUSE8K, 1, 0xEF, Bytes{0x00, 0x11, 0x22, 0x33, 0x02},
     "Address:11 22 33 02 配对4K/8K接收器(Pair 4K/8K Receiver)"},
    {"MOUSE", M::MOUSE, 1, 0xEF, Bytes{0xEF, 0x01, 0xA2, 0x0B, 0xFF},
     "Address:01 A2 0B FF 配对4K/8K接收器(Pair 4K/8K Receiver)"},
    {"DANGLE4K", M::DANGLE4K, 1, 0xFB, Bytes{0x0A, 0x0B, 0x0C, 0x0D}, "Address:0A 0B 0C 0D"},
    {"DANGLE1K", M::DANGLE1K, 1, 0xFB, Bytes{0x01, 0x02, 0x03, 0x04, 0x05}, "Address:01 02 03 04"},
    {"YC3123DANGLE", M::YC3123DANGLE, 1, 0xFB, Bytes{0xAA, 0xBB, 0xCC, 0xDD}, "Address:AA BB CC DD"},
    {"PAN101", M::PAN101, 1, 0xFB, Bytes{0x10, 0x20, 0x30, 0x40}, "Address:10 20 30 40"},
    {"PAN108 unpaired", M::PAN108, 1, 0xFA, Bytes{0xFA, 0x01, 0x02, 0x03, 0x04, 0x00},
     "Address:01 02 03 04 未配对(Unpaired)"},
    {"PAN108 paired", M::PAN108, 1, 0xFA, Bytes{0xFA, 0x01, 0x02, 0x03, 0x04, 0x07},
     "Address:01 02 03 04 已配对(Paired)"},
    {"PAN108 without the echo", M::PAN108, 1, 0xFA, Bytes{0xFB, 0x01, 0x02, 0x03, 0x04, 0x07}, kError},
    {"YC3123 paired", M::YC3123, 1, 0xFA, Bytes{0xFA, 0x0F, 0x0E, 0x0D, 0x0C, 0x01},
     "Address:0F 0E 0D 0C 已配对(Paired)"},
    {"no answer", M::DANGLE4K, 1, 0xFB, std::nullopt, kError},
    {"boot device", M::MOUSE8K, 2, std::nullopt, Bytes{}, kError},
    {"KPX has no pairing query", M::KPX, 1, std::nullopt, Bytes{}, kError},
    {"OLED has no pairing query", M::OLED, 1, std::nullopt, Bytes{}, kError},
    {"TOUCHSCREEN has no pairing query", M::TOUCHSCREEN, 1, std::nullopt, Bytes{}, kError},
    {"MOUSE8KRF has no pairing query", M::MOUSE8KRF, 1, std::nullopt, Bytes{}, kError},
};

TEST_F(PairQuery, AddressTextsAndCommands) {
  for (const auto& c : kPairCases) {
    SCOPED_TRACE(c.name);
    // A fresh device for each case, so frames() holds only this case's sends; it is unplugged at
    // the end so the next case can plug at the same path.
    auto device = std::make_shared<CommandDevice>(hid_emu::models::shown_device(kPath));
    hid_emu::plug(device);
    // Cases without a command script no answer, so any frame the query sent anyway would show up
    // in frames().
    if (c.command) device->answer_once(*c.command, c.reply);
    OpenDev entry = access_test::open_entry(kPath, c.method, c.mode);
    std::string text;
    // The query's printed output is captured and not checked.
    access_test::capture_stdout([&] { text = runtime::block_on(dev_cmd::query_pair_address(entry)); });
    EXPECT_EQ(text, c.text);
    if (c.command) {
      // Byte 7 of the frame is the bitwise complement of the command, e.g. 0xEF gives 0x10 and
      // 0xFB gives 0x04.
      const std::uint8_t sum = static_cast<std::uint8_t>(~*c.command);
      EXPECT_EQ(device->frames(), std::vector<Bytes>{frame_of({*c.command, 0, 0, 0, 0, 0, 0, sum})});
    } else {
      EXPECT_TRUE(device->frames().empty());
    }
    hid_emu::unplug(kPath);
  }
}

// Builds a boot-id reply: eight head bytes, from which the expected id and version come, then the
// model bytes from offset 8 on.
Bytes boot_reply(Bytes model) {
  Bytes r(8 + model.size(), 0);
  const std::uint8_t head[] = {0x00, 0x00, 0x39, 0x30, 0x00, 0x00, 0x02, 0x01};
  std::copy(std::begin(head), std::end(head), r.begin());
  std::copy(model.begin(), model.end(), r.begin() + 8);
  return r;
}

TEST_F(PairQuery, BootIdOfTheFamiliesThatHaveOne) {
  const Bytes model = {0x50, 0x41, 0x4E, 0x31, 0x30, 0x38, 0, 0, 0, 0, 0, 0};
  // The twelve model bytes pass through as they are, so the six trailing zero bytes stay in the
  // text as six NUL characters and are not trimmed.
  const std::string expected = std::string("BOOT-ID:12345; Version:V102; 型号:PAN108") + std::string(6, '\0');
  // The same reply must give the same text for each of the three families.
  for (auto method : {M::YC3123, M::PAN101, M::PAN108}) {
    SCOPED_TRACE(upgrade::method::method_name(method));
    auto device = std::make_shared<CommandDevice>(hid_emu::models::boot_device(kPath));
    hid_emu::plug(device);
    device->answer(0xBA, boot_reply(model));
    OpenDev entry = access_test::open_entry(kPath, method, device_manage::kModeBoot);
    EXPECT_EQ(runtime::block_on(dev_cmd::query_boot_id(entry)), expected);
    // Sent without a checksum.
    EXPECT_EQ(device->frames(), std::vector<Bytes>{frame_of({0xBA, 0xFF})});
    hid_emu::unplug(kPath);
  }
}

TEST_F(PairQuery, BootIdModelBytesAreCharactersOfTheirCode) {
  auto device = std::make_shared<CommandDevice>(hid_emu::models::boot_device(kPath));
  hid_emu::plug(device);
  // Bytes 2 to 5, all 0xFF, give the largest 32-bit id, 4294967295, and zero bytes 6 and 7 give
  // V0. From byte 8 on, each byte becomes the character with that code, so 0xE9 becomes U+00E9 and
  // 0x7F stays a control character; nothing is dropped or replaced.
  const Bytes r = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xE9, 0x41,
                   0x7F, 0x80, 0xFF, 0x20, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36};
  device->answer(0xBA, r);
  OpenDev entry = access_test::open_entry(kPath, M::PAN108, device_manage::kModeBoot);
  EXPECT_EQ(runtime::block_on(dev_cmd::query_boot_id(entry)),
            "BOOT-ID:4294967295; Version:V0; 型号:\u00E9A\x7F\u0080\u00FF 123456");
}

TEST_F(PairQuery, BootIdOfOtherFamiliesOrWithoutAnswerIsEmpty) {
  auto device = std::make_shared<CommandDevice>(hid_emu::models::boot_device(kPath));
  hid_emu::plug(device);
  device->answer(0xBA, boot_reply(Bytes(12, 0x41)));
  // An entry whose method is MOUSE8K gets an empty text although a full reply is scripted.
  OpenDev entry = access_test::open_entry(kPath, M::MOUSE8K, device_manage::kModeBoot);
  EXPECT_EQ(runtime::block_on(dev_cmd::query_boot_id(entry)), "");
  EXPECT_EQ(device->frames(), std::vector<Bytes>{frame_of({0xBA, 0xFF})});  // sent all the same

  OpenDev pan = access_test::open_entry(kPath, M::PAN108, device_manage::kModeBoot);
  // One failed read for PAN108 also gives an empty text; the variable starts non-empty so that the
  // assignment can be seen.
  device->answer_once(0xBA, std::nullopt);
  std::string text = "unchanged";
  access_test::capture_stdout([&] { text = runtime::block_on(dev_cmd::query_boot_id(pan)); });
  EXPECT_EQ(text, "");
}

// Each byte becomes exactly two upper-case digits with a leading zero kept; an empty input gives
// an empty list.
TEST(BytesToHexStrings, TwoUpperCaseDigitsPerByte) {
  const std::uint8_t bytes[] = {0x01, 0xA2, 0x0B, 0xFF, 0x00};
  EXPECT_EQ(dev_cmd::bytes_to_hex_strings(bytes), (std::vector<std::string>{"01", "A2", "0B", "FF", "00"}));
  EXPECT_TRUE(dev_cmd::bytes_to_hex_strings({}).empty());
}

}  // namespace
