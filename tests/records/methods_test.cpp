/*
 * Pins the method and category tables. Every method code except the last, Unknow, has a name that
 * parses back to the same code, and parsing matches the whole text exactly, case and whitespace
 * included. It also fixes which three methods have a receiver variant, the seven category names
 * with kNoCategory as 7, and the printed forms used for debugging.
 */
#include "upgrade/method/methods.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using upgrade::method::UpgradeMethod;
namespace m = upgrade::method;

// Names in code order from 0, so the index equals the code; Unknow, the last code, is not listed.
const char* const kNames[] = {"KPX",          "KPX24",       "YC3016A",        "OLED",         "MLED",
                              "MOUSE",        "DANGLE1K",    "MOUSE8K",        "MOUSE8KRF",    "DANGLE4K",
                              "DANGLE4KRF",   "KEYBOARD8K",  "KEYBOARD8KRF",   "NORDICDANGLE", "NORDICKEYBOARD",
                              "FLASH",        "YC3123",      "BK100",          "TOUCHSCREEN",  "YC3123DANGLE",
                              "PAN101",       "PAN108"};

TEST(Methods, EveryNameRoundTrips) {
  // Adding a method without a name here fails to compile.
  static_assert(std::size(kNames) == m::kMethodCount - 1);
  for (int code = 0; code < m::kMethodCount - 1; ++code) {
    const auto method = static_cast<UpgradeMethod>(code);
    EXPECT_EQ(m::method_name(method), kNames[code]);
    EXPECT_EQ(m::parse_method_name(kNames[code]), method) << kNames[code];
  }
  EXPECT_EQ(m::method_name(UpgradeMethod::Unknow), "Unknow");
}

TEST(Methods, OtherTextsAreUnknow) {
  for (const char* text : {"mouse8k", " MOUSE8K", "MOUSE8K\n", "MOUSE8K ", "Unknow", "", "UNKNOW", "Mouse8K"})
    EXPECT_EQ(m::parse_method_name(text), UpgradeMethod::Unknow) << '"' << text << '"';
  // A NUL byte at the end of the text is not ignored, so the text no longer matches KPX.
  EXPECT_EQ(m::parse_method_name(std::string("KPX\0", 4)), UpgradeMethod::Unknow);
  EXPECT_EQ(m::parse_method_name("MOUSE8K"), UpgradeMethod::MOUSE8K);
  EXPECT_EQ(static_cast<int>(m::parse_method_name("MOUSE8K")), 7);
}

TEST(Methods, ReceiverVariants) {
  const std::pair<UpgradeMethod, UpgradeMethod> with_variant[] = {
      {UpgradeMethod::MOUSE8K, UpgradeMethod::MOUSE8KRF},
      {UpgradeMethod::DANGLE4K, UpgradeMethod::DANGLE4KRF},
      {UpgradeMethod::KEYBOARD8K, UpgradeMethod::KEYBOARD8KRF},
  };
  // Runs up to kMethodCount so that Unknow is included and must map to Unknow.
  for (int code = 0; code < m::kMethodCount; ++code) {
    const auto method = static_cast<UpgradeMethod>(code);
    UpgradeMethod want = UpgradeMethod::Unknow;
    for (const auto& [from, to] : with_variant)
      if (from == method) want = to;
    EXPECT_EQ(m::rf_variant(method), want) << m::method_name(method);
  }
}

TEST(Methods, CategoriesRoundTrip) {
  const char* const texts[] = {"USB", "RF", "NORDIC", "MLED", "OLED", "TOUCHSCREEN", "FLASH"};
  static_assert(std::size(texts) == m::kCategoryCount);
  for (int c = 0; c < m::kCategoryCount; ++c) {
    EXPECT_EQ(m::parse_category(texts[c]), c);
    EXPECT_EQ(m::category_name(static_cast<m::FirmwareCategory>(c)), QString::fromLatin1(texts[c]));
  }
  for (const char* text : {"usb", "", " USB", "USB\n", "Usb", "NORDIC2"}) EXPECT_EQ(m::parse_category(text), m::kNoCategory);
  EXPECT_EQ(m::kNoCategory, 7);
}

TEST(Methods, DebugForms) {
  std::ostringstream one;
  one << UpgradeMethod::Unknow << ' ' << UpgradeMethod::MOUSE8KRF;
  EXPECT_EQ(one.str(), "Unknow MOUSE8KRF");
  EXPECT_EQ(m::debug_list({}), "[]");
  EXPECT_EQ(m::debug_list({UpgradeMethod::MOUSE8KRF}), "[MOUSE8KRF]");
  EXPECT_EQ(m::debug_list({UpgradeMethod::MOUSE8K, UpgradeMethod::DANGLE4KRF, UpgradeMethod::Unknow}),
            "[MOUSE8K, DANGLE4KRF, Unknow]");
}

}  // namespace
