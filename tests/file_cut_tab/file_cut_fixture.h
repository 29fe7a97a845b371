#pragma once
// The main window on the offscreen platform showing its tab face with the
// file-cut tab chosen, a fake file dialog and a recorder of the ZIP requests.

#include "support/quick_test.h"
#include "ui_shell/main_window.h"
#include "ui_shell/ui_records.h"

#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace ui_shell {
inline void PrintTo(const UiFileCutSlot& s, std::ostream* os) {
  *os << "{" << s.file.toStdString() << ", " << s.offset.toStdString() << "}";
}
inline void PrintTo(const UiFileCut& r, std::ostream* os) {
  for (const UiFileCutSlot* s : {&r.flash, &r.mled, &r.nordic, &r.oled, &r.rf, &r.touchscreen, &r.usb}) PrintTo(*s, os);
}
}  // namespace ui_shell

namespace file_cut_test {

// What one slot must be, written out independently of the page's table.
struct SlotCase {
  const char* name;
  ui_shell::UiFileCutSlot ui_shell::UiFileCut::*field;
  QString button_text;
  QString default_offset;
  QString placeholder;
};

// The seven slots in page order.
const std::vector<SlotCase>& slot_cases();

// The record a new page holds.
ui_shell::UiFileCut default_record();

// A QML value (a record returned by JavaScript or read from a var property)
// as a record.
ui_shell::UiFileCut to_record(const QVariant& value);

class FileCutTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  void settle(int ms = 0) const;
  void resize(int w, int h) const;
  // Chooses another tab, or the file-cut tab again.
  void choose_tab(int index) const;

  QQuickItem* tabs() const;
  // The current file-cut page (null while another tab is shown).
  QQuickItem* page() const;
  QQuickItem* item(const QString& name, QQuickItem* from = nullptr) const;
  std::vector<QQuickItem*> items(const QString& name, QQuickItem* from = nullptr) const;
  // The slot blocks in page order.
  std::vector<QQuickItem*> slot_blocks() const;
  ui_shell::UiFileCut files() const;
  QRectF rect_in(const QQuickItem* target, const QQuickItem* relative_to) const;

  void click(const QQuickItem* target) const;
  // Focuses the input and types the text character by character.
  void type_into(QQuickItem* input, const QString& text) const;
  void backspace(QQuickItem* input) const;
  void screenshot(const QString& name) const;

  std::unique_ptr<ui_shell::MainWindow> main_;
  // What the fake file dialog answers next (and how often it was asked).
  QString next_path_;
  int dialogs_ = 0;
  // The ZIP requests received.
  std::vector<std::pair<QString, ui_shell::UiFileCut>> zips_;
};

}  // namespace file_cut_test
