/*
 * Builds a fresh main window for each test, in tab mode at 700 x 500 with the software renderer,
 * and gives tests helpers that find items below the upgrade page and drive the mouse and keys
 * through the window. settle() is the common step after every input: it runs queued UI jobs,
 * processes events and flushes deferred deletes, so lookups after a click see the rebuilt items.
 * Everything reaches the page through main_, which SetUp creates and TearDown destroys.
 */
#include "upgrade_tab/upgrade_tab_fixture.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

namespace upgrade_tab_test {

namespace {

// True only when the item and every ancestor up to the root are visible. An item whose own flag is
// set but whose parent is hidden counts as hidden. A null item counts as shown.
bool shown(const QQuickItem* item) {
  for (; item; item = item->parentItem())
    if (!item->isVisible()) return false;
  return true;
}

}  // namespace

ui_shell::UiDDev make_row(int kind, qint32 dev_id, const QString& path, const QString& method, const QString& info) {
  return quick_test::device_row(kind, dev_id, path, method, info);
}

// Starts from the application font and switches to the window's family. A pixel_size of 0 or less
// keeps the application's size, so measurements match what the page draws.
QSizeF text_size(const QString& text, int pixel_size) {
  QFont font = QGuiApplication::font();
  font.setFamily(QString::fromLatin1(ui_shell::kWindowFontFamily));
  if (pixel_size > 0) font.setPixelSize(pixel_size);
  return quick_test::text_size(text, font);
}

void UpgradeTabTest::SetUpTestSuite() {
  quick_test::use_software_renderer();
}

void UpgradeTabTest::SetUp() {
  QString error;
  main_ = ui_shell::MainWindow::create(&error);
  // A null window fails the test with the error text that create filled in.
  ASSERT_TRUE(main_) << error.toStdString();
  main_->set_tab_mode(true);
  main_->window()->resize(700, 500);
  main_->window()->show();
  // Waits until the window is exposed so items have their sizes and grabs draw something. The page
  // check after settle fails the test when no UpgradeTab item is in the tree.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main_->window()));
  settle();
  ASSERT_TRUE(page());
}

void UpgradeTabTest::TearDown() {
  main_.reset();
  QCoreApplication::processEvents();
}

QQuickItem* UpgradeTabTest::page() const {
  return quick_test::find_item(main_->window()->contentItem(), QStringLiteral("UpgradeTab"));
}

void UpgradeTabTest::settle() const {
  test_support::drain_ui_jobs();
  QCoreApplication::processEvents();
  // processEvents alone does not run deferred deletes here, so they are sent explicitly. The
  // second pass handles events raised by those deletions, so replaced delegates are gone before
  // the next lookup.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

QQuickItem* UpgradeTabTest::item(const QString& name, QQuickItem* from) const {
  // A null from searches the whole page.
  return quick_test::find_item(from ? from : page(), name);
}

std::vector<QQuickItem*> UpgradeTabTest::items(const QString& name, QQuickItem* from) const {
  return quick_test::find_items(from ? from : page(), name);
}

std::vector<QQuickItem*> UpgradeTabTest::rows() const {
  return quick_test::find_items_by_index(page(), QStringLiteral("DeviceRow"));
}

QStringList UpgradeTabTest::button_texts(QQuickItem* row) const {
  std::vector<QQuickItem*> buttons;
  for (QQuickItem* i : row->findChildren<QQuickItem*>())
    if (i->inherits("QQuickAbstractButton") && shown(i)) buttons.push_back(i);
  std::sort(buttons.begin(), buttons.end(),
            [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({0, 0}).x() < b->mapToScene({0, 0}).x(); });
  QStringList out;
  for (QQuickItem* b : buttons) out << b->property("text").toString();
  return out;
}

QQuickItem* UpgradeTabTest::button(QQuickItem* row, const QString& text) const {
  for (QQuickItem* i : row->findChildren<QQuickItem*>())
    if (i->inherits("QQuickAbstractButton") && i->property("text").toString() == text) return i;
  return nullptr;
}

QRectF UpgradeTabTest::rect_in(const QQuickItem* target, const QQuickItem* relative_to) const {
  return quick_test::rect_in(target, relative_to ? relative_to : page());
}

void UpgradeTabTest::click(const QQuickItem* target) const {
  quick_test::click(main_->window(), target);
  settle();
}

void UpgradeTabTest::click_at(QPointF scene_pos) const {
  quick_test::click_at(main_->window(), scene_pos);
  settle();
}

void UpgradeTabTest::hover(const QQuickItem* target) const {
  QTest::mouseMove(main_->window(),
                   target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
  settle();
}

void UpgradeTabTest::type_time(const QString& keys) const {
  QQuickItem* input = item(QStringLiteral("time_input"));
  input->forceActiveFocus();
  // Ctrl+A then Delete empties the input through its own key handling, so type_time("") leaves the
  // field empty.
  QTest::keyClick(main_->window(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(main_->window(), Qt::Key_Delete);
  type_keys(keys);
}

void UpgradeTabTest::type_keys(const QString& keys) const {
  for (const QChar c : keys) QTest::keyClick(main_->window(), c.toLatin1());
  settle();
}

void UpgradeTabTest::screenshot(const QString& name) const {
  settle();
  // A short wait after settling lets the window draw a frame before the picture is taken.
  QTest::qWait(20);
  quick_test::screenshot(main_->window(), name);
}

}  // namespace upgrade_tab_test
