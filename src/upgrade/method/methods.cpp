/*
 * Maps the one-byte upgrade-method and firmware-part enumerations to and from their texts by
 * position in constant tables. A value's number is its index into kNames or kCategories, so each
 * table's order must follow the enumerators' numbers. Parsing is an exact linear search that falls
 * back to Unknow or kNoCategory. The RF-variant lookup is a small offset table over the codes 7 to
 * 11.
 */
#include "upgrade/method/methods.h"

#include <array>
#include <string_view>

namespace upgrade::method {
namespace {

// One entry per enumerator, in enumerator order; the last entry also serves as the text for any
// out-of-range value in method_name.
constexpr std::array<std::string_view, kMethodCount> kNames = {
    "KPX",        "KPX24",        "YC3016A",      "OLED",         "MLED",           "MOUSE",
    "DANGLE1K",   "MOUSE8K",      "MOUSE8KRF",    "DANGLE4K",     "DANGLE4KRF",     "KEYBOARD8K",
    "KEYBOARD8KRF", "NORDICDANGLE", "NORDICKEYBOARD", "FLASH",    "YC3123",         "BK100",
    "TOUCHSCREEN", "YC3123DANGLE", "PAN101",      "PAN108",       "Unknow"};

// Receiver variants of the codes 7..11, indexed by code - 7.
constexpr UpgradeMethod kFirstWithVariant = UpgradeMethod::MOUSE8K;
constexpr std::array<UpgradeMethod, 5> kRfVariants = {
    UpgradeMethod::MOUSE8KRF, UpgradeMethod::Unknow, UpgradeMethod::DANGLE4KRF, UpgradeMethod::Unknow,
    UpgradeMethod::KEYBOARD8KRF};

constexpr std::array<std::string_view, kCategoryCount> kCategories = {
    "USB", "RF", "NORDIC", "MLED", "OLED", "TOUCHSCREEN", "FLASH"};

}  // namespace

UpgradeMethod parse_method_name(const std::string& text) {
  // "Unknow" itself is not a name to parse; it is the answer for everything else.
  for (int i = 0; i < kMethodCount - 1; ++i)
    if (text == kNames[i]) return static_cast<UpgradeMethod>(i);
  return UpgradeMethod::Unknow;
}

std::string method_name(UpgradeMethod m) {
  const auto i = static_cast<std::size_t>(m);
  // An out-of-range value such as 200 prints as the last name, Unknow, instead of reading past the
  // table.
  return std::string(i < kNames.size() ? kNames[i] : kNames.back());
}

UpgradeMethod rf_variant(UpgradeMethod m) {
  const int i = static_cast<int>(m) - static_cast<int>(kFirstWithVariant);
  // Example: DANGLE4K (9) gives index 2 and so DANGLE4KRF; KPX (0) gives -1 and so Unknow.
  if (i < 0 || i >= static_cast<int>(kRfVariants.size())) return UpgradeMethod::Unknow;
  return kRfVariants[i];
}

FirmwareCategory parse_category(const std::string& text) {
  for (int i = 0; i < kCategoryCount; ++i)
    if (text == kCategories[i]) return static_cast<FirmwareCategory>(i);
  return kNoCategory;
}

QString category_name(FirmwareCategory c) {
  if (c >= kCategoryCount) return QString();
  return QString::fromLatin1(kCategories[c].data(), static_cast<qsizetype>(kCategories[c].size()));
}

std::ostream& operator<<(std::ostream& os, UpgradeMethod m) { return os << method_name(m); }

std::string debug_list(const std::vector<UpgradeMethod>& methods) {
  std::string out = "[";
  for (std::size_t i = 0; i < methods.size(); ++i) {
    if (i) out += ", ";
    out += method_name(methods[i]);
  }
  return out + "]";
}

}  // namespace upgrade::method
