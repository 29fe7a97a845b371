/*
 * Turns UsbDev records into UI rows. to_ui_ddev reuses an existing row that shows the same
 * interface, matched on path, id text, interface number and usage. Otherwise it builds a new row.
 * Its ids are four upper-case hex digits, and its kind comes from the mode and dongle flag. Its
 * version text joins the version slots that hold a value, in a fixed order.
 */
#include "device_manage/ui_rows.h"

#include <cstdio>
#include <string_view>

namespace device_manage {
namespace {

using upgrade::method::UpgradeMethod;

enum class Radix { Hex, Decimal };

struct VersionPart {
  VersionSlot slot;
  std::string_view prefix;
  Radix radix;
};

// The parts of the version text in their order; the 2.4 GHz side is handled
// apart, since its prefix and radix depend on the method.
constexpr VersionPart kLeadingPart = {kVersionUsb, "USBV", Radix::Hex};
// Slots without a value are left out, together with their separator.
constexpr VersionPart kTrailingParts[] = {
    {kVersionNordic, "NordicV", Radix::Hex},   {kVersionMled, "MLEDV", Radix::Hex},
    {kVersionOled, "OLEDV", Radix::Hex},       {kVersionFlash, "FlashV", Radix::Hex},
    {kVersionTouchScreen, "TouchScreenV", Radix::Hex},
};

// How the 2.4 GHz side shows for the methods that show it at all.
struct RfPart {
  UpgradeMethod method;
  std::string_view prefix;
  Radix radix;
};
// Methods not listed here never show the 2.4 GHz version, even when it is set.
constexpr RfPart kRfParts[] = {
    {UpgradeMethod::MOUSE8K, "MouseV", Radix::Hex},
    {UpgradeMethod::DANGLE4K, "DongleV", Radix::Decimal},
    {UpgradeMethod::KEYBOARD8K, "KeyboardV", Radix::Hex},
};

constexpr char kPartSeparator = '-';

std::string number_text(std::uint16_t value, Radix radix) {
  // Eight bytes hold the widest output, "65535" or "FFFF", with its NUL.
  char buf[8];
  std::snprintf(buf, sizeof buf, radix == Radix::Hex ? "%X" : "%u", static_cast<unsigned>(value));
  return buf;
}

void append_part(std::string& out, std::string_view prefix, std::uint16_t value, Radix radix) {
  // The separator goes only between parts, never before the first.
  if (!out.empty()) out += kPartSeparator;
  out += prefix;
  out += number_text(value, radix);
}

void append_slot(std::string& out, const UsbDev& dev, const VersionPart& part) {
  if (const auto& v = dev.versions[part.slot]) append_part(out, part.prefix, *v, part.radix);
}

// Vendor and product ids: four upper-case hexadecimal digits.
QString id_text(std::uint16_t value) {
  // Example: 0x4A gives "004A", and 0x3151 gives "3151".
  return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

ui_shell::UiDKind row_kind(const UsbDev& dev) {
  // Boot mode wins over the dongle flag. Any flag other than not-given, kDongleFalse included,
  // makes a Dongle row.
  if (dev.mode == kModeBoot) return ui_shell::UiDKind::Boot;
  return dev.dongle_common == kDongleNotGiven ? ui_shell::UiDKind::Device : ui_shell::UiDKind::Dongle;
}

}  // namespace

bool row_shows(const ui_shell::UiDDev& row, const UsbDev& dev) {
  // Ids are compared as text, so a row only matches when its ids are in id_text's form.
  return row.path.toStdString() == dev.path && row.vid == id_text(dev.vid) && row.pid == id_text(dev.pid) &&
         row.interface_number == dev.interface_number && row.usage_page == dev.usage_page && row.usage == dev.usage;
}

bool same_row_interface(const ui_shell::UiDDev& a, const ui_shell::UiDDev& b) {
  return a.path == b.path && a.vid == b.vid && a.pid == b.pid && a.interface_number == b.interface_number &&
         a.usage_page == b.usage_page && a.usage == b.usage;
}

// Example: USB 0x0102, a 2.4 GHz value of 300 under DANGLE4K, Flash 0x10 and no other slots give
// "USBV102-DongleV300-FlashV10".
std::string version_text(const UsbDev& dev) {
  std::string out;
  append_slot(out, dev, kLeadingPart);
  if (const auto& rf = dev.versions[kVersionRf]) {
    for (const auto& part : kRfParts)
      if (part.method == dev.method) append_part(out, part.prefix, *rf, part.radix);
  }
  for (const auto& part : kTrailingParts) append_slot(out, dev, part);
  return out;
}

ui_shell::UiDDev to_ui_ddev(UsbDev dev, const QList<ui_shell::UiDDev>& current_rows) {
  // An existing row is returned unchanged, so it keeps its version text, label and kind even if
  // the record's values have changed.
  for (const auto& row : current_rows)
    if (row_shows(row, dev)) return row;

  ui_shell::UiDDev row;
  row.method = QString::fromStdString(upgrade::method::method_name(dev.method));
  row.info = QString::fromStdString(version_text(dev));
  row.path = QString::fromStdString(dev.path);
  row.pid = id_text(dev.pid);
  row.label = QString::fromStdString(dev.info);
  row.vid = id_text(dev.vid);
  row.dev_id = static_cast<qint32>(dev.dev_id);
  row.kind = row_kind(dev);
  row.interface_number = dev.interface_number;
  row.usage_page = dev.usage_page;
  row.usage = dev.usage;
  return row;
}

}  // namespace device_manage
