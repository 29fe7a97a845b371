#pragma once
// The device-upgrade page on the offscreen platform: a main window with the
// tab face shown at 700 x 500, helpers to find items, measure texts in the
// window font, click, type and take pictures.

#include "support/quick_test.h"
#include "ui_shell/main_window.h"
#include "ui_shell/ui_records.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace upgrade_tab_test {

// A device row as detection builds it.
ui_shell::UiDDev make_row(int kind, qint32 dev_id, const QString& path, const QString& method,
                          const QString& info = QStringLiteral("Version: 1.02"));

// Natural size of a one-line text in the window font at a pixel size (0: the
// window's default size), rounded up to whole pixels.
QSizeF text_size(const QString& text, int pixel_size = 0);

class UpgradeTabTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  ui_shell::DeviceStore& store() const { return main_->device_store(); }
  QQuickItem* page() const;
  void settle() const;

  // The first item below `from` (the page by default) with the object name.
  QQuickItem* item(const QString& name, QQuickItem* from = nullptr) const;
  std::vector<QQuickItem*> items(const QString& name, QQuickItem* from = nullptr) const;
  // The device rows ordered by their index.
  std::vector<QQuickItem*> rows() const;
  // Texts of the visible buttons of a row, left to right.
  QStringList button_texts(QQuickItem* row) const;
  QQuickItem* button(QQuickItem* row, const QString& text) const;
  // The rectangle of an item relative to another (the page by default).
  QRectF rect_in(const QQuickItem* target, const QQuickItem* relative_to = nullptr) const;

  void click(const QQuickItem* target) const;
  void click_at(QPointF scene_pos) const;
  void hover(const QQuickItem* target) const;
  // Replaces the time input's text as the user would: select all, then type.
  void type_time(const QString& keys) const;
  // Types characters into the focused item.
  void type_keys(const QString& keys) const;
  void screenshot(const QString& name) const;

  std::unique_ptr<ui_shell::MainWindow> main_;
};

}  // namespace upgrade_tab_test
