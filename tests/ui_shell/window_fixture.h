#pragma once
// A shown main window on the offscreen platform, with helpers to find items,
// click them and save screenshots.

#include "ui_shell/main_window.h"

#include <QPointF>
#include <QQuickItem>
#include <QString>
#include <gtest/gtest.h>

#include <memory>

namespace ui_shell_test {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The item with the object name, or null.
  QQuickItem* item(const char* name) const;
  // The item that holds the window's own children (in drawing order).
  QQuickItem* root_items() const;
  // Lets bindings, loaders and animations settle.
  void settle(int ms = 0) const;
  void resize(int w, int h) const;
  // Clicks at a point of the window, or at the centre of an item.
  void click_at(QPointF window_pos) const;
  void click(const QQuickItem* target) const;
  void hover(QPointF window_pos) const;
  // The item's rectangle in window coordinates.
  static QRectF window_rect(const QQuickItem* target);
  // Writes the window's picture to <test output>/<name>.png.
  void screenshot(const QString& name) const;

  std::unique_ptr<ui_shell::MainWindow> main;
};

}  // namespace ui_shell_test
