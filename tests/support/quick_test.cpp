/*
 * Helpers for the window tests: they find items by object name, map rectangles between items,
 * measure one-line text, send left clicks and save window pictures. `find_items` walks the item
 * tree through `collect`, and `find_item` and `find_items_by_index` build on its result.
 * `use_software_renderer` must run before the first window exists.
 */
#include "support/quick_test.h"

#include "support/test_support.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace quick_test {

namespace {

// Rounds up while ignoring float noise: 40.00003 gives 40, not 41, and 40.2 still gives 41.
double up(double v) { return std::ceil(v - 1e-4); }

// Parent before children, depth first, so the results come in tree order and `find_item` returns
// the first match in that order.
void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& out) {
  if (item->objectName() == name) out.push_back(item);
  for (QQuickItem* child : item->childItems()) collect(child, name, out);
}

}  // namespace

void use_software_renderer() {
  // The static initialiser runs once per process, so later calls change nothing.
  static const bool once = [] {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
  }();
  (void)once;
}

std::vector<QQuickItem*> find_items(QQuickItem* root, const QString& name) {
  std::vector<QQuickItem*> out;
  if (root) collect(root, name, out);
  return out;
}

QQuickItem* find_item(QQuickItem* root, const QString& name) {
  const auto all = find_items(root, name);
  return all.empty() ? nullptr : all.front();
}

std::vector<QQuickItem*> find_items_by_index(QQuickItem* root, const QString& name) {
  auto out = find_items(root, name);
  // `std::sort` is not stable, so items with equal indexes end in no fixed order; an item without
  // an `index` property counts as 0.
  std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
    return a->property("index").toInt() < b->property("index").toInt();
  });
  return out;
}

ui_shell::UiDDev device_row(int kind, qint32 dev_id, const QString& path, const QString& method, const QString& info,
                            const QString& vid, const QString& pid) {
  ui_shell::UiDDev row;
  row.method = method;
  row.info = info;
  row.path = path;
  row.pid = pid;
  row.vid = vid;
  row.dev_id = dev_id;
  row.kind = static_cast<ui_shell::UiDKind>(kind);
  return row;
}

QRectF rect_in(const QQuickItem* target, const QQuickItem* relative_to) {
  return target->mapRectToItem(relative_to, QRectF(0, 0, target->width(), target->height()));
}

QSizeF text_size(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // A very wide line keeps the text from wrapping, so the natural width is the whole text on one
  // line.
  line.setLineWidth(1e6);
  layout.endLayout();
  return QSizeF(up(line.naturalTextWidth()), up(line.height()));
}

void click(QQuickWindow* window, const QQuickItem* target) {
  // The item's centre is mapped to scene coordinates, and `click_at` rounds it to whole pixels.
  click_at(window, target->mapToScene(QPointF(target->width() / 2, target->height() / 2)));
}

void click_at(QQuickWindow* window, QPointF scene_pos) {
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, scene_pos.toPoint());
}

void screenshot(QQuickWindow* window, const QString& name) {
  const QImage picture = window->grabWindow();
  const std::filesystem::path file = std::filesystem::path(test_support::output_dir()) / (name.toStdString() + ".png");
  ASSERT_FALSE(picture.isNull()) << name.toStdString();
  EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG")) << file;
}

}  // namespace quick_test
