/*
 * Checks the page's pure format rules against tables of inputs and expected results. The rules
 * covered are: how typed time text becomes the shown text and the stored delay, the fixed method
 * list, which methods show the chip note, which rows a chosen method shows, when rows lock, and
 * how a progress value becomes a percent. Each loop tags its failures with the input, so a failing
 * case names itself.
 */
#include "ui_shell/control_format.h"
#include "ui_shell/upgrade_tab_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

// Lets gtest print a QString in failure messages as quoted text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using ui_shell::upgrade_tab_format::TimeEdit;
namespace fmt = ui_shell::upgrade_tab_format;

// One time input: the typed text, the text shown back and the delay stored.
struct TimeCase {
  const char* typed;
  const char* shown;
  qint32 delay;
};

TEST(UpgradeTimeRule, TextAndDelayForEveryKindOfInput) {
  // Values above 100 show and store 100 ("150" gives 100). Leading zeros drop ("007" gives "7").
  // Empty text stays empty with delay 0. Fractions keep their text but store the whole part
  // ("12.7" gives 12). A value below the qint32 range stores its minimum.
  const TimeCase cases[] = {
      {"5", "5", 5},
      {"150", "100", 100},
      {"100", "100", 100},
      {"101", "100", 100},
      {"007", "7", 7},
      {"0", "0", 0},
      {"000", "0", 0},
      {"", "", 0},
      {"99999999999", "100", 100},
      // Texts the digits-only input never lets through, for completeness.
      {"12.7", "12.7", 12},
      {"2.50", "2.5", 2},
      {"1e1", "10", 10},
      {"abc", "abc", 0},
      {"-3", "-3", -3},
      {"+8", "8", 8},
      {"0x10", "0x10", 0},
      {" 5", " 5", 0},
      {"5.", "5", 5},
      {".5", "0.5", 0},
      {"1e-400", "0", 0},
      {"1e400", "100", 100},
      {"inf", "100", 100},
      {"nan", "NaN", 0},
      {"-1e12", "-1000000000000", std::numeric_limits<qint32>::min()},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.typed);
    const TimeEdit edit = fmt::upgrade_time_edit(QString::fromUtf8(c.typed));
    EXPECT_EQ(edit.text, QString::fromUtf8(c.shown));
    EXPECT_EQ(edit.delay, c.delay);
  }
}

TEST(MethodList, TwentyOneNamesWithoutMouseAndTheReceiverVariantOfYc3123) {
  const QStringList& names = fmt::method_names();
  ASSERT_EQ(names.size(), 21);
  EXPECT_EQ(names.front(), "KPX");
  EXPECT_EQ(names.at(9), "MOUSE8K");
  EXPECT_EQ(names.at(11), "DANGLE4K");
  EXPECT_EQ(names.back(), "Unknow");
  EXPECT_FALSE(names.contains("MOUSE"));
  EXPECT_FALSE(names.contains("YC3123DANGLE"));
  // Works on a copy, because removeDuplicates changes the list and returns how many names it
  // removed.
  QStringList unique = names;
  EXPECT_EQ(unique.removeDuplicates(), 0);
}

TEST(ChipNote, OnlyForTheThreeChipMethods) {
  for (const char* m : {"YC3123", "PAN101", "PAN108"}) EXPECT_TRUE(fmt::shows_chip_note(m)) << m;
  // Matching is exact and case-sensitive: lower case, a longer name with the same prefix, or an
  // empty string gets no note.
  for (const char* m : {"YC3016A", "KPX", "Unknow", "yc3123", "PAN1010", "", "YC3123DANGLE"})
    EXPECT_FALSE(fmt::shows_chip_note(m)) << m;
}

struct FilterCase {
  const char* chosen;
  const char* row_method;
  bool shown;
};

TEST(RowFilter, ChosenMethodAgainstTheRowsMethod) {
  // An RF method shows rows of its base method, not its own. MOUSE8K does not show MOUSE rows,
  // FLASH, MLED, OLED, TOUCHSCREEN and NORDICKEYBOARD show other methods' rows, and case matters.
  const FilterCase cases[] = {
      {"KPX", "KPX", true},
      {"KPX", "KPX24", false},
      {"KPX", "Unknow", false},
      {"FLASH", "Unknow", true},
      {"MLED", "KPX", true},
      {"OLED", "MOUSE", true},
      {"TOUCHSCREEN", "DANGLE1K", true},
      {"NORDICKEYBOARD", "BK100", true},
      {"KEYBOARD8KRF", "KEYBOARD8K", true},
      {"KEYBOARD8KRF", "KEYBOARD8KRF", false},
      {"MOUSE8KRF", "MOUSE8K", true},
      {"MOUSE8KRF", "MOUSE8KRF", false},
      {"DANGLE4KRF", "DANGLE4K", true},
      {"DANGLE4KRF", "DANGLE4KRF", false},
      {"MOUSE8K", "MOUSE", false},
      {"Unknow", "Unknow", true},
      {"kpx", "KPX", false},
  };
  for (const FilterCase& c : cases)
    EXPECT_EQ(fmt::row_fits_method(c.chosen, c.row_method), c.shown) << c.chosen << " / " << c.row_method;
}

TEST(RowLock, AnyUpgradeOrNoMethod) {
  // Any non-empty progress path locks the rows. With no path, a row locks only when its method is
  // exactly Unknow.
  EXPECT_FALSE(fmt::row_locked("", "KPX"));
  EXPECT_TRUE(fmt::row_locked("", "Unknow"));
  EXPECT_TRUE(fmt::row_locked("/dev/hidraw3", "KPX"));
  EXPECT_TRUE(fmt::row_locked("no such row", "KPX"));
  EXPECT_FALSE(fmt::row_locked("", "unknow"));
}

TEST(ProgressPercent, WidenedFractionRoundedHalfAwayFromZero) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.0f, "0%"}, {1.0f, "100%"}, {0.125f, "13%"}, {0.5f, "50%"}, {0.46f, "46%"}, {0.994f, "99%"}};
  // The float is widened before rounding: 0.125 gives 12.5, which rounds away from zero to 13%,
  // while 0.994 gives 99.4 and so 99%.
  for (const auto& c : cases)
    EXPECT_EQ(ui_shell::control_format::percent_text(double(c.value)), QString::fromLatin1(c.text)) << c.value;
}

}  // namespace
