// The box-layout rules on their own, as tables of cases.
#include "ui_shell/box_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui_shell::box::Align;
using ui_shell::box::Constraint;
using ui_shell::box::fixed_cell;
using ui_shell::box::kUnbounded;
using ui_shell::box::Padding;
using ui_shell::box::Span;

// A flexible cell: the maximum defaults to kUnbounded and the stretch to 1, and the last field is
// left false for every cell built here.
Constraint flex(double min, double pref, double max = kUnbounded, double stretch = 1) {
  return Constraint{min, pref, max, stretch, false};
}

// One place_along row: the children's constraints, the box length, spacing, padding, alignment and
// the span expected for each child.
struct PlaceCase {
  std::string name;
  std::vector<Constraint> children;
  // The whole length, paddings included; the inner length is this minus both paddings, so 100 with
  // paddings 3 and 7 leaves 90.
  double length;
  // Spacing may be negative and pulls neighbours together: cells of 100, 120 and 50 with -2 start
  // at 0, 98 and 98 + 120 - 2 = 216.
  double spacing;
  Padding padding;
  // In these rows, alignment applies only when the preferred lengths plus spacing fit. The rows
  // needing 120 and 110 of 100 expect the Stretch result instead of End or Center.
  Align align;
  // Compared field by field with EXPECT_DOUBLE_EQ, so fractional results such as 50 - 80.0 / 3 can
  // be written as expressions.
  std::vector<Span> expected;
};

class PlaceAlong : public testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceAlong, PlacesChildren) {
  const PlaceCase& c = GetParam();
  const std::vector<Span> got =
      ui_shell::box::place_along(c.children, c.length, c.spacing, c.padding, c.align);
  // Stops on a count mismatch before the loop would read past the end of either vector.
  ASSERT_EQ(got.size(), c.expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_DOUBLE_EQ(got[i].pos, c.expected[i].pos) << "child " << i;
    EXPECT_DOUBLE_EQ(got[i].size, c.expected[i].size) << "child " << i;
  }
}

// Two fixed cells of 10 and 20 with spacing 5 in an inner length of 90
// (padding 3 and 7): 55 px to spare.
const std::vector<Constraint> kTwoFixed = {fixed_cell(10), fixed_cell(20)};
const Padding kPad37{3, 7};

// spare_by_stretch needs 10 + 20 + 30 + 2 × 5 = 70 of 100, and the 30 spare goes 7.5, 7.5 and 15
// by stretches 1, 1 and 2. In the capped row, the first child stops at 12, leaving 18 shared 9 and
// 9 by the stretch-0 ones. The row around a fixed cell needs 50 + 20 + 50 + 10 = 130 of 90; the
// shortfall of 40 is taken 80/3 and 40/3 by stretches 2 and 1. end_exact_fit needs exactly 100, so
// End starts at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, PlaceAlong,
    testing::Values(
        PlaceCase{"spare_by_stretch", {flex(0, 10), flex(0, 20), flex(0, 30, kUnbounded, 2)}, 100, 5, {}, Align::Stretch,
                  {{0, 17.5}, {22.5, 27.5}, {55, 45}}},
        PlaceCase{"spare_stops_at_maximum", {flex(0, 10, 15), flex(0, 10)}, 50, 0, {}, Align::Stretch,
                  {{0, 15}, {15, 35}}},
        PlaceCase{"all_stretch_zero_share_equally", {flex(0, 10, kUnbounded, 0), flex(0, 10, kUnbounded, 0)}, 40, 0, {},
                  Align::Stretch, {{0, 20}, {20, 20}}},
        PlaceCase{"stretch_zero_beside_stretching_child_keeps_preferred",
                  {flex(0, 10, kUnbounded, 0), flex(0, 10, kUnbounded, 1)}, 40, 0, {}, Align::Stretch,
                  {{0, 10}, {10, 30}}},
        PlaceCase{"stretch_zero_children_share_what_the_capped_ones_leave",
                  {flex(0, 10, 12, 1), flex(0, 10, kUnbounded, 0), flex(0, 10, kUnbounded, 0)}, 50, 0, {},
                  Align::Stretch, {{0, 12}, {12, 19}, {31, 19}}},
        PlaceCase{"fixed_cells_leave_length_after_last", {fixed_cell(10), fixed_cell(20)}, 100, 0, {}, Align::Stretch,
                  {{0, 10}, {10, 20}}},
        PlaceCase{"shortfall_taken_down_to_minimums", {flex(5, 20), flex(5, 20)}, 30, 0, {}, Align::Stretch,
                  {{0, 15}, {15, 15}}},
        PlaceCase{"shortfall_beyond_minimums_overflows", {flex(5, 20), flex(5, 20)}, 5, 0, {}, Align::Stretch,
                  {{0, 5}, {5, 5}}},
        PlaceCase{"shortfall_spares_fixed_cells", {fixed_cell(20), flex(0, 30)}, 30, 0, {}, Align::Stretch,
                  {{0, 20}, {20, 10}}},
        // A shortfall of 20 taken back in proportion to the stretches 1 and 3.
        PlaceCase{"shortfall_by_unequal_stretches", {flex(0, 40, kUnbounded, 1), flex(0, 40, kUnbounded, 3)}, 60, 0,
                  {}, Align::Stretch, {{0, 35}, {35, 25}}},
        // A stretch-0 neighbour keeps its preferred length while the others can give.
        PlaceCase{"shortfall_spares_stretch_zero_neighbours",
                  {flex(0, 30, kUnbounded, 0), flex(0, 40, kUnbounded, 1), flex(0, 40, kUnbounded, 3),
                   flex(0, 30, kUnbounded, 0)},
                  120, 0, {}, Align::Stretch, {{0, 30}, {30, 35}, {65, 25}, {90, 30}}},
        // Shortfall 70: the stretching children go down to their minimums (30
        // and 0); the 20 left come equally from the two stretch-0 neighbours.
        PlaceCase{"shortfall_reaches_stretch_zero_neighbours_last",
                  {flex(0, 30, kUnbounded, 0), flex(30, 40, kUnbounded, 1), flex(0, 40, kUnbounded, 3),
                   flex(0, 30, kUnbounded, 0)},
                  70, 0, {}, Align::Stretch, {{0, 20}, {20, 30}, {50, 0}, {50, 20}}},
        // With spacing, padding and a fixed cell between: inner 90, needed 130.
        PlaceCase{"shortfall_by_stretch_around_a_fixed_cell",
                  {flex(10, 50, kUnbounded, 2), fixed_cell(20), flex(10, 50, kUnbounded, 1)}, 100, 5, {5, 5},
                  Align::Stretch, {{5, 50 - 80.0 / 3}, {10 + 50 - 80.0 / 3, 20}, {35 + 50 - 80.0 / 3, 50 - 40.0 / 3}}},
        // A shortfall past every minimum leaves each child at its minimum, the
        // stretch-0 ones included, and the rest overflows.
        PlaceCase{"shortfall_past_minimums_with_unequal_stretches",
                  {flex(10, 40, kUnbounded, 0), flex(5, 40, kUnbounded, 1), flex(15, 40, kUnbounded, 4)}, 20, 0, {},
                  Align::Stretch, {{0, 10}, {10, 5}, {15, 15}}},
        PlaceCase{"negative_spacing_overlaps", {fixed_cell(100), fixed_cell(120), fixed_cell(50)}, 400, -2, {},
                  Align::Stretch, {{0, 100}, {98, 120}, {216, 50}}},
        PlaceCase{"padding_with_stretch", {flex(0, 10)}, 100, 5, {10, 10}, Align::Stretch, {{10, 80}}},
        PlaceCase{"preferred_clamped_to_maximum", {flex(0, 50, 30, 0)}, 100, 0, {}, Align::Start, {{0, 30}}},
        PlaceCase{"preferred_clamped_to_minimum", {flex(40, 10, kUnbounded, 0)}, 100, 0, {}, Align::Start, {{0, 40}}},
        PlaceCase{"start", kTwoFixed, 100, 5, kPad37, Align::Start, {{3, 10}, {18, 20}}},
        PlaceCase{"end", kTwoFixed, 100, 5, kPad37, Align::End, {{58, 10}, {73, 20}}},
        PlaceCase{"centre", kTwoFixed, 100, 5, kPad37, Align::Center, {{30.5, 10}, {45.5, 20}}},
        PlaceCase{"space_between", kTwoFixed, 100, 5, kPad37, Align::SpaceBetween, {{3, 10}, {73, 20}}},
        PlaceCase{"space_around", kTwoFixed, 100, 5, kPad37, Align::SpaceAround, {{18, 10}, {58, 20}}},
        PlaceCase{"space_between_single_child_at_start", {fixed_cell(10)}, 100, 5, {}, Align::SpaceBetween,
                  {{0, 10}}},
        PlaceCase{"end_keeps_preferred_lengths", {flex(0, 10), flex(0, 20)}, 100, 5, {}, Align::End,
                  {{65, 10}, {80, 20}}},
        PlaceCase{"end_exact_fit", {fixed_cell(40), fixed_cell(55)}, 100, 5, {}, Align::End, {{0, 40}, {45, 55}}},
        PlaceCase{"alignment_without_room_falls_back_to_stretch", {flex(0, 60), flex(0, 60)}, 100, 0, {}, Align::End,
                  {{0, 50}, {50, 50}}},
        PlaceCase{"spacing_that_does_not_fit_falls_back_to_stretch", {flex(0, 45), flex(0, 45)}, 100, 20, {},
                  Align::Center, {{0, 40}, {60, 40}}},
        PlaceCase{"no_children", {}, 100, 5, {10, 10}, Align::Stretch, {}}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return info.param.name; });

// One along_constraint row: children, spacing, padding and alignment, and the single constraint
// they should combine into.
struct AlongCase {
  std::string name;
  std::vector<Constraint> children;
  double spacing;
  Padding padding;
  Align align;
  // Given in the order min, pref, max, stretch, as flex builds it.
  Constraint expected;
};

class AlongConstraint : public testing::TestWithParam<AlongCase> {};

TEST_P(AlongConstraint, Combines) {
  const AlongCase& c = GetParam();
  const Constraint got = ui_shell::box::along_constraint(c.children, c.spacing, c.padding, c.align);
  EXPECT_DOUBLE_EQ(got.min, c.expected.min);
  EXPECT_DOUBLE_EQ(got.pref, c.expected.pref);
  // Exact comparison, so an expected kUnbounded must come back exactly.
  EXPECT_EQ(got.max, c.expected.max);
  EXPECT_DOUBLE_EQ(got.stretch, c.expected.stretch);
}

// sums_with_spacing_and_padding: min 5 + 30 + 5 + 5 = 45, pref 10 + 30 + 10 = 50, max 20 + 30 + 10
// = 60, and the fixed cell adds no stretch. preferred_clamped_per_child raises 5 to 10 and lowers
// 50 to 30 before summing to 40. Two fixed cells with -2 give 218, but three empty cells stay at
// 0, not -4. With no children the spacing is not applied and the padding alone gives 20 for all
// three. The End row leaves the maximum kUnbounded and the stretch 0.
INSTANTIATE_TEST_SUITE_P(
    Table, AlongConstraint,
    testing::Values(
        AlongCase{"sums_with_spacing_and_padding", {flex(5, 10, 20, 1), fixed_cell(30)}, 5, {2, 3}, Align::Stretch,
                  {45, 50, 60, 1}},
        AlongCase{"unbounded_child_unbounds_maximum", {flex(5, 10), fixed_cell(30)}, 5, {}, Align::Stretch,
                  {40, 45, kUnbounded, 1}},
        AlongCase{"other_alignment_has_no_maximum", {fixed_cell(10), fixed_cell(20)}, 5, {}, Align::End,
                  {35, 35, kUnbounded, 0}},
        AlongCase{"preferred_clamped_per_child", {flex(10, 5, 20, 1), flex(0, 50, 30, 1)}, 0, {}, Align::Stretch,
                  {10, 40, 50, 2}},
        AlongCase{"negative_spacing", {fixed_cell(100), fixed_cell(120)}, -2, {}, Align::Stretch, {218, 218, 218, 0}},
        AlongCase{"negative_spacing_never_below_zero", {fixed_cell(0), fixed_cell(0), fixed_cell(0)}, -2, {},
                  Align::Stretch, {0, 0, 0, 0}},
        AlongCase{"no_children_only_padding", {}, -2, {10, 10}, Align::Stretch, {20, 20, 20, 0}},
        AlongCase{"stretches_add_up", {flex(0, 0, kUnbounded, 1), flex(0, 0, kUnbounded, 2.5)}, 0, {}, Align::Stretch,
                  {0, 0, kUnbounded, 3.5}}),
    [](const testing::TestParamInfo<AlongCase>& info) { return info.param.name; });

// One across_constraint row: children stacked across the box and the padding; neither spacing nor
// alignment takes part.
struct AcrossCase {
  std::string name;
  std::vector<Constraint> children;
  Padding padding;
  Constraint expected;
};

class AcrossConstraint : public testing::TestWithParam<AcrossCase> {};

TEST_P(AcrossConstraint, Combines) {
  const AcrossCase& c = GetParam();
  const Constraint got = ui_shell::box::across_constraint(c.children, c.padding);
  EXPECT_DOUBLE_EQ(got.min, c.expected.min);
  EXPECT_DOUBLE_EQ(got.pref, c.expected.pref);
  // Exact comparison, so an expected kUnbounded must come back exactly.
  EXPECT_EQ(got.max, c.expected.max);
  EXPECT_DOUBLE_EQ(got.stretch, c.expected.stretch);
}

// largest_min_smallest_max: min max(5, 8) + 3 = 11, pref max(10, 12) + 3 = 15, max min(40, 30) + 3
// = 33. A maximum below the minimum is raised (20 to 50), and the preferred 90 is clamped to the
// maximum 40. In every row the expected stretch is the smallest child stretch. With no children
// the maximum is kUnbounded, while along_constraint's empty row gives 20.
INSTANTIATE_TEST_SUITE_P(
    Table, AcrossConstraint,
    testing::Values(AcrossCase{"largest_min_smallest_max", {flex(5, 10, 40, 1), flex(8, 12, 30, 0)}, {1, 2},
                               {11, 15, 33, 0}},
                    AcrossCase{"maximum_never_below_minimum", {fixed_cell(50), flex(0, 10, 20, 1)}, {}, {50, 50, 50, 0}},
                    AcrossCase{"preferred_clamped_to_maximum", {flex(0, 90, kUnbounded, 1), flex(0, 10, 40, 2)}, {},
                               {0, 40, 40, 1}},
                    AcrossCase{"no_children", {}, {10, 10}, {20, 20, kUnbounded, 0}}),
    [](const testing::TestParamInfo<AcrossCase>& info) { return info.param.name; });

// Across the box, a flexible child takes the full inner extent (200 - 20 = 180) even past its own
// maximum of 50. A fixed cell keeps its own size at the start padding.
TEST(PlaceAcross, InnerExtentUnlessFixed) {
  using ui_shell::box::place_across;
  EXPECT_EQ(place_across(flex(0, 30, 50), 200, {10, 10}), (Span{10, 180}));
  EXPECT_EQ(place_across(fixed_cell(30), 200, {10, 10}), (Span{10, 30}));
  // A fixed child larger than the box still keeps its size.
  EXPECT_EQ(place_across(fixed_cell(300), 200, {10, 10}), (Span{10, 300}));
  // A box narrower than its paddings gives nothing, never a negative size.
  EXPECT_EQ(place_across(flex(0, 30), 15, {10, 10}), (Span{10, 0}));
}

// Rounds up, except that an excess this small over a whole number counts as noise: 10.2 gives 11
// and 18.5 gives 19, but 10.000001 gives 10.
TEST(RoundUp, TextSizesToWholePixels) {
  using ui_shell::box::round_up;
  EXPECT_EQ(round_up(10.2), 11);
  EXPECT_EQ(round_up(10.0), 10);
  EXPECT_EQ(round_up(10.000001), 10);  // float noise of a whole measurement
  EXPECT_EQ(round_up(0.0), 0);
  EXPECT_EQ(round_up(18.5), 19);
}

// The inconsistent input min 20, pref 5, max 10, stretch -1 is repaired: the maximum rises to the
// minimum, the preferred length is clamped into [20, 20], and the negative stretch becomes 0.
TEST(Normalised, MaximumRaisedAndPreferredClamped) {
  const Constraint c = ui_shell::box::normalised(Constraint{20, 5, 10, -1, false});
  EXPECT_EQ(c.min, 20);
  EXPECT_EQ(c.max, 20);
  EXPECT_EQ(c.pref, 20);
  EXPECT_EQ(c.stretch, 0);
}

}  // namespace
