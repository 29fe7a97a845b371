/*
 * Hosts the control upgrade panel for layout tests. A main window is created only for its engine
 * and stores, and a ControlUpgradeList is built from inline QML in that engine and parented into a
 * separate black window whose size place sets. Suite setup registers the QML types and picks the
 * software renderer once per process. Each test then seeds the device store as start-up does,
 * shows the window and settles. Lookups search below the panel unless given another root, and
 * place and click end with settle so tests read items after bindings and deferred deletes have
 * run.
 */
#include "control_panel/panel_fixture.h"

#include "support/test_support.h"
#include "ui_shell/box_layout.h"
#include "ui_shell/control_format.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace control_panel_test {

namespace {

// Rounds up to whole pixels with a small tolerance: 20.00005 stays 20, while 20.3 becomes 21.
double up(double v) { return std::ceil(v - 1e-4); }

// The application font with only the pixel size changed.
QFont font_at(int pixel_size) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(pixel_size);
  return font;
}

}  // namespace

// Every row gets the same fixed model string, so tests choose only the kind, id, path and info.
ui_shell::UiDDev make_row(int kind, qint32 dev_id, const QString& path, const QString& info) {
  return quick_test::device_row(kind, dev_id, path, QStringLiteral("DANGLE1K"), info);
}

QSizeF text_size(const QString& text, int pixel_size) { return text_size(text, font_at(pixel_size)); }

// Lays the text out line by line at the given width and sums the line heights. Newlines become
// Unicode line separators so that each one forces a break inside the single layout.
double wrapped_height(const QString& text, int pixel_size, double width) {
  QString lines = text;
  lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(lines, font_at(pixel_size));
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  double height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    height += line.height();
  }
  layout.endLayout();
  return up(height);
}

void PanelTest::SetUpTestSuite() {
  // The function-local static runs its initialiser once, so repeated suites do not register the
  // types twice.
  static bool once = [] {
    ui_shell::register_layout_types();
    ui_shell::register_control_format_types();
    quick_test::use_software_renderer();
    return true;
  }();
  (void)once;
}

void PanelTest::SetUp() {
  QString error;
  main_ = ui_shell::MainWindow::create(&error);
  ASSERT_TRUE(main_) << error.toStdString();
  // What the device-store initialiser sets at start-up.
  store().set_merge_upgrade(true);
  store().set_control_names({QStringLiteral("USB")});

  window_ = std::make_unique<QQuickWindow>();
  window_->setColor(Qt::black);
  // The panel is created in the main window's engine, and window_ only hosts it. If creation
  // yields no item, the test fails with the component's error text.
  QQmlComponent component(&main_->engine());
  component.setData("import QtQuick\nimport VqUi\nControlUpgradeList {}\n", QUrl(QStringLiteral("panel_host.qml")));
  panel_.reset(qobject_cast<QQuickItem*>(component.create()));
  ASSERT_TRUE(panel_) << component.errorString().toStdString();
  panel_->setParentItem(window_->contentItem());
  place(700, 500);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  settle();
}

// The panel goes first, then its host window, then the main window whose engine created the panel.
void PanelTest::TearDown() {
  panel_.reset();
  window_.reset();
  main_.reset();
}

// The window size is truncated to whole pixels, while the panel takes the exact size at the
// origin.
void PanelTest::place(double w, double h) {
  window_->resize(int(w), int(h));
  panel_->setPosition({0, 0});
  panel_->setSize({w, h});
  settle();
}

// Runs posted UI jobs, then deferred deletes, so items removed by model changes are gone before
// the next search.
void PanelTest::settle() const {
  test_support::drain_ui_jobs();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickItem* PanelTest::item(const QString& name, QQuickItem* from) const {
  return quick_test::find_item(from ? from : panel_.get(), name);
}

std::vector<QQuickItem*> PanelTest::items(const QString& name, QQuickItem* from) const {
  return quick_test::find_items(from ? from : panel_.get(), name);
}

std::vector<QQuickItem*> PanelTest::blocks() const {
  return quick_test::find_items_by_index(panel_.get(), QStringLiteral("ControlDeviceRow"));
}

QRectF PanelTest::rect_in(const QQuickItem* target, const QQuickItem* relative_to) const {
  return quick_test::rect_in(target, relative_to ? relative_to : panel_.get());
}

// Both button kinds are merged and sorted by scene x, so the order follows the screen rather than
// the item tree. Buttons at equal x keep no defined order.
std::vector<QQuickItem*> PanelTest::buttons(QQuickItem* block) const {
  std::vector<QQuickItem*> out = items(QStringLiteral("ControlUpgradeButton"), block);
  for (QQuickItem* b : items(QStringLiteral("ControlItemButton"), block)) out.push_back(b);
  std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
    return a->mapToScene({0, 0}).x() < b->mapToScene({0, 0}).x();
  });
  return out;
}

QStringList PanelTest::button_texts(QQuickItem* block) const {
  QStringList out;
  for (QQuickItem* b : buttons(block)) out << b->property("text").toString();
  return out;
}

void PanelTest::click(const QQuickItem* target) const {
  quick_test::click(window_.get(), target);
  settle();
}

// Settles first so that the image shows the latest state.
void PanelTest::screenshot(const QString& name) const {
  settle();
  quick_test::screenshot(window_.get(), name);
}

}  // namespace control_panel_test
