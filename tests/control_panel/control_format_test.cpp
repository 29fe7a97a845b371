// The device-row title rule and the percentage text of the progress row.
#include "ui_shell/control_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using ui_shell::control_format::device_title;
using ui_shell::control_format::percent_text;

// One row of the title table: the kind is a plain int so that values outside the enum can be fed
// in, with the exact text and colour the title must have.
struct TitleCase {
  int kind;
  std::int32_t dev_id;
  const char* text;
  QColor color;
};

class TitleRule : public testing::TestWithParam<TitleCase> {};

// Besides comparing the whole colour, the alpha is checked on its own, so a title colour that is
// not fully opaque shows up as a separate failure.
TEST_P(TitleRule, TextAndColourPerKind) {
  const TitleCase& c = GetParam();
  const auto title = device_title(c.kind, c.dev_id);
  EXPECT_EQ(title.text.toStdString(), c.text);
  EXPECT_EQ(title.color, c.color);
  EXPECT_EQ(title.color.alpha(), 255);
}

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kRed(0xFF, 0x00, 0x00);

// Kind 0 prints the id in plain decimal, including zero, negatives and the int32 minimum. Kinds 1
// and 2 print fixed names whatever the id. Every other kind tried (3, 255, -1) gives the red
// unknown title. Only kinds 0 and 1 are white.
INSTANTIATE_TEST_SUITE_P(
    Table, TitleRule,
    testing::Values(TitleCase{0, 1234, "Deivce ID:1234", kWhite}, TitleCase{0, -1, "Deivce ID:-1", kWhite},
                    TitleCase{0, 0, "Deivce ID:0", kWhite},
                    TitleCase{0, std::numeric_limits<std::int32_t>::min(), "Deivce ID:-2147483648", kWhite},
                    TitleCase{0, 2000000000, "Deivce ID:2000000000", kWhite},  // no thousands separator
                    TitleCase{1, 1234, "Dongle Deivce", kWhite}, TitleCase{2, 1234, "Boot Deivce", kRed},
                    TitleCase{3, 0, "Unknown Deivce", kRed}, TitleCase{255, 0, "Unknown Deivce", kRed},
                    TitleCase{-1, 0, "Unknown Deivce", kRed}));

struct PercentCase {
  double fraction;
  const char* text;
};

class PercentText : public testing::TestWithParam<PercentCase> {};

TEST_P(PercentText, WholePercentRoundedHalfAwayFromZero) {
  EXPECT_EQ(percent_text(GetParam().fraction).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PercentText,
    testing::Values(PercentCase{0.0, "0%"}, PercentCase{1.0, "100%"}, PercentCase{0.5, "50%"},
                    PercentCase{0.125, "13%"},  // 12.5 goes up, not to the even 12
                    PercentCase{0.375, "38%"}, PercentCase{0.135, "14%"},
                    // The store holds a float; the panel widens it before scaling.
                    PercentCase{static_cast<double>(0.42f), "42%"}, PercentCase{static_cast<double>(0.125f), "13%"},
                    PercentCase{static_cast<double>(0.05f), "5%"}, PercentCase{1.5, "150%"},
                    PercentCase{-0.004, "0%"}, PercentCase{-0.125, "-13%"}, PercentCase{0.994, "99%"},
                    PercentCase{123456.0, "12345600%"}));

// Only kind and id are set, and the int is cast straight to UiDKind so that out-of-range kinds
// such as 200 reach the formatter.
ui_shell::UiDDev row_of(int kind, std::int32_t dev_id) {
  ui_shell::UiDDev row;
  row.kind = static_cast<ui_shell::UiDKind>(kind);
  row.dev_id = dev_id;
  return row;
}

// The QML-facing object must agree with the free functions row by row. Whether a row is a boot
// device depends on the kind alone: kind 2 with id 0 is one, kind 0 with id 2 is not.
TEST(ControlFormatObject, AnswersForWholeRows) {
  ui_shell::ControlFormat format;
  EXPECT_EQ(format.title_text(row_of(2, 7)), QStringLiteral("Boot Deivce"));
  EXPECT_EQ(format.title_color(row_of(2, 7)), kRed);
  EXPECT_EQ(format.title_text(row_of(0, 42)), QStringLiteral("Deivce ID:42"));
  EXPECT_EQ(format.title_color(row_of(0, 42)), kWhite);
  EXPECT_EQ(format.title_text(row_of(200, 42)), QStringLiteral("Unknown Deivce"));
  EXPECT_TRUE(format.is_boot_device(row_of(2, 0)));
  EXPECT_FALSE(format.is_boot_device(row_of(0, 2)));
  EXPECT_FALSE(format.is_boot_device(row_of(1, 0)));
  EXPECT_EQ(format.percent_text(0.125), QStringLiteral("13%"));
}

}  // namespace
