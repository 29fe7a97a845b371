#pragma once
// The control upgrade panel on the offscreen platform: the stores of a main
// window, one panel placed in a window of its own at a chosen size, and helpers
// to find items, measure texts in the window font and click.

#include "support/quick_test.h"
#include "ui_shell/main_window.h"
#include "ui_shell/ui_records.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace control_panel_test {

// A device row as detection builds it.
ui_shell::UiDDev make_row(int kind, qint32 dev_id, const QString& path, const QString& info = QStringLiteral("V1.02"));

// Natural size of a one-line text in the window font at a pixel size, rounded
// up to whole pixels.
QSizeF text_size(const QString& text, int pixel_size);
using quick_test::text_size;
// Natural height of a word-wrapped text at a width, rounded up.
double wrapped_height(const QString& text, int pixel_size, double width);

class PanelTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  ui_shell::DeviceStore& store() const { return main_->device_store(); }
  // Gives the panel a new box (as the main window does on resize).
  void place(double w, double h);
  void settle() const;

  // The first item below `from` (the panel by default) with the object name.
  QQuickItem* item(const QString& name, QQuickItem* from = nullptr) const;
  // All items with the object name, in tree order.
  std::vector<QQuickItem*> items(const QString& name, QQuickItem* from = nullptr) const;
  // The device blocks ordered by their index.
  std::vector<QQuickItem*> blocks() const;
  // The rectangle of an item relative to another (the panel by default).
  QRectF rect_in(const QQuickItem* target, const QQuickItem* relative_to = nullptr) const;
  // Texts of the buttons of one block, left to right.
  QStringList button_texts(QQuickItem* block) const;
  std::vector<QQuickItem*> buttons(QQuickItem* block) const;

  void click(const QQuickItem* target) const;
  void screenshot(const QString& name) const;

  std::unique_ptr<ui_shell::MainWindow> main_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QQuickItem> panel_;
};

}  // namespace control_panel_test
