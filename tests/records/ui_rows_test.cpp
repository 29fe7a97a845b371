/*
 * Pins how device-list rows are built from device records. version_text joins the set version
 * slots into one label. to_ui_ddev fills a row from a record or hands back a matching old row.
 * row_shows and same_row_interface decide whether a row and a record, or two rows, are the same
 * interface. Reuse depends on the exact path plus vid, pid, interface number, usage page and
 * usage; mode, method, id and versions do not affect it.
 */
#include "device_manage/ui_rows.h"

#include <gtest/gtest.h>

namespace {

using device_manage::UsbDev;
using ui_shell::UiDDev;
using ui_shell::UiDKind;
using upgrade::method::UpgradeMethod;

using Versions = std::array<std::optional<std::uint16_t>, device_manage::kVersionCount>;

// A record with a fixed path and the given method and version slots; other fields keep their
// defaults.
UsbDev record(UpgradeMethod method, Versions versions = {}) {
  UsbDev d;
  d.path = "/dev/hidraw1";
  d.method = method;
  d.versions = versions;
  return d;
}

struct VersionCase {
  UpgradeMethod method;
  Versions versions;
  const char* text;
};

TEST(UiRows, VersionText) {
  constexpr auto none = std::nullopt;
  // Slots in index order are USB, RF, Nordic, MLED, OLED, flash and touch screen; unset slots are
  // left out and the rest joined with hyphens. The RF slot is labelled by method: Keyboard, Mouse,
  // or Dongle in decimal, so 0xFFFF gives 65535. For KPX, PAN101 and the receiver variants it is
  // left out.
  const VersionCase cases[] = {
      {UpgradeMethod::KPX, {}, ""},
      {UpgradeMethod::KEYBOARD8K, {0x0105, 0x0012}, "USBV105-KeyboardV12"},
      {UpgradeMethod::DANGLE4K, {0x0200, 0x0012}, "USBV200-DongleV18"},
      {UpgradeMethod::DANGLE4K, {none, 0x0F}, "DongleV15"},
      {UpgradeMethod::MOUSE8K, {none, 0x0F}, "MouseVF"},
      {UpgradeMethod::MOUSE8KRF, {none, 0x0F}, ""},
      {UpgradeMethod::PAN101, {none, 0x0F}, ""},
      {UpgradeMethod::KEYBOARD8KRF, {0x1, 0x0F}, "USBV1"},
      {UpgradeMethod::Unknow, {0xABCD}, "USBVABCD"},
      {UpgradeMethod::DANGLE4K, {none, 0xFFFF}, "DongleV65535"},
      {UpgradeMethod::MOUSE8K, {0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10}, "USBVA-MouseVB-NordicVC-MLEDVD-OLEDVE-FlashVF-TouchScreenV10"},
      {UpgradeMethod::KPX, {none, 0x5, 0x0, none, 0x1F, none, 0x20}, "NordicV0-OLEDV1F-TouchScreenV20"},
      {UpgradeMethod::KPX, {none, none, none, 0x3}, "MLEDV3"},
      {UpgradeMethod::KPX, {none, none, none, none, none, 0x400}, "FlashV400"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(device_manage::version_text(record(c.method, c.versions)), c.text) << c.text;
  }
}

TEST(UiRows, NewRowFields) {
  UsbDev d = record(UpgradeMethod::MOUSE8K, {0x105});
  d.path = "/dev/hidraw9";
  d.vid = 0x1A;
  d.pid = 0x4026;
  d.info = "label text";
  d.dev_id = 0x12345678;
  // The record's info goes to the row's label, while the row's info holds the version text. vid
  // and pid become four upper-case hex digits, zero-padded.
  const UiDDev row = device_manage::to_ui_ddev(d, {});
  EXPECT_EQ(row.method, "MOUSE8K");
  EXPECT_EQ(row.info, "USBV105");
  EXPECT_EQ(row.path, "/dev/hidraw9");
  EXPECT_EQ(row.pid, "4026");
  EXPECT_EQ(row.vid, "001A");
  EXPECT_EQ(row.label, "label text");
  EXPECT_EQ(row.dev_id, 0x12345678);
  EXPECT_EQ(row.kind, UiDKind::Device);

  d.vid = 0xabcd;
  d.pid = 0;
  d.dev_id = 0xFFFFFFFF;
  d.method = UpgradeMethod::Unknow;
  const UiDDev row2 = device_manage::to_ui_ddev(d, {});
  EXPECT_EQ(row2.vid, "ABCD");
  EXPECT_EQ(row2.pid, "0000");
  // A dev_id of 0xFFFFFFFF reads back as -1 in the row.
  EXPECT_EQ(row2.dev_id, -1);
  EXPECT_EQ(row2.method, "Unknow");
}

TEST(UiRows, Kind) {
  struct Case {
    std::uint8_t mode;
    std::uint8_t dongle;
    UiDKind kind;
  };
  // Boot mode gives Boot whatever the dongle field holds; otherwise a given dongle value, true or
  // false, gives Dongle and an absent one Device.
  const Case cases[] = {
      {device_manage::kModeNormal, device_manage::kDongleNotGiven, UiDKind::Device},
      {device_manage::kModeNormal, device_manage::kDongleTrue, UiDKind::Dongle},
      {device_manage::kModeNormal, device_manage::kDongleFalse, UiDKind::Dongle},
      {device_manage::kModeVendor, device_manage::kDongleNotGiven, UiDKind::Device},
      {device_manage::kModeBoot, device_manage::kDongleNotGiven, UiDKind::Boot},
      {device_manage::kModeBoot, device_manage::kDongleTrue, UiDKind::Boot},
      {device_manage::kModeBoot, device_manage::kDongleFalse, UiDKind::Boot},
  };
  for (const auto& c : cases) {
    UsbDev d = record(UpgradeMethod::KPX);
    d.mode = c.mode;
    d.dongle_common = c.dongle;
    EXPECT_EQ(device_manage::to_ui_ddev(d, {}).kind, c.kind) << int(c.mode) << ' ' << int(c.dongle);
  }
}

TEST(UiRows, RowOfTheSameDeviceIsReusedUnchanged) {
  UiDDev old;
  old.method = "KPX";
  old.info = "pairing address posted by a query";
  old.path = "/dev/hidraw2";
  old.pid = "0001";
  old.label = "";
  old.vid = "0002";
  old.dev_id = 7;
  old.kind = UiDKind::Boot;
  UiDDev other = old;
  other.path = "/dev/hidraw3";
  UiDDev second_same = old;
  second_same.info = "a later row with the same path";

  UsbDev d = record(UpgradeMethod::MOUSE8K, {0x1});
  d.path = "/dev/hidraw2";
  d.vid = 0x0002;
  d.pid = 0x0001;
  d.dev_id = 99;
  d.mode = device_manage::kModeNormal;
  d.dongle_common = device_manage::kDongleTrue;
  // The old row matches d's path and ids, so it comes back unchanged, Boot kind and posted info
  // included, although d alone would build a Dongle row. Of the two matching rows, the earlier one
  // in the list wins.
  EXPECT_EQ(device_manage::to_ui_ddev(d, {other, old, second_same}), old);

  // A path that differs in any byte gives a new row.
  d.path = "/dev/hidraw2 ";
  // Paths are compared byte for byte, so one trailing space makes a fresh row built from the
  // record.
  const UiDDev fresh = device_manage::to_ui_ddev(d, {other, old});
  EXPECT_EQ(fresh.info, "USBV1");
  EXPECT_EQ(fresh.kind, UiDKind::Dongle);
  EXPECT_EQ(fresh.path, "/dev/hidraw2 ");

  // Another interface under the row's path (a freed node taken over by another
  // device, or by another interface of the same device) gets a row of its own,
  // which carries its identity; the old row does not show it.
  d.path = "/dev/hidraw2";
  const UsbDev same = d;
  const struct {
    const char* field;
    void (*change)(UsbDev&);
  } takers[] = {
      {"vid", [](UsbDev& r) { r.vid = 0x3151; }},
      {"pid", [](UsbDev& r) { r.pid = 0x4025; }},
      {"interface number", [](UsbDev& r) { r.interface_number = 3; }},
      {"usage page", [](UsbDev& r) { r.usage_page = 0xFF60; }},
      {"usage", [](UsbDev& r) { r.usage = 0x61; }},
  };
  // Changing any one identity field means the old row no longer shows the record. The new row
  // carries that field, so it shows the record and differs in interface from the old row.
  for (const auto& t : takers) {
    SCOPED_TRACE(t.field);
    UsbDev taker = same;
    t.change(taker);
    EXPECT_FALSE(device_manage::row_shows(old, taker));
    const UiDDev taken_over = device_manage::to_ui_ddev(taker, {old});
    EXPECT_EQ(taken_over.info, "USBV1");
    EXPECT_EQ(taken_over.path, "/dev/hidraw2");
    EXPECT_TRUE(device_manage::row_shows(taken_over, taker));
    EXPECT_FALSE(device_manage::same_row_interface(taken_over, old));
    EXPECT_EQ(taken_over.interface_number, taker.interface_number);
    EXPECT_EQ(taken_over.usage_page, taker.usage_page);
    EXPECT_EQ(taken_over.usage, taker.usage);
  }
  // What is not identity (mode, method, id, versions) does not make another row.
  UsbDev relisted = same;
  relisted.mode = device_manage::kModeBoot;
  relisted.method = UpgradeMethod::KPX;
  relisted.dev_id = 5;
  EXPECT_TRUE(device_manage::row_shows(old, relisted));
}

TEST(UiRows, NonAsciiPathMatches) {
  UsbDev d = record(UpgradeMethod::KPX);
  // A path with bytes above 0x7F still matches the row built from it, so the row's kept info comes
  // back.
  d.path = "dev\xEF\xBF\xBDx";
  UiDDev old = device_manage::to_ui_ddev(d, {});
  old.info = "kept";
  EXPECT_EQ(device_manage::to_ui_ddev(d, {old}).info, "kept");
}

}  // namespace
