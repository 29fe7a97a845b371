/*
 * Builds a fresh main window for each test and replaces the file store's dialog and ZIP callbacks
 * with lambdas: the dialog one counts its calls in dialogs_ and answers with next_path_, and the
 * ZIP one appends each request to zips_. It then selects tab index 2 so that page() finds the
 * file-cut page. Item lookups go by object name, starting under the page unless another root is
 * given. Every input helper (click, typing, backspace, resize, tab choice) ends in settle(), so
 * the test reads the scene only after queued UI jobs, posted events and deferred deletes have run.
 */
#include "file_cut_tab/file_cut_fixture.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QJSValue>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

namespace file_cut_test {

using ui_shell::UiFileCut;
using ui_shell::UiFileCutSlot;

// Entry k matches the k-th block returned by slot_blocks(). Each entry pairs a member pointer into
// UiFileCut with the button text, the offset the record takes when the input is emptied, and the
// input's placeholder.
const std::vector<SlotCase>& slot_cases() {
  static const std::vector<SlotCase> cases = {
      {"USB", &UiFileCut::usb, "USB FW", "5000", "截取位置(默认0x5000)"},
      {"RF", &UiFileCut::rf, "RF FW", "10000", "截取位置(默认0x10000)"},
      {"Nordic", &UiFileCut::nordic, "Nordic FW", "0", "截取位置(默认0x0)"},
      {"MLED", &UiFileCut::mled, "MLED FW", "10000", "截取位置(默认0x10000)"},
      {"OLED", &UiFileCut::oled, "OLED FW", "10000", "截取位置(默认0x10000)"},
      {"TouchScreen", &UiFileCut::touchscreen, "TouchScreen FW", "10000", "截取位置(默认0x10000)"},
      {"Flash", &UiFileCut::flash, "Flash FW", "0", "截取位置(默认0x0)"},
  };
  return cases;
}

// The files stay as a default-constructed UiFileCut leaves them; only the offsets are set, to the
// default_offset column of slot_cases().
UiFileCut default_record() {
  UiFileCut r;
  r.flash.offset = "0";
  r.mled.offset = "10000";
  r.nordic.offset = "0";
  r.oled.offset = "10000";
  r.rf.offset = "10000";
  r.touchscreen.offset = "10000";
  r.usb.offset = "5000";
  return r;
}

UiFileCut to_record(const QVariant& value) {
  QVariant v = value;
  // A record returned by JavaScript can arrive wrapped in a QJSValue, so it is unwrapped before
  // the type check. A failed check prints the metatype name and lets the test go on.
  if (v.metaType() == QMetaType::fromType<QJSValue>()) v = v.value<QJSValue>().toVariant();
  EXPECT_EQ(v.metaType(), QMetaType::fromType<UiFileCut>()) << v.metaType().name();
  return v.value<UiFileCut>();
}

void FileCutTest::SetUpTestSuite() {
  // Runs once before any test of the suite creates a window.
  quick_test::use_software_renderer();
}

void FileCutTest::SetUp() {
  QString error;
  main_ = ui_shell::MainWindow::create(&error);
  ASSERT_TRUE(main_) << error.toStdString();
  // The stub returns whatever next_path_ holds at the moment of the click; the tests use an empty
  // next_path_ for a cancelled dialog.
  main_->file_store().set_on_select_file([this] {
    ++dialogs_;
    return next_path_;
  });
  main_->file_store().set_on_create_file_zip(
      [this](QString name, UiFileCut record) { zips_.emplace_back(std::move(name), std::move(record)); });
  // The geometry tests rely on this 700 x 500 size. tabs() must exist before choose_tab() can set
  // its current_tab property.
  main_->set_tab_mode(true);
  main_->window()->resize(700, 500);
  main_->window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main_->window()));
  settle();
  ASSERT_TRUE(tabs());
  choose_tab(2);
  ASSERT_TRUE(page());
}

void FileCutTest::TearDown() {
  // The window goes first, so that events it posts while being destroyed are handled before the
  // next test builds its own.
  main_.reset();
  QCoreApplication::processEvents();
}

void FileCutTest::settle(int ms) const {
  test_support::drain_ui_jobs();
  QCoreApplication::processEvents();
  if (ms > 0) QTest::qWait(ms);
  // processEvents does not deliver DeferredDelete events posted at the current loop level, so they
  // are sent explicitly; a page removed by a tab change is then really gone before page() searches
  // for it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void FileCutTest::resize(int w, int h) const {
  main_->window()->resize(w, h);
  settle(20);
}

void FileCutTest::choose_tab(int index) const {
  tabs()->setProperty("current_tab", index);
  settle();
}

QQuickItem* FileCutTest::tabs() const { return item(QStringLiteral("main_tabs"), main_->window()->contentItem()); }

QQuickItem* FileCutTest::page() const { return item(QStringLiteral("FileCutTab"), main_->window()->contentItem()); }

// With no root given, the search runs under the current file-cut page.
QQuickItem* FileCutTest::item(const QString& name, QQuickItem* from) const {
  return quick_test::find_item(from ? from : page(), name);
}

std::vector<QQuickItem*> FileCutTest::items(const QString& name, QQuickItem* from) const {
  return quick_test::find_items(from ? from : page(), name);
}

// Sorts by each block's "slot" property instead of relying on the order in which the search finds
// the items.
std::vector<QQuickItem*> FileCutTest::slot_blocks() const {
  auto out = items(QStringLiteral("slot_block"));
  std::sort(out.begin(), out.end(),
            [](QQuickItem* a, QQuickItem* b) { return a->property("slot").toInt() < b->property("slot").toInt(); });
  return out;
}

UiFileCut FileCutTest::files() const { return to_record(page()->property("files")); }

QRectF FileCutTest::rect_in(const QQuickItem* target, const QQuickItem* relative_to) const {
  return quick_test::rect_in(target, relative_to);
}

void FileCutTest::click(const QQuickItem* target) const {
  quick_test::click(main_->window(), target);
  settle();
}

void FileCutTest::type_into(QQuickItem* input, const QString& text) const {
  click(input);
  for (const QChar c : text) {
    // Each character is sent as its Latin-1 key code, so only text that has a Latin-1 form types
    // as written.
    QTest::keyClick(main_->window(), c.toLatin1());
    settle();
  }
}

void FileCutTest::backspace(QQuickItem* input) const {
  // Forcing focus instead of clicking leaves the cursor where the earlier typing put it.
  input->forceActiveFocus();
  QTest::keyClick(main_->window(), Qt::Key_Backspace);
  settle();
}

void FileCutTest::screenshot(const QString& name) const {
  settle(50);
  quick_test::screenshot(main_->window(), name);
}

}  // namespace file_cut_test
