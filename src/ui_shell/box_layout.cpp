/*
 * Lays out the children of a QML row or column box. Pure functions in box turn each child's
 * constraint (minimum, preferred, maximum, stretch, fixed) into a position and length, and
 * BoxLayout feeds them from the items. BoxLayout watches every child's implicit size, visibility
 * and Box attached settings, plus nested boxes and loaded items, and reruns the layout on any
 * change. A run places children across the box, then along it, then publishes the box's own
 * constraints and implicit size so that an enclosing box can measure it.
 */
#include "ui_shell/box_layout.h"

#include "ui_shell/control_format.h"

#include <QMetaMethod>

#include <algorithm>
#include <cmath>

namespace ui_shell {

namespace box {

namespace {

// Lengths closer than this are treated as equal (layouts work in logical
// pixels; this only absorbs floating-point noise).
constexpr double kEpsilon = 1e-9;
// How far below a whole pixel a measured length may be and still count as it.
constexpr double kRoundingSlack = 1e-4;

// Gaps lie only between children: three children with spacing 8 give 16, and one or none give 0.
double gaps_length(std::size_t n, double spacing) { return n > 1 ? spacing * static_cast<double>(n - 1) : 0.0; }

// A maximum below the minimum is raised to it first: min 50, max 30 and pref 10 give 50.
double clamp_pref(const Constraint& c) { return std::clamp(c.pref, c.min, std::max(c.min, c.max)); }

// Shares `amount` (positive: spare length, negative: shortfall) out among the
// children: in proportion to the stretches of those that can still move in
// that direction, never past a child's maximum (or below its minimum); when
// all of those have stretch 0 they share it equally.
void share_out(std::vector<double>& size, std::span<const Constraint> c, double amount) {
  const bool grow = amount > 0;
  double left = std::abs(amount);
  std::vector<bool> done(size.size(), false);
  // Every round either caps at least one child, marking it done, or shares out all that is left
  // and returns, so the loop ends within one round per child plus one.
  while (left > kEpsilon) {
    std::vector<std::size_t> movable;
    for (std::size_t i = 0; i < size.size(); ++i) {
      if (done[i]) continue;
      const double room = grow ? c[i].max - size[i] : size[i] - c[i].min;
      if (room > kEpsilon) movable.push_back(i);
    }
    if (movable.empty()) return;
    double total = 0;
    for (std::size_t i : movable) total += std::max(0.0, c[i].stretch);
    // When every movable child has stretch 0, each counts as weight 1: 90 among three gives 30
    // each.
    const bool equal = total <= 0;
    if (equal) total = static_cast<double>(movable.size());
    // A child whose share would pass its limit takes only what fits; the rest is
    // shared again among the others.
    bool capped = false;
    for (std::size_t i : movable) {
      const double weight = equal ? 1.0 : std::max(0.0, c[i].stretch);
      const double share = left * weight / total;
      const double room = grow ? c[i].max - size[i] : size[i] - c[i].min;
      // Example of a cap: 100 spare, two children of stretch 1, the first with room 20; its share
      // of 50 passes that, so it takes 20, and the next round gives the remaining 80 to the
      // second.
      if (share >= room) {
        size[i] += grow ? room : -room;
        left -= room;
        done[i] = true;
        capped = true;
      }
    }
    if (capped) continue;
    // Uncapped round: 100 spare with stretches 1 and 3 gives 25 and 75, and the whole amount is
    // spent.
    for (std::size_t i : movable) {
      const double weight = equal ? 1.0 : std::max(0.0, c[i].stretch);
      if (weight <= 0) {
        done[i] = true;  // stretch 0 among stretching neighbours: takes nothing
        continue;
      }
      const double share = left * weight / total;
      size[i] += grow ? share : -share;
    }
    return;
  }
}

}  // namespace

// Minimum, preferred and maximum all equal `size`, and fixed is set.
Constraint fixed_cell(double size, double stretch) { return Constraint{size, size, size, stretch, true}; }

// Negative minimums and stretches become 0, a maximum below the minimum is raised to it, and the
// preferred length is pulled inside the range.
Constraint normalised(Constraint c) {
  c.min = std::max(0.0, c.min);
  c.max = std::max(c.max, c.min);
  c.pref = clamp_pref(c);
  c.stretch = std::max(0.0, c.stretch);
  return c;
}

// Lengths just under a whole pixel keep that pixel: 20.00005 gives 20, while 20.3 gives 21.
double round_up(double length) { return std::ceil(length - kRoundingSlack); }

// Children's lengths add up along the box, plus gaps and padding: preferred 40 and 60 with spacing
// 10 and padding 5 on each side give 120.
Constraint along_constraint(std::span<const Constraint> children, double spacing, Padding padding, Align align) {
  const double extra = gaps_length(children.size(), spacing) + padding.begin + padding.end;
  Constraint out{extra, extra, extra, 0, false};
  for (const Constraint& c : children) {
    out.min += c.min;
    out.max += c.max;
    out.pref += clamp_pref(c);
    out.stretch += c.stretch;
  }
  out.min = std::max(0.0, out.min);
  out.pref = std::max(out.min, out.pref);
  // Only a stretching box has a finite maximum; the other alignments can spread any amount of
  // spare length between or around the children.
  out.max = align == Align::Stretch ? std::max(out.max, out.min) : kUnbounded;
  return out;
}

// Across the box the tightest child rules: the largest minimum, the smallest maximum (never below
// that minimum), the largest preferred length and the smallest stretch. Padding is then added to
// all three lengths, even when there are no children.
Constraint across_constraint(std::span<const Constraint> children, Padding padding) {
  Constraint out{0, 0, kUnbounded, 0, false};
  if (!children.empty()) {
    double smallest_max = kUnbounded;
    double smallest_stretch = kUnbounded;
    double largest_pref = 0;
    for (const Constraint& c : children) {
      out.min = std::max(out.min, c.min);
      smallest_max = std::min(smallest_max, c.max);
      largest_pref = std::max(largest_pref, c.pref);
      smallest_stretch = std::min(smallest_stretch, c.stretch);
    }
    out.max = std::max(smallest_max, out.min);
    out.pref = std::clamp(largest_pref, out.min, out.max);
    out.stretch = smallest_stretch;
  }
  const double pads = padding.begin + padding.end;
  out.min += pads;
  out.pref += pads;
  out.max += pads;
  return out;
}

std::vector<Span> place_along(std::span<const Constraint> children, double length, double spacing, Padding padding,
                              Align align) {
  const std::size_t n = children.size();
  std::vector<Span> out(n);
  if (n == 0) return out;
  const double inner = length - padding.begin - padding.end;
  std::vector<double> size(n);
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    size[i] = clamp_pref(children[i]);
    sum += size[i];
  }
  const double needed = sum + gaps_length(n, spacing);
  double offset = 0;
  double gap = spacing;
  // With Stretch, or when the preferred lengths do not fit, the difference is shared out, and a
  // negative difference shrinks the children toward their minimums. If they still do not fit, they
  // run past the end.
  if (align == Align::Stretch || needed > inner + kEpsilon) {
    share_out(size, children, inner - needed);
  } else {
    const double spare = inner - needed;
    switch (align) {
      case Align::Stretch:
      case Align::Start:
        break;
      case Align::End:
        offset = spare;
        break;
      case Align::Center:
        offset = spare / 2;
        break;
      case Align::SpaceBetween:
        // The gap replaces the spacing: inner 300 with lengths summing to 200 over three children
        // gives gaps of 50. A single child keeps its spacing and sits at the start.
        if (n > 1) gap = (inner - sum) / static_cast<double>(n - 1);
        break;
      case Align::SpaceAround:
        // Each child gets an equal gap with half of it at both ends: 100 spare over four children
        // gives gaps of 25, starting 12.5 in.
        gap = (inner - sum) / static_cast<double>(n);
        offset = gap / 2;
        break;
    }
  }
  double pos = padding.begin + offset;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = Span{pos, size[i]};
    pos += size[i] + gap;
  }
  return out;
}

Span place_across(const Constraint& child, double length, Padding padding) {
  // A fixed child keeps its preferred length at the start; any other child fills the inner length,
  // never less than 0.
  if (child.fixed) return Span{padding.begin, child.pref};
  return Span{padding.begin, std::max(0.0, length - padding.begin - padding.end)};
}

}  // namespace box

// ---------------------------------------------------------------------------

BoxAttached* Box::qmlAttachedProperties(QObject* object) { return new BoxAttached(object); }

// Negative settings count as unset and leave the measured value. Fixing copies the preferred
// length, after any override, into both limits.
void BoxAttached::apply(Qt::Orientation orientation, box::Constraint& c) const {
  const bool h = orientation == Qt::Horizontal;
  const qreal pref = h ? preferred_width_ : preferred_height_;
  const qreal min = h ? minimum_width_ : minimum_height_;
  const qreal max = h ? maximum_width_ : maximum_height_;
  const qreal stretch = h ? horizontal_stretch_ : vertical_stretch_;
  if (pref >= 0) c.pref = pref;
  if (min >= 0) c.min = min;
  if (max >= 0) c.max = max;
  if (stretch >= 0) c.stretch = stretch;
  if (h ? fix_width_ : fix_height_) {
    c.min = c.max = c.pref;
    c.fixed = true;
  }
}

namespace {

// Reading passes false, so items without Box settings get no attached object; watch passes true so
// that it can follow later settings.
BoxAttached* attached_of(QObject* object, bool create) {
  return qobject_cast<BoxAttached*>(qmlAttachedPropertiesObject<Box>(object, create));
}

bool is_repeater(const QQuickItem* item) { return item->inherits("QQuickRepeater"); }
bool is_loader(const QQuickItem* item) { return item->inherits("QQuickLoader"); }

// This is null when the loader has nothing loaded; the child then measures as an empty default
// constraint.
QQuickItem* loaded_item(const QQuickItem* loader) {
  return qobject_cast<QQuickItem*>(loader->property("item").value<QObject*>());
}

box::Align to_align(Box::Alignment a) {
  switch (a) {
    case Box::Stretch: return box::Align::Stretch;
    case Box::Start: return box::Align::Start;
    case Box::End: return box::Align::End;
    case Box::Center: return box::Align::Center;
    case Box::SpaceBetween: return box::Align::SpaceBetween;
    case Box::SpaceAround: return box::Align::SpaceAround;
  }
  return box::Align::Stretch;
}

// What a child asks for in one direction. A loader answers with its loaded item;
// settings on the loader itself come last.
box::Constraint read_constraint(QQuickItem* child, Qt::Orientation o) {
  // A nested box answers with its computed constraint, but fixed is cleared so that it still fills
  // across; any other item answers with its implicit size, rounded up.
  QQuickItem* source = is_loader(child) ? loaded_item(child) : child;
  box::Constraint c;
  if (source) {
    if (auto* nested = qobject_cast<BoxLayout*>(source)) {
      c = nested->constraint(o);
      c.fixed = false;
    } else {
      c.pref = box::round_up(o == Qt::Horizontal ? source->implicitWidth() : source->implicitHeight());
    }
    if (auto* a = attached_of(source, false)) a->apply(o, c);
  }
  // The loader's own settings are applied after its item's, so they override them.
  if (source != child)
    if (auto* a = attached_of(child, false)) a->apply(o, c);
  const bool fixed = c.fixed;
  c = box::normalised(c);
  c.fixed = fixed;
  return c;
}

}  // namespace

BoxLayout::BoxLayout(Qt::Orientation orientation, QQuickItem* parent) : QQuickItem(parent), orientation_(orientation) {
}

// Dropping every stored link keeps child signals that fire while the base classes are destroyed
// from reaching this layout.
BoxLayout::~BoxLayout() {
  // The base destructors still let children report changes; nothing may reach
  // this layout any more.
  for (auto it = watched_.begin(); it != watched_.end(); ++it)
    for (const auto& link : *it) disconnect(link);
  watched_.clear();
}

void BoxLayout::set_spacing(qreal v) {
  if (v == spacing_) return;
  spacing_ = v;
  emit spacingChanged();
  relayout();
}

void BoxLayout::set_padding(qreal v) {
  if (v == padding_) return;
  padding_ = v;
  emit paddingChanged();
  relayout();
}

void BoxLayout::set_side(std::optional<qreal>& side, qreal v) {
  if (side == v) return;
  side = v;
  emit paddingChanged();
  relayout();
}

void BoxLayout::reset_side(std::optional<qreal>& side) {
  if (!side) return;
  side.reset();
  emit paddingChanged();
  relayout();
}

void BoxLayout::set_alignment(Box::Alignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  emit alignmentChanged();
  relayout();
}

// Children that exist before completion are watched here, since itemChange watches new children
// only once the component is complete.
void BoxLayout::componentComplete() {
  QQuickItem::componentComplete();
  for (QQuickItem* child : childItems()) watch(child);
  relayout();
}

void BoxLayout::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (change == ItemVisibleHasChanged) {
    relayout();
  } else if (change == ItemChildAddedChange) {
    if (isComponentComplete()) watch(data.item);
    relayout();
  } else if (change == ItemChildRemovedChange) {
    unwatch(data.item);
    relayout();
  }
}

// Only a change of size re-runs the layout; moving the box leaves its children where they are.
void BoxLayout::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickItem::geometryChange(new_geometry, old_geometry);
  if (new_geometry.size() != old_geometry.size()) relayout();
}

void BoxLayout::watch(QQuickItem* child) {
  // Unwatching first keeps a second watch, after a loader changes its item, from doubling the
  // connections.
  unwatch(child);
  QList<QMetaObject::Connection> links;
  auto follow = [&](QQuickItem* item) {
    links << connect(item, &QQuickItem::implicitWidthChanged, this, &BoxLayout::on_child_changed);
    links << connect(item, &QQuickItem::implicitHeightChanged, this, &BoxLayout::on_child_changed);
    links << connect(attached_of(item, true), &BoxAttached::changed, this, &BoxLayout::on_child_changed);
    if (auto* nested = qobject_cast<BoxLayout*>(item))
      links << connect(nested, &BoxLayout::layoutInfoChanged, this, &BoxLayout::on_child_changed);
  };
  follow(child);
  links << connect(child, &QQuickItem::visibleChanged, this, &BoxLayout::on_child_changed);
  if (is_loader(child)) {
    // The loader's item signal is connected by name. Its current item is followed too, and those
    // links are stored under the loader so that unwatching it drops them all.
    links << connect(child, SIGNAL(itemChanged()), this, SLOT(on_loader_item_changed()));
    if (QQuickItem* item = loaded_item(child)) follow(item);
  }
  watched_.insert(child, links);
}

void BoxLayout::unwatch(QQuickItem* child) {
  auto it = watched_.find(child);
  if (it == watched_.end()) return;
  for (const auto& link : *it) disconnect(link);
  watched_.erase(it);
}

void BoxLayout::on_child_changed() { relayout(); }

void BoxLayout::on_loader_item_changed() {
  // Re-watching the loader drops the links to its old item and follows the new one, but only while
  // the loader is still a watched child.
  if (auto* loader = qobject_cast<QQuickItem*>(sender()); loader && watched_.contains(loader)) watch(loader);
  relayout();
}

std::vector<QQuickItem*> BoxLayout::layout_children() const {
  std::vector<QQuickItem*> out;
  for (QQuickItem* child : childItems())
    if (child->isVisible() && !is_repeater(child)) out.push_back(child);
  return out;
}

void BoxLayout::relayout() {
  if (!isComponentComplete()) return;
  // A relayout asked for during a pass, such as a child resized by that pass, only marks another
  // pass. The loop below runs up to eight passes and stops at the first that asks for none.
  if (in_layout_) {
    again_ = true;
    return;
  }
  in_layout_ = true;
  // A pass can change what it measured (a wrapped text grows when its width is
  // set); a few more passes settle it.
  constexpr int kMaxPasses = 8;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    again_ = false;
    run_layout();
    if (!again_) break;
  }
  in_layout_ = false;
}

void BoxLayout::run_layout() {
  // An absent box lays nothing out; it does so again when it is shown.
  if (!isVisible()) return;
  const bool horizontal = orientation_ == Qt::Horizontal;
  const Qt::Orientation across_o = horizontal ? Qt::Vertical : Qt::Horizontal;
  const box::Padding along_pad =
      horizontal ? box::Padding{left_padding(), right_padding()} : box::Padding{top_padding(), bottom_padding()};
  const box::Padding across_pad =
      horizontal ? box::Padding{top_padding(), bottom_padding()} : box::Padding{left_padding(), right_padding()};
  const double along_len = horizontal ? width() : height();
  const double across_len = horizontal ? height() : width();

  const std::vector<QQuickItem*> kids = layout_children();

  // Across first: a child's length along may depend on it (wrapped texts).
  std::vector<box::Constraint> across(kids.size());
  for (std::size_t i = 0; i < kids.size(); ++i) {
    across[i] = read_constraint(kids[i], across_o);
    const box::Span s = box::place_across(across[i], across_len, across_pad);
    if (horizontal) {
      kids[i]->setY(s.pos);
      kids[i]->setHeight(s.size);
    } else {
      kids[i]->setX(s.pos);
      kids[i]->setWidth(s.size);
    }
  }

  std::vector<box::Constraint> along(kids.size());
  for (std::size_t i = 0; i < kids.size(); ++i) along[i] = read_constraint(kids[i], orientation_);
  const box::Align align = to_align(alignment_);
  const std::vector<box::Span> spans = box::place_along(along, along_len, spacing_, along_pad, align);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (horizontal) {
      kids[i]->setX(spans[i].pos);
      kids[i]->setWidth(spans[i].size);
    } else {
      kids[i]->setY(spans[i].pos);
      kids[i]->setHeight(spans[i].size);
    }
  }

  const box::Constraint own_along = box::along_constraint(along, spacing_, along_pad, align);
  const box::Constraint own_across = box::across_constraint(across, across_pad);
  const box::Constraint& h = horizontal ? own_along : own_across;
  const box::Constraint& v = horizontal ? own_across : own_along;
  // The implicit size is set and the signal sent only when the constraints differ, so an enclosing
  // box that reruns on this signal stops once nothing changes.
  if (h != horizontal_ || v != vertical_) {
    horizontal_ = h;
    vertical_ = v;
    setImplicitSize(h.pref, v.pref);
    emit layoutInfoChanged();
  }
}

void register_layout_types() {
  // Later calls return at once, so the QML types are registered a single time.
  static bool done = false;
  if (done) return;
  done = true;
  qmlRegisterUncreatableType<Box>("VqUi", 1, 0, "Box", QStringLiteral("Box only holds attached properties"));
  qmlRegisterType<HBox>("VqUi", 1, 0, "HBox");
  qmlRegisterType<VBox>("VqUi", 1, 0, "VBox");
  register_control_format_types();
}

}  // namespace ui_shell
