/*
 * A gtest fixture that builds a fresh main window for each test, records every HallStore callback
 * into calls_ and opens the Hall tab. Each helper that clicks, resizes or takes a screenshot ends
 * in settle(), which drains queued UI jobs and pending events, including deferred deletions, so
 * the next lookup sees the current item tree. Lookups start at page() unless another root is
 * given, so they find nothing while the Hall tab is not current.
 */
#include "hall_tab/hall_fixture.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

namespace hall_tab_test {

// Lets gtest print a Call as name(path, argument) in failure messages.
void PrintTo(const Call& c, std::ostream* os) {
  *os << c.name.toStdString() << "(" << c.device.path.toStdString() << ", " << c.arg.toString().toStdString() << ")";
}

ui_shell::UiDDev make_row(int kind, qint32 dev_id, const QString& path, const QString& vid, const QString& pid) {
  // The two fixed strings are the same for every test row, so rows differ only in kind, id, path,
  // vid and pid.
  return quick_test::device_row(kind, dev_id, path, QStringLiteral("KPX"), QStringLiteral("V1.02"), vid, pid);
}

QSizeF text_size(const QString& text, int pixel_size) {
  // Starts from the application font and changes only family and pixel size, so expected sizes can
  // be compared with texts set in the window font.
  QFont font = QGuiApplication::font();
  font.setFamily(QString::fromLatin1(ui_shell::kWindowFontFamily));
  font.setPixelSize(pixel_size);
  return quick_test::text_size(text, font);
}

void HallTest::SetUpTestSuite() {
  quick_test::use_software_renderer();
}

void HallTest::SetUp() {
  QString error;
  main_ = ui_shell::MainWindow::create(&error);
  ASSERT_TRUE(main_) << error.toStdString();
  main_->set_version(QStringLiteral("1.1.0"));
  // record(name) yields a closure that appends one Call; each setter below adapts its callback's
  // signature to it, passing an invalid QVariant when the callback has no second argument.
  auto record = [this](const char* name) {
    return [this, name](ui_shell::UiDDev device, QVariant arg) {
      calls_.push_back({QString::fromLatin1(name), std::move(device), std::move(arg)});
    };
  };
  hall().set_on_set_travel([f = record("on_set_travel")](ui_shell::UiDDev d, int t) { f(std::move(d), t); });
  hall().set_on_calibrate_travel(
      [f = record("on_calibrate_travel")](ui_shell::UiDDev d, bool start) { f(std::move(d), start); });
  hall().set_on_start_report([f = record("on_start_report")](ui_shell::UiDDev d) { f(std::move(d), {}); });
  hall().set_on_set_reset([f = record("on_set_reset")](ui_shell::UiDDev d) { f(std::move(d), {}); });
  hall().set_on_set_color([f = record("on_set_color")](ui_shell::UiDDev d, QColor c) { f(std::move(d), c); });
  hall().set_on_stop_report([f = record("on_stop_report")](ui_shell::UiDDev d) { f(std::move(d), {}); });

  main_->set_tab_mode(true);
  main_->window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main_->window()));
  settle();
  // The Hall page is only created once its tab button has been clicked; until then page() returns
  // null.
  show_tab(1);
  ASSERT_TRUE(page());
}

void HallTest::TearDown() {
  main_.reset();
  // Destroying the window can post deleteLater requests; delivering them here keeps those objects
  // from outliving the test.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void HallTest::settle(int ms) const {
  test_support::drain_ui_jobs();
  QCoreApplication::processEvents();
  if (ms > 0) QTest::qWait(ms);
  // DeferredDelete events are sent explicitly because processEvents alone does not deliver them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void HallTest::resize(int w, int h) const {
  main_->window()->resize(w, h);
  settle(20);
}

void HallTest::show_tab(int index) const {
  QQuickItem* button = item(QStringLiteral("tab_button_%1").arg(index), main_->window()->contentItem());
  ASSERT_TRUE(button);
  click(button);
}

QQuickItem* HallTest::page() const {
  return quick_test::find_item(main_->window()->contentItem(), QStringLiteral("HallTestTab"));
}

QQuickItem* HallTest::item(const QString& name, QQuickItem* from) const {
  return quick_test::find_item(from ? from : page(), name);
}

std::vector<QQuickItem*> HallTest::items(const QString& name, QQuickItem* from) const {
  return quick_test::find_items(from ? from : page(), name);
}

std::vector<QQuickItem*> HallTest::rows() const {
  return quick_test::find_items_by_index(page(), QStringLiteral("DeviceSelector"));
}

std::vector<QQuickItem*> HallTest::swatches() const {
  auto out = items(QStringLiteral("ColorSwatch"));
  // Sorting by x makes index i the i-th swatch from the left, which is the order kColours is
  // written in.
  std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
  return out;
}

QRectF HallTest::rect_in(const QQuickItem* target, const QQuickItem* relative_to) const {
  return quick_test::rect_in(target, relative_to ? relative_to : page());
}

QString HallTest::text_of(const QString& name) const {
  QQuickItem* found = item(name);
  return found ? found->property("text").toString() : QString();
}

void HallTest::click(const QQuickItem* target) const {
  quick_test::click(main_->window(), target);
  settle();
}

void HallTest::screenshot(const QString& name) const {
  settle(50);
  quick_test::screenshot(main_->window(), name);
}

}  // namespace hall_tab_test
