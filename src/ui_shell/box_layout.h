#pragma once
// Box layouts of the pages: rows (HBox) and columns (VBox).
//
// Every child brings a minimum, preferred and maximum length and a stretch per
// direction; a child with a fixed size in a direction (Box.fixWidth /
// Box.fixHeight) is a fixed cell there: minimum = maximum = preferred. A box
// has a spacing (which may be negative), a padding per side and one alignment.
// Children that are not visible take no room, not even spacing. Preferred
// lengths read from implicit sizes (text measurements) are rounded up to whole
// pixels.
//
// The rules live in the pure functions of namespace ui_shell::box; the items
// HBox / VBox only read their children's constraints, run the functions and
// write the resulting geometry back.

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqml.h>

#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace ui_shell {

namespace box {

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

enum class Align { Stretch, Start, End, Center, SpaceBetween, SpaceAround };

// What one child (or a whole box) asks for along one direction.
struct Constraint {
  double min = 0;
  double pref = 0;
  double max = kUnbounded;
  double stretch = 1;
  bool fixed = false;  // a fixed cell: keeps its own size across a box too

  bool operator==(const Constraint&) const = default;
};

struct Padding {
  double begin = 0;
  double end = 0;
};

// A child's place along one direction, relative to the box.
struct Span {
  double pos = 0;
  double size = 0;

  bool operator==(const Span&) const = default;
};

// A fixed cell of the given size.
Constraint fixed_cell(double size, double stretch = 0);

// max raised to min, pref clamped into [min, max], negative values lifted to 0.
Constraint normalised(Constraint c);

// A text or implicit size rounded up to whole pixels (tolerant of float noise).
double round_up(double length);

// The box's own constraint along its direction, and across it.
Constraint along_constraint(std::span<const Constraint> children, double spacing, Padding padding, Align align);
Constraint across_constraint(std::span<const Constraint> children, Padding padding);

// Places the children along the box's direction within `length`.
std::vector<Span> place_along(std::span<const Constraint> children, double length, double spacing, Padding padding,
                              Align align);

// Places one child across the box's direction within `length`: the inner extent
// at the padding's offset, or its own size at the start when it is fixed.
Span place_across(const Constraint& child, double length, Padding padding);

}  // namespace box

class BoxAttached;

// The attaching type of the attached properties (Box.preferredWidth: ...) and the
// holder of the alignment names (Box.Stretch, Box.End, ...).
class Box : public QObject {
  Q_OBJECT
  QML_ATTACHED(ui_shell::BoxAttached)

 public:
  enum Alignment { Stretch, Start, End, Center, SpaceBetween, SpaceAround };
  Q_ENUM(Alignment)

  using QObject::QObject;
  static BoxAttached* qmlAttachedProperties(QObject* object);
};

// Per-child settings. A value below 0 means "not set": minimum 0, preferred
// from the implicit size (rounded up), maximum unbounded, stretch 1.
class BoxAttached : public QObject {
  Q_OBJECT
  Q_PROPERTY(qreal minimumWidth MEMBER minimum_width_ NOTIFY changed)
  Q_PROPERTY(qreal preferredWidth MEMBER preferred_width_ NOTIFY changed)
  Q_PROPERTY(qreal maximumWidth MEMBER maximum_width_ NOTIFY changed)
  Q_PROPERTY(qreal horizontalStretch MEMBER horizontal_stretch_ NOTIFY changed)
  Q_PROPERTY(bool fixWidth MEMBER fix_width_ NOTIFY changed)
  Q_PROPERTY(qreal minimumHeight MEMBER minimum_height_ NOTIFY changed)
  Q_PROPERTY(qreal preferredHeight MEMBER preferred_height_ NOTIFY changed)
  Q_PROPERTY(qreal maximumHeight MEMBER maximum_height_ NOTIFY changed)
  Q_PROPERTY(qreal verticalStretch MEMBER vertical_stretch_ NOTIFY changed)
  Q_PROPERTY(bool fixHeight MEMBER fix_height_ NOTIFY changed)

 public:
  using QObject::QObject;

  // Applies the settings of one direction over a base constraint.
  void apply(Qt::Orientation orientation, box::Constraint& c) const;

 signals:
  void changed();

 private:
  qreal minimum_width_ = -1;
  qreal preferred_width_ = -1;
  qreal maximum_width_ = -1;
  qreal horizontal_stretch_ = -1;
  bool fix_width_ = false;
  qreal minimum_height_ = -1;
  qreal preferred_height_ = -1;
  qreal maximum_height_ = -1;
  qreal vertical_stretch_ = -1;
  bool fix_height_ = false;
};

// The common item of HBox and VBox. Its implicit size is its preferred size;
// its other constraints are read-only properties, so a page can hand them on
// (a scroll view's content, a framed block around a box).
class BoxLayout : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(qreal spacing READ spacing WRITE set_spacing NOTIFY spacingChanged)
  Q_PROPERTY(qreal padding READ padding WRITE set_padding NOTIFY paddingChanged)
  Q_PROPERTY(qreal leftPadding READ left_padding WRITE set_left_padding RESET reset_left_padding NOTIFY paddingChanged)
  Q_PROPERTY(qreal rightPadding READ right_padding WRITE set_right_padding RESET reset_right_padding NOTIFY paddingChanged)
  Q_PROPERTY(qreal topPadding READ top_padding WRITE set_top_padding RESET reset_top_padding NOTIFY paddingChanged)
  Q_PROPERTY(
      qreal bottomPadding READ bottom_padding WRITE set_bottom_padding RESET reset_bottom_padding NOTIFY paddingChanged)
  Q_PROPERTY(ui_shell::Box::Alignment alignment READ alignment WRITE set_alignment NOTIFY alignmentChanged)
  Q_PROPERTY(qreal minimumWidth READ minimum_width NOTIFY layoutInfoChanged)
  Q_PROPERTY(qreal maximumWidth READ maximum_width NOTIFY layoutInfoChanged)
  Q_PROPERTY(qreal horizontalStretch READ horizontal_stretch NOTIFY layoutInfoChanged)
  Q_PROPERTY(qreal minimumHeight READ minimum_height NOTIFY layoutInfoChanged)
  Q_PROPERTY(qreal maximumHeight READ maximum_height NOTIFY layoutInfoChanged)
  Q_PROPERTY(qreal verticalStretch READ vertical_stretch NOTIFY layoutInfoChanged)

 public:
  qreal spacing() const { return spacing_; }
  void set_spacing(qreal v);
  qreal padding() const { return padding_; }
  void set_padding(qreal v);
  qreal left_padding() const { return left_.value_or(padding_); }
  qreal right_padding() const { return right_.value_or(padding_); }
  qreal top_padding() const { return top_.value_or(padding_); }
  qreal bottom_padding() const { return bottom_.value_or(padding_); }
  void set_left_padding(qreal v) { set_side(left_, v); }
  void set_right_padding(qreal v) { set_side(right_, v); }
  void set_top_padding(qreal v) { set_side(top_, v); }
  void set_bottom_padding(qreal v) { set_side(bottom_, v); }
  void reset_left_padding() { reset_side(left_); }
  void reset_right_padding() { reset_side(right_); }
  void reset_top_padding() { reset_side(top_); }
  void reset_bottom_padding() { reset_side(bottom_); }
  Box::Alignment alignment() const { return alignment_; }
  void set_alignment(Box::Alignment v);

  qreal minimum_width() const { return horizontal_.min; }
  qreal maximum_width() const { return horizontal_.max; }
  qreal horizontal_stretch() const { return horizontal_.stretch; }
  qreal minimum_height() const { return vertical_.min; }
  qreal maximum_height() const { return vertical_.max; }
  qreal vertical_stretch() const { return vertical_.stretch; }

  // The box's own constraint in one direction (as its parent box reads it).
  box::Constraint constraint(Qt::Orientation o) const { return o == Qt::Horizontal ? horizontal_ : vertical_; }

  // Lays the children out now (normally this follows every change by itself).
  Q_INVOKABLE void relayout();

 signals:
  void spacingChanged();
  void paddingChanged();
  void alignmentChanged();
  void layoutInfoChanged();

 protected:
  BoxLayout(Qt::Orientation orientation, QQuickItem* parent);
  ~BoxLayout() override;
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

 private slots:
  void on_child_changed();
  void on_loader_item_changed();

 private:
  void set_side(std::optional<qreal>& side, qreal v);
  void reset_side(std::optional<qreal>& side);
  void watch(QQuickItem* child);
  void unwatch(QQuickItem* child);
  void run_layout();
  std::vector<QQuickItem*> layout_children() const;

  Qt::Orientation orientation_;
  qreal spacing_ = 0;
  qreal padding_ = 0;
  std::optional<qreal> left_, right_, top_, bottom_;
  Box::Alignment alignment_ = Box::Stretch;
  box::Constraint horizontal_{0, 0, 0, 0, false};
  box::Constraint vertical_{0, 0, 0, 0, false};
  bool in_layout_ = false;
  bool again_ = false;
  QHash<QQuickItem*, QList<QMetaObject::Connection>> watched_;
};

class HBox : public BoxLayout {
  Q_OBJECT

 public:
  explicit HBox(QQuickItem* parent = nullptr) : BoxLayout(Qt::Horizontal, parent) {}
};

class VBox : public BoxLayout {
  Q_OBJECT

 public:
  explicit VBox(QQuickItem* parent = nullptr) : BoxLayout(Qt::Vertical, parent) {}
};

// Registers HBox, VBox and the attached Box with the QML module "VqUi", and
// with them the page helpers of control_format.h (singleton ControlFormat).
// Call before the first QML engine loads a page; later calls do nothing.
void register_layout_types();

}  // namespace ui_shell
