#include "support/progress_look.h"

#include "support/quick_test.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace progress_look {

namespace {

const QColor kFrameColour(0x00, 0x5F, 0xB8);
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kBlackWindow(0x00, 0x00, 0x00);
constexpr double kTextContrast = 4.5;  // WCAG 2, normal text
constexpr double kPartContrast = 3.0;  // WCAG 2, parts of a graphic
// Largest difference per channel between pixels that must be the same; the
// software renderer draws the same scene the same way, this only absorbs
// rounding in blending.
constexpr int kSame = 2;
// How far the text's ink may stand from where its font metrics put it.
constexpr double kInkSlack = 1.0;
// Room left around the text's box for its antialiased edges.
constexpr double kTextMargin = 2.0;

double channel(int v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

bool same(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= kSame && std::abs(qGreen(a) - qGreen(b)) <= kSame &&
         std::abs(qBlue(a) - qBlue(b)) <= kSame;
}

std::string name_of(QRgb c) { return QColor(c).name().toStdString(); }

// The frame's inside: the frame inset by its border, with the corner radius
// reduced by the border, i.e. a rectangle `core` grown by `radius` in every
// direction. A pixel is the unit square at (x, y).
struct Inside {
  QRectF core;
  double radius = 0;

  // Distance from a rectangle to the core (0 when they meet).
  double distance(double l, double t, double r, double b) const {
    const double dx = std::max({0.0, core.left() - r, l - core.right()});
    const double dy = std::max({0.0, core.top() - b, t - core.bottom()});
    return std::hypot(dx, dy);
  }
  // No part of the pixel lies inside the outline.
  bool outside(int x, int y) const { return distance(x, y, x + 1, y + 1) >= radius - 1e-9; }
  // The whole pixel lies inside (the outline is convex: its four corners do).
  bool inside(int x, int y) const {
    for (double cx : {double(x), x + 1.0})
      for (double cy : {double(y), y + 1.0})
        if (distance(cx, cy, cx, cy) > radius + 1e-9) return false;
    return true;
  }
};

struct Picture {
  float value = 0;
  QImage image;  // the frame's rectangle
  QRectF text;   // the text's box in frame coordinates, grown by its margin; empty when none
  QString label;
  QRectF ink;    // where the text's ink belongs by its font metrics
};

// Collects the pixels that break a rule and reports the first of them.
class Misses {
 public:
  explicit Misses(std::string rule) : rule_(std::move(rule)) {}
  void add(int x, int y, QRgb got, const std::string& want) {
    if (count_++ < 5) out_ << " (" << x << "," << y << ") " << name_of(got) << " instead of " << want << ";";
  }
  ~Misses() { EXPECT_EQ(count_, 0) << rule_ << ":" << out_.str(); }

 private:
  std::string rule_;
  std::ostringstream out_;
  int count_ = 0;
};

Picture take(const Row& row, float value) {
  row.show(value);
  Picture p;
  p.value = value;
  QQuickItem* frame = row.frame();
  if (!frame) {
    ADD_FAILURE() << "no frame at " << value;
    return p;
  }
  const QRectF in_scene = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
  EXPECT_EQ(in_scene, in_scene.toAlignedRect().toRectF()) << "the frame stands on whole pixels";
  const QImage whole = row.window->grabWindow();
  EXPECT_EQ(whole.devicePixelRatio(), 1.0);
  p.image = whole.copy(in_scene.toAlignedRect()).convertToFormat(QImage::Format_RGB32);
  if (!row.text.isEmpty()) {
    QQuickItem* text = quick_test::find_item(frame, row.text);
    if (!text) {
      ADD_FAILURE() << "no text at " << value;
      return p;
    }
    const QRectF box = quick_test::rect_in(text, frame);
    p.text = box.adjusted(-kTextMargin, -kTextMargin, kTextMargin, kTextMargin);
    p.label = text->property("text").toString();
    const QFontMetricsF metrics(text->property("font").value<QFont>());
    p.ink = metrics.tightBoundingRect(p.label).translated(box.x(), box.y() + text->baselineOffset());
  }
  return p;
}

// Where the done part ends, in frame pixels from the frame's left edge.
double fill_end(const Inside& in, float value) {
  const double width = in.core.width() + 2 * in.radius;
  return in.core.left() - in.radius + width * std::clamp(double(value), 0.0, 1.0);
}

// The text's ink: the bounding box of the pixels inside the text's box that
// are far lighter than the bar and the track, and the lightest of them.
void expect_text_centred(const Picture& p, QQuickItem* frame) {
  SCOPED_TRACE("text " + p.label.toStdString());
  QRect found;
  int lightest = 0;
  for (int y = std::max(0, int(p.text.top())); y < std::min(p.image.height(), int(std::ceil(p.text.bottom()))); ++y)
    for (int x = std::max(0, int(p.text.left())); x < std::min(p.image.width(), int(std::ceil(p.text.right()))); ++x) {
      const QRgb c = p.image.pixel(x, y);
      lightest = std::max(lightest, std::min({qRed(c), qGreen(c), qBlue(c)}));
      if (luminance(QColor(c)) > 0.5) found |= QRect(x, y, 1, 1);
    }
  ASSERT_FALSE(found.isEmpty()) << "no text drawn";
  EXPECT_GE(lightest, 255 - kSame) << "the text is white over the indicator";
  const QPointF centre = QRectF(found).center();
  EXPECT_NEAR(centre.x(), p.ink.center().x(), kInkSlack);
  EXPECT_NEAR(centre.y(), p.ink.center().y(), kInkSlack);
  // The box the ink belongs to is centred in the frame.
  const QRectF box = p.text.adjusted(kTextMargin, kTextMargin, -kTextMargin, -kTextMargin);
  EXPECT_NEAR(box.center().x(), frame->width() / 2, 0.5);
  EXPECT_NEAR(box.center().y(), frame->height() / 2, 0.5);
}

}  // namespace

double luminance(QColor c) {
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(QColor a, QColor b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void expect_readable(const Row& row) {
  // Without the indicator: what the frame alone draws.
  row.show(0.42f);
  QQuickItem* frame = row.frame();
  ASSERT_TRUE(frame);
  QQuickItem* indicator = quick_test::find_item(frame, row.indicator);
  ASSERT_TRUE(indicator);
  indicator->setVisible(false);
  const Picture bare = take(row, 0.42f);
  indicator->setVisible(true);

  const double border = frame->property("border").value<QObject*>()->property("width").toDouble();
  const double radius = frame->property("radius").toDouble();
  const int w = bare.image.width();
  const int h = bare.image.height();
  ASSERT_GT(w, 2 * radius);
  ASSERT_GT(h, 2 * radius);
  Inside in;
  in.radius = radius - border;
  in.core = QRectF(border + in.radius, border + in.radius, w - 2 * radius, h - 2 * radius);

  const Picture empty = take(row, 0.0f);
  const Picture full = take(row, 1.0f);
  std::vector<Picture> pictures;
  for (float v : {0.0f, 0.01f, 0.02f, 0.03f, 0.42f, 0.995f, 1.0f, 1.5f}) pictures.push_back(take(row, v));

  // The colours of bar and track, sampled left of the text, mid-height.
  const QPoint probe(int(border) + 2, h / 2);
  const QColor track(empty.image.pixel(probe));
  const QColor bar(full.image.pixel(probe));
  SCOPED_TRACE("bar " + bar.name().toStdString() + ", track " + track.name().toStdString());
  EXPECT_GE(contrast(kWhite, bar), kTextContrast);
  EXPECT_GE(contrast(kWhite, track), kTextContrast);
  EXPECT_GE(contrast(bar, track), kPartContrast);
  EXPECT_GE(contrast(bar, kBlackWindow), kPartContrast);

  const auto in_text = [&](const Picture& p, int x, int y) { return p.text.intersects(QRectF(x, y, 1, 1)); };
  {
    // Empty and full: the track and the bar fill the whole inside.
    Misses track_misses("the empty indicator is the track over the whole inside");
    Misses bar_misses("the full indicator is the bar over the whole inside");
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (!in.inside(x, y)) continue;
        if (!in_text(empty, x, y) && !same(empty.image.pixel(x, y), track.rgb()))
          track_misses.add(x, y, empty.image.pixel(x, y), track.name().toStdString());
        if (!in_text(full, x, y) && !same(full.image.pixel(x, y), bar.rgb()))
          bar_misses.add(x, y, full.image.pixel(x, y), bar.name().toStdString());
      }
  }

  for (const Picture& p : pictures) {
    SCOPED_TRACE("value " + std::to_string(p.value));
    ASSERT_EQ(p.image.size(), bare.image.size());
    {
      Misses misses("outside the inner outline the indicator draws nothing");
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (in.outside(x, y) && !in_text(p, x, y) && !same(p.image.pixel(x, y), bare.image.pixel(x, y)))
            misses.add(x, y, p.image.pixel(x, y), name_of(bare.image.pixel(x, y)));
    }
    {
      Misses misses("the straight runs of the border keep the frame colour");
      const auto check = [&](int x, int y) {
        if (!same(p.image.pixel(x, y), kFrameColour.rgb())) misses.add(x, y, p.image.pixel(x, y), "the frame colour");
      };
      for (int x = int(radius); x < w - int(radius); ++x) {
        check(x, 0);
        check(x, h - 1);
      }
      for (int y = int(radius); y < h - int(radius); ++y) {
        check(0, y);
        check(w - 1, y);
      }
    }
    {
      // Left of the value the full bar, right of it the empty track, corners
      // included: the done part is the inside cut off straight at the value.
      Misses misses("the done part is the full bar up to the value, the track after it");
      const double end = fill_end(in, p.value);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          if (in.outside(x, y) || in_text(p, x, y)) continue;
          const Picture* like = x + 1 <= end ? &full : x >= end ? &empty : nullptr;
          if (!like || in_text(*like, x, y)) continue;
          if (!same(p.image.pixel(x, y), like->image.pixel(x, y)))
            misses.add(x, y, p.image.pixel(x, y), name_of(like->image.pixel(x, y)));
        }
    }
    if (!row.text.isEmpty()) expect_text_centred(p, row.frame());
  }
}

}  // namespace progress_look
