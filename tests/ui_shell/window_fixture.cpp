/*
 * Runs each test against a freshly created MainWindow. SetUp creates it, shows it, waits until the
 * window is exposed and then settles. TearDown destroys it and flushes the events it left queued.
 * Each helper acts through QTest input or looks up items by object name, then calls settle so
 * bindings and loaders catch up before the test reads any property.
 */
#include "window_fixture.h"

#include "support/quick_test.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTest>

namespace ui_shell_test {

void WindowTest::SetUp() {
  QString error;
  main = ui_shell::MainWindow::create(&error);
  // When creation fails, the error text that create filled in is printed, and ASSERT ends the test
  // so later steps never touch a null window.
  ASSERT_TRUE(main) << error.toStdString();
  main->window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main->window()));
  settle();
}

void WindowTest::TearDown() {
  main.reset();
  QCoreApplication::processEvents();
}

QQuickItem* WindowTest::item(const char* name) const {
  return quick_test::find_item(main->window()->contentItem(), QString::fromLatin1(name));
}

QQuickItem* WindowTest::root_items() const { return main->window()->property("contentItem").value<QQuickItem*>(); }

void WindowTest::settle(int ms) const {
  // Events are processed both before and after the optional wait, so work queued during the wait,
  // such as a loader finishing, is handled before returning.
  QCoreApplication::processEvents();
  if (ms > 0) QTest::qWait(ms);
  QCoreApplication::processEvents();
}

void WindowTest::resize(int w, int h) const {
  main->window()->resize(w, h);
  settle(20);
}

void WindowTest::click_at(QPointF pos) const {
  quick_test::click_at(main->window(), pos);
  settle();
}

void WindowTest::click(const QQuickItem* target) const { click_at(window_rect(target).center()); }

void WindowTest::hover(QPointF pos) const {
  QTest::mouseMove(main->window(), pos.toPoint());
  settle();
}

QRectF WindowTest::window_rect(const QQuickItem* target) {
  return target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
}

void WindowTest::screenshot(const QString& name) const {
  settle(50);
  quick_test::screenshot(main->window(), name);
}

}  // namespace ui_shell_test
