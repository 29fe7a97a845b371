#pragma once
// Pixel checks of a framed progress row as the window draws it: a rounded
// frame with a 1 px border, the standard indicator filling the frame's inside,
// and optionally a white percentage text centred over it. Shared by the tests
// of every page that shows such a row.

#include <QColor>
#include <QString>

#include <functional>

class QQuickItem;
class QQuickWindow;

namespace progress_look {

// Relative luminance of an sRGB colour and the contrast ratio of two colours,
// by the WCAG 2 formulas.
double luminance(QColor c);
double contrast(QColor a, QColor b);

struct Row {
  QQuickWindow* window = nullptr;
  // Writes the value into the store and lets the window follow.
  std::function<void(float)> show;
  // The bordered frame of the row (looked up again after every value).
  std::function<QQuickItem*()> frame;
  // Object names below the frame: the indicator and the percentage text (empty
  // when the row shows no text).
  QString indicator;
  QString text;
};

// Shows the row at 0 %, at small values, at 42 %, close to the end, at 100 %
// and beyond, and expects at each value: the pixels outside the frame's inner
// rounded outline (the border, its corners and what lies outside) exactly as
// without the indicator; the straight runs of the border in the frame colour;
// the done part as the full bar cut off straight at the value and the rest as
// the empty track, both over the whole inner height; the text centred and
// white. The bar and track colours, sampled from the pictures, must carry white
// text (contrast of at least 4.5 : 1) and the bar must stand out from the
// track and from a black window (at least 3 : 1).
void expect_readable(const Row& row);

}  // namespace progress_look
