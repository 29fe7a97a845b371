// Diagnostic value forms, the OTA frames and packet counts, the end-answer
// tests, the enter-boot command, and the progress targets of the contract.
#include "boot_family/fixture.h"

#include "upgrade/contract.h"
#include "upgrade/debug_format.h"
#include "upgrade/method/boot_entry.h"
#include "upgrade/method/ota.h"

#include <gtest/gtest.h>

namespace {

namespace fmt = upgrade::debug_format;
namespace ota = upgrade::method::ota;
using Bytes = std::vector<std::uint8_t>;

// As the cases show, f32 gives the shortest digits that read back to the same float, always with a
// digit after the point and with no exponent even for 1e20 or 1e-10.
TEST(DebugFormat, FloatsAreShortestWithADigitAfterThePoint) {
  const std::pair<float, const char*> cases[] = {
      {64.0f, "64.0"},         {1.25f, "1.25"},
      {0.0f, "0.0"},           {2.0f, "2.0"},
      {0.9765625f, "0.9765625"}, {12345.0f / 1024.0f, "12.055664"},
      {1.0f / 3.0f, "0.33333334"}, {1e20f, "100000000000000000000.0"},
      {1e-10f, "0.0000000001"}, {303.53125f, "303.53125"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(fmt::f32(v), text);
}

// size_kb divides the byte length by 1024 and formats the result like f32: 12345 bytes give
// 12345/1024 = 12.055664, and 63 bytes give 0.061523438.
TEST(DebugFormat, SizesInKib) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {65536, "64.0"}, {1280, "1.25"}, {0, "0.0"}, {12345, "12.055664"}, {2048, "2.0"}, {1000, "0.9765625"},
      {63, "0.061523438"}};
  for (const auto& [len, text] : cases) EXPECT_EQ(fmt::size_kb(len), text) << len;
}

TEST(DebugFormat, ByteListsAndOptionalAnswers) {
  EXPECT_EQ(fmt::bytes(Bytes{}), "[]");
  EXPECT_EQ(fmt::bytes(Bytes{1, 2, 255}), "[1, 2, 255]");
  EXPECT_EQ(fmt::optional_bytes(std::nullopt), "None");
  EXPECT_EQ(fmt::optional_bytes(Bytes{0, 171}), "Some([0, 171])");
  // hex_byte always gives two lower-case digits after "0x".
  EXPECT_EQ(fmt::hex_byte(0x7F), "0x7f");
  EXPECT_EQ(fmt::hex_byte(0x00), "0x00");
}

TEST(OtaFrames, StartAndEndFrames) {
  // After 0xBA and the command byte, 0xC0 for start and 0xC2 for end, the first argument follows
  // as 16 bits and each later argument as 32 bits, all little-endian.
  EXPECT_EQ(ota::cmd_ota_start(2, 100), (Bytes{0xBA, 0xC0, 0x02, 0x00, 0x64, 0x00, 0x00, 0x00}));
  EXPECT_EQ(ota::cmd_ota_start(0, 0), (Bytes{0xBA, 0xC0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ota::cmd_ota_end(2, 0x04030201, 100),
            (Bytes{0xBA, 0xC2, 0x02, 0x00, 0x01, 0x02, 0x03, 0x04, 0x64, 0x00, 0x00, 0x00}));
  EXPECT_EQ(ota::cmd_ota_end(0, 0, 0), (Bytes{0xBA, 0xC2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Counts above 65,535 keep their low 16 bits; the length stays whole.
  EXPECT_EQ(ota::cmd_ota_start(65538, 4194404), (Bytes{0xBA, 0xC0, 0x02, 0x00, 0x64, 0x00, 0x40, 0x00}));
}

// packet_count is the length over 64, rounded up: 376352 / 64 = 5880.5, so 5881, and zero bytes
// give zero packets.
TEST(OtaFrames, PacketCountsAndSums) {
  const std::pair<std::uint64_t, std::uint32_t> counts[] = {
      {0, 0}, {1, 1}, {63, 1}, {64, 1}, {65, 2}, {100, 2}, {376352 - 0x10000, 4857}, {376352, 5881},
      {16777216 + 1, 262145}};
  for (const auto& [len, count] : counts) EXPECT_EQ(ota::packet_count(len), count) << len;
  EXPECT_EQ(ota::byte_sum(Bytes{}), 0u);
  EXPECT_EQ(ota::byte_sum(Bytes(0x1000, 0x01)), 0x1000u);
  // byte_sum wraps at 32 bits: 0xFF times 0x1000001 exceeds that, so the expected value is
  // truncated the same way.
  EXPECT_EQ(ota::byte_sum(Bytes(0x1000000 + 1, 0xFF)), static_cast<std::uint32_t>(0xFFull * 0x1000001));
}

TEST(OtaFrames, EndAnswerTests) {
  auto answer = [](std::initializer_list<std::pair<std::size_t, std::uint8_t>> set) {
    // Builds a 64-byte zero answer with the given positions set.
    Bytes a(64, 0);
    for (auto [i, v] : set) a[i] = v;
    return std::optional<Bytes>(a);
  };
  struct Case {
    std::optional<Bytes> a;
    bool byte4, kpx;
  };
  // end_byte4_accepted needs 0x55 at byte 4, and end_kpx_accepted also needs 0xAB at byte 0. No
  // answer fails both, while end_not_judged succeeds in every case.
  const Case cases[] = {
      {answer({{0, 0xAB}, {4, 0x55}}), true, true},
      {answer({{4, 0x55}}), true, false},           // byte 0 other than AB
      {answer({{0, 0xAB}, {3, 0x55}}), false, false},  // 55 elsewhere
      {answer({{0, 0xAB}, {4, 0x54}}), false, false},
      {std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ota::end_byte4_accepted(c.a).ok(), c.byte4);
    EXPECT_EQ(ota::end_kpx_accepted(c.a).ok(), c.kpx);
    EXPECT_TRUE(ota::end_not_judged(c.a).ok());
  }
  EXPECT_EQ(ota::end_byte4_accepted(std::nullopt).error().text(),
            "升级失败, 请插拔设备重试(Upgrade failed, please plug and unplug the device and try again)");
}

TEST(EnterBoot, CommandWireBytesAndLine) {
  namespace m = upgrade::method;
  EXPECT_EQ(m::enter_boot_command(), (Bytes{0x7F, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00, 0x00}));
  // The wire form differs from the command only in its last byte, and the log line lists those
  // wire bytes.
  EXPECT_EQ(m::enter_boot_wire_bytes(), (Bytes{0x7F, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00, 0x82}));
  EXPECT_EQ(m::enter_boot_line(), "发进入boot命令 0x7f , 0x55 , 0xaa , 0x55 , 0xaa, 0x00, 0x00, 0x82\n");
}

TEST(Contract, RangedProgressOfTheSecondOfThreeMethods) {
  boot_test::ProgressWindow window;
  // The arguments 1 and 3 map this run onto the second third of the bar: 0 gives 1/3, 0.5 gives
  // 1/3 + 0.5/3 = 0.5, and finish gives 2/3.
  auto second = upgrade::RangedProgress::for_method(window.weak(), "row", 1, 3);
  auto third = upgrade::RangedProgress::for_method(window.weak(), "row", 2, 3);
  second.report(0.0f);
  second.report(0.5f);
  second.finish();
  third.report(0.0f);
  const auto values = window.take_values();
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0], 1.0f / 3.0f);
  EXPECT_EQ(values[1], 0.5f);
  EXPECT_EQ(values[2], 2.0f / 3.0f);
  EXPECT_EQ(values[3], values[2]);  // the finish of one run is where the next begins
}

TEST(Contract, TargetsPostTheirKeyAndValue) {
  boot_test::ProgressWindow window;
  upgrade::Progress plain(window.target("path-a"));
  plain.report(0.25f);
  plain.finish();
  upgrade::Progress ranged(window.ranged(0.5f, 0.25f, "path-b"));
  ranged.report(0.5f);
  ranged.finish();
  // The plain target posts values unchanged and 1.0 on finish. ranged(0.5, 0.25, …) posts 0.5 +
  // 0.25·v, so 0.5 gives 0.625 and finish gives 0.75.
  EXPECT_EQ(window.take_values(), (std::vector<float>{0.25f, 1.0f, 0.625f, 0.75f}));
  ranged.report(1.0f);
  EXPECT_EQ(window.take_keys(), std::vector<std::string>{"path-b"});
  EXPECT_EQ(upgrade::Progress::fraction(3, 4), 0.75f);
}

TEST(Contract, PostsAfterTheWindowIsGoneDoNothing) {
  boot_test::ProgressWindow window;
  upgrade::ProgressTarget target = window.target();
  window.close();
  // Once the window is closed, reports and finish post nothing and raise no failure.
  target.report(0.5f);
  target.finish();
  EXPECT_EQ(window.take_values(), std::vector<float>{});
}

TEST(Contract, ErrorsShowTheirTextUnchanged) {
  EXPECT_EQ(upgrade::UpgradeError("bac0res failed").text(), "bac0res failed");
  EXPECT_EQ(upgrade::enter_boot_error().text(), "进入boot失败(Failed to enter boot)");
  EXPECT_EQ(upgrade::send_data_error().text(), "发送升级数据失败");
  EXPECT_EQ(upgrade::file_size_error().text(), "升级文件大小错误(Firmware file size is wrong)");
  EXPECT_EQ(upgrade::unknown_method_error().text(), "当前升级为Unknow, 无法升级!!!");
}

}  // namespace
