/*
 * Turns the inputs of the device-upgrade page into values for QML. `upgrade_time_edit` parses a
 * delay text into normalised text and an integer delay capped at kMaxPacketDelay. The method list
 * and the row predicates decide which device rows a chosen method shows and when rows are locked.
 * UpgradeTabFormat wraps these free functions as a QML singleton that is registered once under
 * "VqUi" 1.0.
 */
#include "ui_shell/upgrade_tab_format.h"

#include <QRegularExpression>
#include <QtQml/qqml.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace ui_shell {

namespace upgrade_tab_format {

namespace {

// `method_names` and `row_locked` both use this exact spelling, so the two stay in agreement.
const QString kUnknownMethod = QStringLiteral("Unknow");

// Decimal floating-point text: sign, digits with an optional fraction and
// exponent, or the words for infinity and not-a-number.
const QRegularExpression& number_pattern() {
  // The pattern is compiled once and anchored at both ends. It accepts "1." and ".5" but not ".",
  // and its case-insensitive option lets "INF" and "NaN" through.
  static const QRegularExpression pattern(
      QStringLiteral("^[+-]?(?:(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?|inf|infinity|nan)$"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

std::optional<double> parse_number(const QString& text) {
  if (!number_pattern().match(text).hasMatch()) return std::nullopt;
  std::string digits = text.toStdString();
  bool negative = false;
  // Both signs are removed because from_chars rejects a leading '+'; the sign is applied again on
  // return.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.erase(digits.begin());
  }
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Beyond the double range: overflow reads as infinity, underflow as zero.
    const bool tiny = digits.find_first_of("eE") != std::string::npos &&
                      digits.find('-', digits.find_first_of("eE")) != std::string::npos;
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  // "-0" gives -0.0.
  return negative ? -value : value;
}

// The shortest decimal text that reads back as the value, without exponent.
QString shortest_text(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
  char buffer[512];
  // Fixed format without a precision yields the shortest text that reads back as the same value,
  // for example 2.50 gives "2.5". The buffer is large because fixed notation of a large double can
  // run to hundreds of digits.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // The fallback prints six decimals.
  if (error != std::errc()) return QString::number(value, 'f');
  return QString::fromLatin1(buffer, int(end - buffer));
}

// Truncates toward zero and clamps to the qint32 range: -3.7 gives -3, and 1e12 gives the qint32
// maximum.
qint32 truncated_delay(double value) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  if (t <= double(std::numeric_limits<qint32>::min())) return std::numeric_limits<qint32>::min();
  if (t >= double(std::numeric_limits<qint32>::max())) return std::numeric_limits<qint32>::max();
  return static_cast<qint32>(t);
}

}  // namespace

TimeEdit upgrade_time_edit(const QString& text) {
  const std::optional<double> number = parse_number(text);
  // Unparseable text such as "abc" is kept as typed, with delay 0.
  if (!number) return {text, 0};
  // Infinity also takes this branch. NaN fails the comparison and continues below, giving text
  // "NaN" with delay 0. "12.90" gives "12.9" with delay 12.
  if (*number > kMaxPacketDelay) return {QString::number(kMaxPacketDelay), kMaxPacketDelay};
  return {shortest_text(*number), truncated_delay(*number)};
}

// QML sees the methods in this order, with the unknown method last.
const QStringList& method_names() {
  static const QStringList names = {
      QStringLiteral("KPX"),          QStringLiteral("KPX24"),        QStringLiteral("YC3016A"),
      QStringLiteral("BK100"),        QStringLiteral("PAN101"),       QStringLiteral("PAN108"),
      QStringLiteral("DANGLE1K"),     QStringLiteral("KEYBOARD8K"),   QStringLiteral("KEYBOARD8KRF"),
      QStringLiteral("MOUSE8K"),      QStringLiteral("MOUSE8KRF"),    QStringLiteral("DANGLE4K"),
      QStringLiteral("DANGLE4KRF"),   QStringLiteral("NORDICDANGLE"), QStringLiteral("NORDICKEYBOARD"),
      QStringLiteral("YC3123"),       QStringLiteral("MLED"),         QStringLiteral("OLED"),
      QStringLiteral("TOUCHSCREEN"),  QStringLiteral("FLASH"),        kUnknownMethod,
  };
  return names;
}

// The match is exact and case-sensitive, so "pan101" gives false.
bool shows_chip_note(const QString& method) {
  return method == QLatin1String("YC3123") || method == QLatin1String("PAN101") ||
         method == QLatin1String("PAN108");
}

// For example, with "MOUSE8KRF" chosen, a "MOUSE8K" row fits but a "MOUSE8KRF" row does not. With
// "OLED" chosen, every row fits.
bool row_fits_method(const QString& chosen, const QString& row_method) {
  // Parts that every device carries: every row is shown.
  static const QStringList every_row = {QStringLiteral("MLED"), QStringLiteral("OLED"), QStringLiteral("FLASH"),
                                        QStringLiteral("TOUCHSCREEN"), QStringLiteral("NORDICKEYBOARD")};
  if (every_row.contains(chosen)) return true;
  // A receiver method upgrades through the device of the matching family.
  if (chosen == QLatin1String("KEYBOARD8KRF")) return row_method == QLatin1String("KEYBOARD8K");
  if (chosen == QLatin1String("MOUSE8KRF")) return row_method == QLatin1String("MOUSE8K");
  if (chosen == QLatin1String("DANGLE4KRF")) return row_method == QLatin1String("DANGLE4K");
  return row_method == chosen;
}

bool row_locked(const QString& progress_key, const QString& row_method) {
  // Any non-empty progress key locks every row; otherwise only rows with the unknown method are
  // locked.
  return !progress_key.isEmpty() || row_method == kUnknownMethod;
}

}  // namespace upgrade_tab_format

// `time_text` and `time_delay` each parse the text separately, so both must be given the same text
// to describe one edit.
QString UpgradeTabFormat::time_text(const QString& text) const { return upgrade_tab_format::upgrade_time_edit(text).text; }

int UpgradeTabFormat::time_delay(const QString& text) const { return upgrade_tab_format::upgrade_time_edit(text).delay; }

bool UpgradeTabFormat::shows_chip_note(const QString& method) const {
  return upgrade_tab_format::shows_chip_note(method);
}

bool UpgradeTabFormat::row_fits_method(const QString& chosen, const QString& row_method) const {
  return upgrade_tab_format::row_fits_method(chosen, row_method);
}

bool UpgradeTabFormat::row_locked(const QString& progress_key, const QString& row_method) const {
  return upgrade_tab_format::row_locked(progress_key, row_method);
}

void register_upgrade_tab_format_types() {
  // The static flag makes every call after the first a no-op.
  static bool done = false;
  if (done) return;
  done = true;
  // The callback creates a new UpgradeTabFormat for each engine that asks for the singleton.
  qmlRegisterSingletonType<UpgradeTabFormat>("VqUi", 1, 0, "UpgradeTabFormat",
                                             [](QQmlEngine*, QJSEngine*) -> QObject* { return new UpgradeTabFormat; });
}

}  // namespace ui_shell
