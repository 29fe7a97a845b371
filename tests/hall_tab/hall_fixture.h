#pragma once
// The Hall-axis test tab on the offscreen platform: a main window showing the
// tab face with the tab "霍尔轴测试" current, the HallStore callbacks recorded,
// and helpers to find items, measure texts, click and take pictures.

#include "support/quick_test.h"
#include "ui_shell/main_window.h"
#include "ui_shell/ui_records.h"

#include <QColor>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace hall_tab_test {

// One invocation of a HallStore callback: its name, the device record and the
// second argument (travel step, calibration flag or colour; invalid if none).
struct Call {
  QString name;
  ui_shell::UiDDev device;
  QVariant arg;

  bool operator==(const Call& o) const { return name == o.name && device == o.device && arg == o.arg; }
};
void PrintTo(const Call& c, std::ostream* os);

// A device row as detection builds it.
ui_shell::UiDDev make_row(int kind, qint32 dev_id, const QString& path, const QString& vid = QStringLiteral("3151"),
                          const QString& pid = QStringLiteral("4026"));

// Natural size of a one-line text in the window font at a pixel size, rounded up.
QSizeF text_size(const QString& text, int pixel_size);

class HallTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  ui_shell::HallStore& hall() const { return main_->hall_store(); }
  ui_shell::DeviceStore& devices() const { return main_->device_store(); }
  ui_shell::LoadStore& load() const { return main_->load_store(); }

  void settle(int ms = 0) const;
  void resize(int w, int h) const;
  // Switches the tab container to a tab (by clicking its button).
  void show_tab(int index) const;

  // The Hall page (null when its tab is not current).
  QQuickItem* page() const;
  QQuickItem* item(const QString& name, QQuickItem* from = nullptr) const;
  std::vector<QQuickItem*> items(const QString& name, QQuickItem* from = nullptr) const;
  // Device rows ordered by index, swatches left to right.
  std::vector<QQuickItem*> rows() const;
  std::vector<QQuickItem*> swatches() const;
  QRectF rect_in(const QQuickItem* target, const QQuickItem* relative_to = nullptr) const;
  QString text_of(const QString& name) const;

  void click(const QQuickItem* target) const;
  void screenshot(const QString& name) const;

  std::unique_ptr<ui_shell::MainWindow> main_;
  std::vector<Call> calls_;
};

}  // namespace hall_tab_test
