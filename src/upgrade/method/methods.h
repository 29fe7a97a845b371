#pragma once
// Upgrade methods and firmware parts: the one-byte enumerations, their texts,
// parsers and the receiver-variant table.

#include <QString>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace upgrade::method {

enum class UpgradeMethod : std::uint8_t {
  KPX = 0,
  KPX24 = 1,
  YC3016A = 2,
  OLED = 3,
  MLED = 4,
  MOUSE = 5,
  DANGLE1K = 6,
  MOUSE8K = 7,
  MOUSE8KRF = 8,
  DANGLE4K = 9,
  DANGLE4KRF = 10,
  KEYBOARD8K = 11,
  KEYBOARD8KRF = 12,
  NORDICDANGLE = 13,
  NORDICKEYBOARD = 14,
  FLASH = 15,
  YC3123 = 16,
  BK100 = 17,
  TOUCHSCREEN = 18,
  YC3123DANGLE = 19,
  PAN101 = 20,
  PAN108 = 21,
  Unknow = 22,
};
inline constexpr int kMethodCount = 23;

// Firmware part values 0..6; kNoCategory (7) for a text that names no part.
using FirmwareCategory = std::uint8_t;
inline constexpr FirmwareCategory kCategoryUsb = 0;
inline constexpr FirmwareCategory kCategoryRf = 1;
inline constexpr FirmwareCategory kCategoryNordic = 2;
inline constexpr FirmwareCategory kCategoryMled = 3;
inline constexpr FirmwareCategory kCategoryOled = 4;
inline constexpr FirmwareCategory kCategoryTouchScreen = 5;
inline constexpr FirmwareCategory kCategoryFlash = 6;
inline constexpr FirmwareCategory kNoCategory = 7;
inline constexpr int kCategoryCount = 7;

// Exact, case-sensitive; any other text gives Unknow.
UpgradeMethod parse_method_name(const std::string& text);
std::string method_name(UpgradeMethod m);
// The method that upgrades the same family through its 2.4 GHz receiver.
UpgradeMethod rf_variant(UpgradeMethod m);

FirmwareCategory parse_category(const std::string& text);
QString category_name(FirmwareCategory c);

// Debug forms: the name unquoted; a list as "[A, B]".
std::ostream& operator<<(std::ostream& os, UpgradeMethod m);
std::string debug_list(const std::vector<UpgradeMethod>& methods);

}  // namespace upgrade::method
