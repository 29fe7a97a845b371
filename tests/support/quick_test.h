#pragma once
// Helpers for the window tests on the offscreen platform: finding items by
// object name, geometry between items, natural text sizes, clicks, pictures
// and the device rows the pages are fed with.

#include "ui_shell/ui_records.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <ostream>
#include <vector>

class QQuickItem;
class QQuickWindow;

// Readable values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QRectF& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

namespace quick_test {

// Pictures of offscreen windows need the software renderer; call before the
// first window is created. Idempotent.
void use_software_renderer();

// Every item below `root` (itself included) with the object name, in tree order.
std::vector<QQuickItem*> find_items(QQuickItem* root, const QString& name);
// The first of them, or null.
QQuickItem* find_item(QQuickItem* root, const QString& name);
// The same items ordered by their `index` property (rows of a list or repeater).
std::vector<QQuickItem*> find_items_by_index(QQuickItem* root, const QString& name);

// A device row as detection builds it.
ui_shell::UiDDev device_row(int kind, qint32 dev_id, const QString& path, const QString& method, const QString& info,
                            const QString& vid = QStringLiteral("3151"), const QString& pid = QStringLiteral("4026"));

// The rectangle of an item in the coordinates of another.
QRectF rect_in(const QQuickItem* target, const QQuickItem* relative_to);

// Natural size of a one-line text in a font, rounded up to whole pixels.
QSizeF text_size(const QString& text, const QFont& font);

// A left click at the centre of the item, or at a point of the scene.
void click(QQuickWindow* window, const QQuickItem* target);
void click_at(QQuickWindow* window, QPointF scene_pos);

// Writes a PNG of the window into the tests' output folder; a test failure
// when the picture cannot be taken or written.
void screenshot(QQuickWindow* window, const QString& name);

}  // namespace quick_test
