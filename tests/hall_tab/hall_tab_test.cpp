// The Hall-axis test tab: the guard of every action, the callbacks and their
// arguments, the travel slider and its text, the calibration texts, the lock
// during a travel simulation, the device rows and the page geometry.
#include "hall_tab/hall_fixture.h"

#include <QColor>
#include <QFont>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace hall_tab_test {
namespace {

using ui_shell::UiDDev;
using ui_shell::UiKeyTravel;

// The text the load store must hold after any device action is tried with no device selected.
const QString kNoDevice = QStringLiteral("请先选择设备");
const QString kStartCalibration = QStringLiteral("开始行程校准");
const QString kStopCalibration = QStringLiteral("停止行程校准");
// The four action buttons that each need a selected device; with the four swatches they make up
// the eight guarded targets.
const char* const kButtons[] = {"travel_button", "calibrate_button", "start_simulation_button",
                                "restore_defaults_button"};
// Swatch colours from left to right, all fully opaque.
const QColor kColours[] = {QColor(0xFF, 0x00, 0x00), QColor(0x00, 0xFF, 0x00), QColor(0x00, 0x00, 0xFF),
                           QColor(0xFF, 0xFF, 0xFF)};

// Expected travel button text for a given millimetre string; the test cases fit 0.2 mm plus one
// tenth of a millimetre per slider unit (36 gives 3.8, 48 gives 5).
QString travel_text(const char* millimetres) {
  return QStringLiteral("行程设置到最高") + QString::fromLatin1(millimetres) + QStringLiteral("mm");
}

// Builds the store's key-travel report: value drives the simulation bar, active decides whether
// the simulation panel is shown.
UiKeyTravel key_travel(float value, bool active) {
  UiKeyTravel k;
  k.value = value;
  k.active = active;
  return k;
}

// Kinds 0, 1 and 2 give three different row titles; only the first row has its own vid and pid,
// the others take the defaults.
QList<UiDDev> three_rows() {
  return {make_row(0, 1234, QStringLiteral("/dev/hidraw0"), QStringLiteral("3554"), QStringLiteral("FA0A")),
          make_row(1, -1, QStringLiteral("/dev/hidraw1")), make_row(2, 0, QStringLiteral("/dev/hidraw2"))};
}

// Adds helpers that reach page items by object name and make a selection without leaving its
// clicks in calls_.
class HallPage : public HallTest {
 protected:
  QQuickItem* named(const char* name) const { return item(QString::fromLatin1(name)); }
  // Clicks a control and takes the message box away again.
  void click_then_clear(QQuickItem* target) {
    // The message is read and cleared at once, so every target in a loop is judged by its own
    // message and not by one left over from an earlier click.
    click(target);
    last_message_ = load().load_text();
    load().set_load_text(QString());
    settle();
  }
  // Clicking a row only selects it, yet calls_ is emptied so the test sees nothing but the actions
  // that follow.
  void select(int row) {
    click(rows().at(std::size_t(row)));
    calls_.clear();
  }
  QString last_message_;
};

// ---- guard ------------------------------------------------------------------

TEST_F(HallPage, WithNothingSelectedEveryActionAsksForADevice) {
  // Rows are present but none is clicked, so the page has a list but no selection.
  devices().set_device_list(three_rows());
  settle();
  std::vector<QQuickItem*> targets;
  for (const char* name : kButtons) targets.push_back(named(name));
  for (QQuickItem* s : swatches()) targets.push_back(s);
  // Four buttons plus four swatches.
  ASSERT_EQ(targets.size(), 8u);
  for (QQuickItem* target : targets) {
    click_then_clear(target);
    EXPECT_EQ(last_message_, kNoDevice) << target->objectName().toStdString();
  }
  // The stop button of a simulation shown on a fresh page.
  hall().set_key_travel(key_travel(0, true));
  settle();
  // The stop button only exists while a simulation runs, so it is checked after the store reports
  // an active travel.
  click_then_clear(named("stop_simulation_button"));
  EXPECT_EQ(last_message_, kNoDevice);
  EXPECT_TRUE(calls_.empty());
  // No action with the guard message may move the travel value from its default of 36.
  EXPECT_EQ(page()->property("travel").toDouble(), 36);
}

// ---- actions with a device ------------------------------------------------------

TEST_F(HallPage, ActionsSendACopyOfTheSelectedRecord) {
  const QList<UiDDev> list = three_rows();
  devices().set_device_list(list);
  settle();
  select(0);
  const UiDDev dev = list[0];

  click(named("travel_button"));
  click(named("calibrate_button"));
  click(named("start_simulation_button"));
  click(named("restore_defaults_button"));
  for (std::size_t i = 0; i < 4; ++i) click(swatches().at(i));
  // Travel goes as 36 because the slider is untouched; calibration is asked to start because the
  // store does not report calibrating.
  const std::vector<Call> expected{
      {"on_set_travel", dev, 36},          {"on_calibrate_travel", dev, true}, {"on_start_report", dev, {}},
      {"on_set_reset", dev, {}},           {"on_set_color", dev, kColours[0]}, {"on_set_color", dev, kColours[1]},
      {"on_set_color", dev, kColours[2]},  {"on_set_color", dev, kColours[3]}};
  EXPECT_EQ(calls_, expected);
  EXPECT_EQ(load().load_text(), QString());
  // The colour sent for the last swatch keeps full alpha.
  EXPECT_EQ(calls_.at(7).arg.value<QColor>().alpha(), 255);

  // The selection is a copy: the device leaving the list changes nothing.
  devices().set_device_list({});
  settle();
  calls_.clear();
  // The saved selection still equals the record from the old list, even though no row shows it any
  // more.
  click(named("restore_defaults_button"));
  EXPECT_EQ(calls_, (std::vector<Call>{{"on_set_reset", dev, {}}}));
}

TEST_F(HallPage, CalibrateButtonFollowsTheCalibrationState) {
  devices().set_device_list(three_rows());
  settle();
  select(1);
  const UiDDev dev = three_rows()[1];
  // The button text comes from the store's calibrating flag, not from clicks: a click sends a
  // request and the text changes only when the store reports the new state.
  EXPECT_EQ(text_of("calibrate_button"), kStartCalibration);
  hall().set_calibrating(true);
  settle();
  EXPECT_EQ(text_of("calibrate_button"), kStopCalibration);
  click(named("calibrate_button"));
  hall().set_calibrating(false);
  settle();
  EXPECT_EQ(text_of("calibrate_button"), kStartCalibration);
  click(named("calibrate_button"));
  // Each click sends the opposite of the state shown at that moment: stop while calibrating, start
  // otherwise.
  EXPECT_EQ(calls_, (std::vector<Call>{{"on_calibrate_travel", dev, false}, {"on_calibrate_travel", dev, true}}));
}

// ---- travel slider ------------------------------------------------------------

struct TravelCase {
  double slider;
  double travel;
  const char* millimetres;
};

// Runs the same scenario for each slider input listed in the instantiation below.
class TravelSlider : public HallPage, public testing::WithParamInterface<TravelCase> {};

TEST_P(TravelSlider, FloorsTheValueAndSendsIt) {
  const TravelCase c = GetParam();
  devices().set_device_list(three_rows());
  settle();
  select(0);
  QQuickItem* slider = named("travel_slider");
  // Setting the value directly, as a drag would, must still end in a whole number within the
  // slider's range.
  slider->setProperty("value", c.slider);
  settle();
  EXPECT_EQ(page()->property("travel").toDouble(), c.travel);
  EXPECT_EQ(slider->property("value").toDouble(), c.travel);
  EXPECT_EQ(text_of("travel_button"), travel_text(c.millimetres));
  click(named("travel_button"));
  ASSERT_EQ(calls_.size(), 1u);
  // The whole travel number is sent as an int, not the raw slider value.
  EXPECT_EQ(calls_[0].arg, QVariant(int(c.travel)));
}

// Whole values pass unchanged, fractions are floored (35.7 to 35, 47.999 to 47, 0.4 to 0) and
// out-of-range inputs end at the bounds (60 to 48, -3 to 0).
INSTANTIATE_TEST_SUITE_P(Values, TravelSlider,
                         testing::Values(TravelCase{36, 36, "3.8"}, TravelCase{48, 48, "5"}, TravelCase{0, 0, "0.2"},
                                         TravelCase{8, 8, "1"}, TravelCase{35.7, 35, "3.7"},
                                         TravelCase{47.999, 47, "4.9"}, TravelCase{0.4, 0, "0.2"},
                                         TravelCase{60, 48, "5"}, TravelCase{-3, 0, "0.2"}));

TEST_F(HallPage, SliderStartsAt36AndStepsOneUnitPerArrowKey) {
  QQuickItem* slider = named("travel_slider");
  EXPECT_EQ(slider->property("from").toDouble(), 0);
  EXPECT_EQ(slider->property("to").toDouble(), 48);
  EXPECT_EQ(slider->property("value").toDouble(), 36);
  EXPECT_EQ(text_of("travel_button"), travel_text("3.8"));
  slider->forceActiveFocus();
  // One key step is one travel unit: 36 to 37, then two steps left reach 35.
  QTest::keyClick(main_->window(), Qt::Key_Right);
  settle();
  EXPECT_EQ(page()->property("travel").toDouble(), 37);
  QTest::keyClick(main_->window(), Qt::Key_Left);
  QTest::keyClick(main_->window(), Qt::Key_Left);
  settle();
  EXPECT_EQ(page()->property("travel").toDouble(), 35);
  EXPECT_EQ(text_of("travel_button"), travel_text("3.7"));
}

TEST_F(HallPage, DraggingTheSliderLeavesWholeValues) {
  QQuickItem* slider = named("travel_slider");
  const QRectF r = slider->mapRectToScene(QRectF(0, 0, slider->width(), slider->height()));
  QTest::mousePress(main_->window(), Qt::LeftButton, Qt::NoModifier, r.center().toPoint());
  // Starts at the centre, about 24 on a 0 to 48 range, and moves right in steps of 4 pixels up to
  // 37 pixels, so the intermediate values are seldom whole.
  for (int dx = 1; dx <= 37; dx += 4)
    QTest::mouseMove(main_->window(), (r.center() + QPointF(dx, 0)).toPoint());
  QTest::mouseRelease(main_->window(), Qt::LeftButton, Qt::NoModifier, (r.center() + QPointF(37, 0)).toPoint());
  settle();
  const double travel = page()->property("travel").toDouble();
  EXPECT_EQ(travel, std::floor(travel));
  // Moving right from the centre must end above the start value, and never past the top of the
  // range.
  EXPECT_GT(travel, 24);
  EXPECT_LE(travel, 48);
  EXPECT_EQ(slider->property("value").toDouble(), travel);
}

// Values that stay within one whole number change nothing of travel, yet the
// slider must not keep the fraction either: 35.2 and then 35.7 leave 35 in both.
TEST_F(HallPage, SliderIsFlooredAlsoWithinOneWholeNumber) {
  QQuickItem* slider = named("travel_slider");
  for (const double v : {35.2, 35.7, 35.0, 35.9}) {
    SCOPED_TRACE(v);
    slider->setProperty("value", v);
    settle();
    EXPECT_EQ(page()->property("travel").toDouble(), 35);
    EXPECT_EQ(slider->property("value").toDouble(), 35);
    EXPECT_EQ(text_of("travel_button"), travel_text("3.7"));
  }
  // The arrow keys still step from the whole value.
  slider->forceActiveFocus();
  QTest::keyClick(main_->window(), Qt::Key_Right);
  settle();
  EXPECT_EQ(slider->property("value").toDouble(), 36);
  EXPECT_EQ(page()->property("travel").toDouble(), 36);
}

TEST_F(HallPage, DragWithinOneWholeNumberShowsAndKeepsIt) {
  QQuickItem* slider = named("travel_slider");
  const auto* handle = slider->property("handle").value<QQuickItem*>();
  ASSERT_TRUE(handle);
  // Where the pointer gives a value: the handle's centre travels over the
  // available width less the handle.
  const double left = slider->property("leftPadding").toDouble() + handle->width() / 2;
  const double extent = slider->property("availableWidth").toDouble() - handle->width();
  const double y = slider->height() / 2;
  auto at = [&](double value) {
    return slider->mapToScene(QPointF(left + value / 48.0 * extent, y)).toPoint();
  };
  auto pointer_value = [&](QPoint p) {
    return (slider->mapFromScene(QPointF(p)).x() - left) / extent * 48.0;
  };
  // Two points inside the same whole number; the ASSERTs below make sure rounding to pixels has
  // not pushed either past 35 or 36, so a wrong result means a real failure.
  const QPoint p1 = at(35.3);
  const QPoint p2 = at(35.7);
  ASSERT_GT(pointer_value(p1), 35.0);
  ASSERT_LT(pointer_value(p2), 36.0);
  ASSERT_LT(pointer_value(p1), pointer_value(p2));

  // Starting below 35 makes the pointer cross into 35, so travel really changes before the moves
  // within 35 are checked.
  QTest::mousePress(main_->window(), Qt::LeftButton, Qt::NoModifier, at(30));
  QTest::mouseMove(main_->window(), at(32));
  QTest::mouseMove(main_->window(), p1);
  settle();
  EXPECT_EQ(page()->property("travel").toDouble(), 35);
  EXPECT_EQ(slider->property("value").toDouble(), 35);
  // A second move that stays within 35 must neither change travel nor leave the fraction on the
  // slider.
  QTest::mouseMove(main_->window(), p2);
  settle();
  EXPECT_EQ(page()->property("travel").toDouble(), 35);
  EXPECT_EQ(slider->property("value").toDouble(), 35);
  EXPECT_EQ(text_of("travel_button"), travel_text("3.7"));
  QTest::mouseRelease(main_->window(), Qt::LeftButton, Qt::NoModifier, p2);
  settle();
  EXPECT_EQ(page()->property("travel").toDouble(), 35);
  EXPECT_EQ(slider->property("value").toDouble(), 35);
  EXPECT_EQ(text_of("travel_button"), travel_text("3.7"));
  // The whole value is what the device gets.
  devices().set_device_list(three_rows());
  settle();
  EXPECT_EQ(page()->property("travel").toDouble(), 35);
  select(0);
  EXPECT_EQ(page()->property("travel").toDouble(), 35);
  click(named("travel_button"));
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].arg, QVariant(35));
}

// ---- travel simulation ------------------------------------------------------------

TEST_F(HallPage, SimulationLocksEverythingButTheStopButton) {
  devices().set_device_list(three_rows());
  settle();
  select(2);
  const UiDDev dev = three_rows()[2];
  // The panel exists only while the store reports an active travel.
  EXPECT_FALSE(named("TravelSimulationPanel"));
  hall().set_key_travel(key_travel(0, true));
  settle();
  ASSERT_TRUE(named("TravelSimulationPanel"));
  for (const char* name : kButtons) EXPECT_FALSE(named(name)->isEnabled()) << name;
  EXPECT_FALSE(named("travel_slider")->isEnabled());
  // The rows are locked too, because a device is selected and the simulation must be stopped on
  // that same device.
  for (QQuickItem* row : rows()) EXPECT_FALSE(row->isEnabled());
  for (QQuickItem* s : swatches()) click(s);
  for (const char* name : kButtons) click(named(name));
  click(rows().at(0));
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(load().load_text(), QString());
  // The clicks above were all ignored: no callbacks, no guard message and the selection unchanged.
  EXPECT_EQ(page()->property("selected_device").value<UiDDev>(), dev);

  // The bar follows the reported travel live.
  QQuickItem* bar = named("travel_bar");
  for (float v : {0.5f, 1.0f, 1.5f, 0.25f}) {
    hall().set_key_travel(key_travel(v, true));
    settle();
    // Bar value and position follow the report, with values above 1 held at 1 (1.5 shows as 1).
    EXPECT_FLOAT_EQ(bar->property("value").toFloat(), std::min(v, 1.0f));
    EXPECT_FLOAT_EQ(bar->property("visualPosition").toFloat(), std::min(v, 1.0f));
  }
  QQuickItem* stop = named("stop_simulation_button");
  EXPECT_TRUE(stop->isEnabled());
  EXPECT_EQ(stop->property("text").toString(), QStringLiteral("停止行程模拟"));
  click(stop);
  EXPECT_EQ(calls_, (std::vector<Call>{{"on_stop_report", dev, {}}}));

  // What the store does after the stop command: the panel goes, all is usable.
  hall().set_key_travel(key_travel(0, false));
  settle();
  EXPECT_FALSE(named("TravelSimulationPanel"));
  for (const char* name : kButtons) EXPECT_TRUE(named(name)->isEnabled()) << name;
  EXPECT_TRUE(named("travel_slider")->isEnabled());
  for (QQuickItem* row : rows()) EXPECT_TRUE(row->isEnabled());
  calls_.clear();
  // One swatch click makes one call again once the lock is lifted.
  click(swatches().at(0));
  EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(HallPage, ASimulationFoundOnReturnCanStillBeStopped) {
  devices().set_device_list(three_rows());
  settle();
  select(1);
  click(named("start_simulation_button"));
  hall().set_key_travel(key_travel(0, true));
  // Changing the slider and selecting row 1 on this page must not survive leaving the tab.
  named("travel_slider")->setProperty("value", 20);
  settle();
  // Leave the tab and come back: a fresh page, the simulation still runs.
  show_tab(2);
  // While another tab is current the Hall page does not exist.
  EXPECT_FALSE(page());
  show_tab(1);
  ASSERT_TRUE(page());
  // The new page starts again at travel 36 with an empty selection, while the simulation state
  // comes from the store and shows the panel at once.
  EXPECT_EQ(page()->property("travel").toDouble(), 36);
  EXPECT_EQ(page()->property("selected_device").value<UiDDev>(), UiDDev{});
  ASSERT_TRUE(named("TravelSimulationPanel"));
  // With nothing selected the rows stay usable, so the device can be chosen
  // and the simulation stopped.
  for (QQuickItem* row : rows()) EXPECT_TRUE(row->isEnabled());
  calls_.clear();
  click_then_clear(named("stop_simulation_button"));
  // Stop obeys the same guard as every other action while nothing is selected.
  EXPECT_EQ(last_message_, kNoDevice);
  EXPECT_TRUE(calls_.empty());
  click(rows().at(1));
  EXPECT_EQ(page()->property("selected_device").value<UiDDev>(), three_rows()[1]);
  // Once chosen, the selection is locked again for the rest of the simulation.
  for (QQuickItem* row : rows()) EXPECT_FALSE(row->isEnabled());
  click(named("stop_simulation_button"));
  // The stop is sent for the device picked after returning, not for the one chosen before leaving
  // the tab.
  EXPECT_EQ(calls_, (std::vector<Call>{{"on_stop_report", three_rows()[1], {}}}));
}

// ---- device rows ----------------------------------------------------------------

TEST_F(HallPage, RowTextsUseTheSharedTitleRule) {
  QList<UiDDev> list = three_rows();
  // A kind outside 0 to 2 gets the generic title.
  list << make_row(7, 5, QStringLiteral("/dev/hidraw3"), QStringLiteral("ABCD"), QStringLiteral("0001"));
  devices().set_device_list(list);
  settle();
  const auto r = rows();
  ASSERT_EQ(r.size(), 4u);
  const QStringList texts{QStringLiteral("Deivce ID:1234, VID: 3554, PID: FA0A"),
                          QStringLiteral("Dongle Deivce, VID: 3151, PID: 4026"),
                          QStringLiteral("Boot Deivce, VID: 3151, PID: 4026"),
                          QStringLiteral("Unknown Deivce, VID: ABCD, PID: 0001")};
  for (std::size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i]->property("text").toString(), texts[int(i)]);
  // A row follows a change of its record in place.
  list[0].dev_id = 77;
  devices().set_device_list(list);
  settle();
  EXPECT_EQ(rows().at(0)->property("text").toString(), QStringLiteral("Deivce ID:77, VID: 3554, PID: FA0A"));
}

TEST_F(HallPage, TheSelectedRowIsHighlightedByWholeRecord) {
  QList<UiDDev> list = three_rows();
  devices().set_device_list(list);
  settle();
  // Reads the highlighted flag of each row, top to bottom.
  auto highlighted = [this] {
    std::vector<bool> out;
    for (QQuickItem* row : rows()) out.push_back(row->property("highlighted").toBool());
    return out;
  };
  EXPECT_EQ(highlighted(), (std::vector<bool>{false, false, false}));
  click(rows().at(0));
  EXPECT_EQ(highlighted(), (std::vector<bool>{true, false, false}));
  click(rows().at(2));
  EXPECT_EQ(highlighted(), (std::vector<bool>{false, false, true}));
  // Selecting rows calls no HallStore callback.
  EXPECT_TRUE(calls_.empty());
  // A query result replaces the row's info: no longer the selected record.
  list[2].info = QStringLiteral("USB:V1.03");
  devices().set_device_list(list);
  settle();
  // The selection is compared with each row's whole record, so a changed info field drops the
  // highlight although path and kind are unchanged.
  EXPECT_EQ(highlighted(), (std::vector<bool>{false, false, false}));
  click(rows().at(2));
  EXPECT_EQ(highlighted(), (std::vector<bool>{false, false, true}));
  // Each field takes part in the comparison.
  for (int field = 0; field < 8; ++field) {
    UiDDev other = list[2];
    switch (field) {
      case 0: other.method = QStringLiteral("MOUSE"); break;
      case 1: other.info = QStringLiteral("x"); break;
      case 2: other.path = QStringLiteral("/dev/other"); break;
      case 3: other.pid = QStringLiteral("0000"); break;
      case 4: other.label = QStringLiteral("x"); break;
      case 5: other.vid = QStringLiteral("0000"); break;
      case 6: other.dev_id = 9; break;
      case 7: other.kind = ui_shell::UiDKind::Device; break;
    }
    QList<UiDDev> changed = list;
    changed[2] = other;
    devices().set_device_list(changed);
    settle();
    EXPECT_FALSE(rows().at(2)->property("highlighted").toBool()) << field;
  }
  devices().set_device_list(list);
  settle();
  // Bringing back the exact record highlights the row again without a new click, so the selection
  // is held as a value.
  EXPECT_TRUE(rows().at(2)->property("highlighted").toBool());
}

// ---- geometry -------------------------------------------------------------------

struct WindowSize {
  int w;
  int h;
};

class HallGeometry : public HallPage, public testing::WithParamInterface<WindowSize> {};

TEST_P(HallGeometry, BlocksStandAtTheirFixedPlaces) {
  resize(GetParam().w, GetParam().h);
  hall().set_status_text(QStringLiteral("已设置为红色"));
  settle();
  // 152 is the width of the tab list to the left of the page.
  const double W = GetParam().w - 152;  // the page area beside the tab list
  const double T = text_size(QStringLiteral("已设置为红色"), 18).height();
  EXPECT_EQ(rect_in(page(), main_->window()->contentItem()), QRectF(152, 0, W, GetParam().h));
  // Blocks stack with 10 px between them: list 10 to 130, colours from 140, travel from 182,
  // actions from 224, status from 266, each row 32 high.
  EXPECT_EQ(rect_in(named("hall_device_list")), QRectF(10, 10, W - 20, 120));
  EXPECT_EQ(rect_in(named("colour_row")), QRectF(10, 140, W - 20, 32));
  EXPECT_EQ(rect_in(named("travel_row")), QRectF(10, 182, W - 20, 32));
  EXPECT_EQ(rect_in(named("action_row")), QRectF(10, 224, W - 20, 32));
  EXPECT_EQ(rect_in(named("status_line")), QRectF(10, 266, W - 20, T));

  const auto s = swatches();
  ASSERT_EQ(s.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    // Swatches are 32 px wide with a 5 px gap, so each starts 37 px after the previous one.
    EXPECT_EQ(rect_in(s[i]), QRectF(10 + 37 * double(i), 140, 32, 32)) << i;
    EXPECT_EQ(s[i]->property("color").value<QColor>(), kColours[i]);
    EXPECT_EQ(s[i]->property("radius").toDouble(), 3);
    EXPECT_EQ(s[i]->property("border").value<QObject*>()->property("width").toDouble(), 0);
  }
  QQuickItem* slider = named("travel_slider");
  QQuickItem* travel = named("travel_button");
  EXPECT_EQ(rect_in(slider), QRectF(10, 182, 200, 32));
  // The travel button starts 5 px after the 200 px slider, at 10 + 200 + 5 = 215, and is as wide
  // as its text, rounded up.
  EXPECT_EQ(rect_in(travel), QRectF(215, 182, std::ceil(travel->implicitWidth()), 32));
  double x = 10;
  for (const char* name : {"calibrate_button", "start_simulation_button", "restore_defaults_button"}) {
    QQuickItem* b = named(name);
    EXPECT_EQ(rect_in(b), QRectF(x, 224, std::ceil(b->implicitWidth()), 32)) << name;
    // The action buttons sit one after another with 5 px gaps; x ends 5 px past the last button.
    x += std::ceil(b->implicitWidth()) + 5;
  }
  // The page asks for room for its widest row and its blocks' heights.
  const double action_width = x - 5 - 10;
  const double travel_width = 205 + std::ceil(travel->implicitWidth());
  // 143 is the swatch row (4 × 32 + 3 × 5); the travel row is 200 + 5 + button; the action row is
  // the buttons plus two gaps; 20 adds the side margins.
  EXPECT_EQ(page()->property("minimumWidth").toDouble(), 20 + std::max({143.0, travel_width, action_width}));
  // 276 + T is the status line's top at 266, its height T and the 10 px bottom margin.
  EXPECT_EQ(page()->property("minimumHeight").toDouble(), 276 + T);

  // The simulation panel pushes the status line down by 42.
  hall().set_key_travel(key_travel(0.5f, true));
  settle();
  QQuickItem* panel = named("TravelSimulationPanel");
  ASSERT_TRUE(panel);
  QQuickItem* stop = named("stop_simulation_button");
  const double stop_width = std::ceil(stop->implicitWidth());
  // The panel is the 300 px bar frame, a 5 px gap and the stop button; it takes the status line's
  // old place at 266.
  EXPECT_EQ(rect_in(panel), QRectF(10, 266, 305 + stop_width, 32));
  EXPECT_EQ(rect_in(named("travel_frame"), panel), QRectF(0, 0, 300, 32));
  EXPECT_EQ(rect_in(named("travel_bar"), panel), QRectF(0, 0, 300, 32));
  EXPECT_EQ(rect_in(stop, panel), QRectF(305, 0, stop_width, 32));
  EXPECT_EQ(rect_in(named("status_line")), QRectF(10, 308, W - 20, T));
  // The status line moves from 266 to 266 + 32 + 10 = 308, and the minimum height grows by the
  // same 42.
  EXPECT_EQ(page()->property("minimumHeight").toDouble(), 318 + T);
  QQuickItem* frame = named("travel_frame");
  EXPECT_EQ(frame->property("color").value<QColor>(), QColor(0x6C, 0x6C, 0x6C));
  EXPECT_EQ(frame->property("radius").toDouble(), 4);
  EXPECT_EQ(frame->property("border").value<QObject*>()->property("color").value<QColor>(), QColor(0x00, 0x5F, 0xB8));
  hall().set_key_travel(key_travel(0, false));
  settle();
  EXPECT_EQ(rect_in(named("status_line")), QRectF(10, 266, W - 20, T));
}

// Two sizes make sure the widths follow the window while the heights and left offsets stay fixed.
INSTANTIATE_TEST_SUITE_P(Windows, HallGeometry, testing::Values(WindowSize{700, 500}, WindowSize{1000, 700}));

// While the driver tool runs the face is 240 px high and hidden. The blocks keep
// their fixed places (the lower ones extend past the page's bottom), and the
// page comes back at full height with whatever changed meanwhile.
TEST_F(HallPage, WhileTheToolRunsThePageIsHiddenAt240) {
  main_->set_tool_running(true);
  settle();
  // The window starts 700 × 500, as the other tests assume.
  const double W = 700 - 152;
  EXPECT_EQ(page()->height(), 240);
  // The 240 px page is centred vertically: (500 − 240) / 2 = 130.
  EXPECT_EQ(page()->mapToScene(QPointF(0, 0)), QPointF(152, (500 - 240) / 2));
  EXPECT_FALSE(page()->isVisible());
  EXPECT_EQ(rect_in(named("hall_device_list")), QRectF(10, 10, W - 20, 120));
  EXPECT_EQ(rect_in(named("action_row")), QRectF(10, 224, W - 20, 32));
  EXPECT_GT(rect_in(named("status_line")).bottom(), page()->height());
  EXPECT_EQ(rect_in(named("status_line")).y(), 266);
  // Nothing of the hidden page takes a click.
  click(named("travel_button"));
  // A click on the hidden page reaches no button, so not even the guard message appears.
  EXPECT_EQ(load().load_text(), QString());

  // Device list, status text and window size all change while the page is hidden; after the tool
  // stops, the page must show all three.
  devices().set_device_list(three_rows());
  hall().set_status_text(QStringLiteral("已设置为红色"));
  resize(1000, 700);
  main_->set_tool_running(false);
  settle();
  ASSERT_TRUE(page()->isVisible());
  EXPECT_EQ(page()->height(), 700);
  EXPECT_EQ(page()->mapToScene(QPointF(0, 0)), QPointF(152, 0));
  EXPECT_EQ(rect_in(named("hall_device_list")), QRectF(10, 10, 1000 - 152 - 20, 120));
  EXPECT_EQ(rect_in(named("status_line")),
            QRectF(10, 266, 1000 - 152 - 20, text_size(QStringLiteral("已设置为红色"), 18).height()));
  ASSERT_EQ(rows().size(), 3u);
  // Third row at 2 × 34 = 68: each row is 32 high with a 2 px gap.
  EXPECT_EQ(rect_in(rows()[2], named("hall_device_rows")), QRectF(0, 68, 1000 - 152 - 20, 32));
  click(named("travel_button"));
  // The page now takes clicks again, and with no device selected the guard message appears.
  EXPECT_EQ(load().load_text(), kNoDevice);
}

TEST_F(HallPage, DeviceListScrollsFromTheFourthRow) {
  QQuickItem* list = named("hall_device_list");
  QQuickItem* column = named("hall_device_rows");
  const double W = main_->window()->width() - 152;
  EXPECT_TRUE(rows().empty());
  EXPECT_FALSE(item(QStringLiteral("vertical_bar"), list)->isVisible());
  EXPECT_FALSE(item(QStringLiteral("horizontal_bar"), list)->isVisible());
  // With no rows the row column still fills the list's full 120 px height.
  EXPECT_EQ(rect_in(column, list), QRectF(0, 0, W - 20, 120));

  QList<UiDDev> three = three_rows();
  // A long info text must not widen the row, since row text is built from kind, id, vid and pid
  // only.
  three[0].info = QStringLiteral("a very long information text that is not part of the row text at all");
  devices().set_device_list(three);
  settle();
  auto r = rows();
  ASSERT_EQ(r.size(), 3u);
  // Three rows end at 2 × 34 + 32 = 100, inside the 120 px list, so no scroll bar shows.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rect_in(r[i], column), QRectF(0, 34 * double(i), W - 20, 32)) << i;
  EXPECT_EQ(column->height(), 120);
  EXPECT_FALSE(item(QStringLiteral("vertical_bar"), list)->isVisible());

  QList<UiDDev> four = three_rows();
  four << make_row(0, 99, QStringLiteral("/dev/hidraw9"));
  devices().set_device_list(four);
  settle();
  r = rows();
  ASSERT_EQ(r.size(), 4u);
  // Four rows need 3 × 34 + 32 = 134 px, more than the 120 px list, so the vertical bar appears
  // while the list keeps its height.
  EXPECT_EQ(column->height(), 134);
  EXPECT_EQ(rect_in(r[3], column), QRectF(0, 102, W - 20, 32));
  EXPECT_TRUE(item(QStringLiteral("vertical_bar"), list)->isVisible());
  EXPECT_FALSE(item(QStringLiteral("horizontal_bar"), list)->isVisible());
  EXPECT_EQ(list->height(), 120);
  // Rows are as wide as the list whatever their text.
  for (QQuickItem* row : r) EXPECT_EQ(row->width(), W - 20);
}

TEST_F(HallPage, StatusLineShowsTheStoreTextAndCutsItOff) {
  QQuickItem* status = named("status_line");
  EXPECT_EQ(status->property("text").toString(), QString());
  EXPECT_EQ(status->property("color").value<QColor>(), QColor(0xFF, 0xFF, 0x00));
  EXPECT_EQ(status->property("font").value<QFont>().pixelSize(), 18);
  // Twenty repeats make a text far wider than the page.
  const QString long_text = QStringLiteral("设置行程失败 ").repeated(20);
  hall().set_status_text(long_text);
  settle();
  const double W = main_->window()->width() - 152;
  EXPECT_EQ(status->property("text").toString(), long_text);
  EXPECT_EQ(status->width(), W - 20);
  // The line keeps the page's width minus margins and the height of one text line, clipping what
  // does not fit.
  EXPECT_EQ(status->height(), text_size(long_text, 18).height());
  EXPECT_TRUE(status->clip());
  EXPECT_EQ(status->property("wrapMode").toInt(), 0);  // no wrapping
  EXPECT_EQ(status->property("elide").toInt(), 3);     // Text.ElideNone
  // Its natural width exceeds every row's width, so the page's minimum width becomes that width
  // plus the 20 px margins.
  EXPECT_EQ(page()->property("minimumWidth").toDouble(), 20 + text_size(long_text, 18).width());
}

// ---- pictures -------------------------------------------------------------------

// Each picture with what it is for: the empty list, a selected device with a
// status text, a running simulation.
TEST_F(HallPage, Screenshots) {
  const double W = main_->window()->width() - 152;
  QQuickItem* list = named("hall_device_list");
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(rect_in(list), QRectF(10, 10, W - 20, 120));
  EXPECT_FALSE(item(QStringLiteral("vertical_bar"), list)->isVisible());
  EXPECT_EQ(text_of("status_line"), QString());
  EXPECT_FALSE(named("TravelSimulationPanel"));
  // The empty list: no rows, no scroll bar, no status and no panel.
  screenshot(QStringLiteral("hall_tab_no_device"));

  devices().set_device_list(three_rows());
  const QString status = QStringLiteral("已设置为红色");
  hall().set_status_text(status);
  settle();
  // Row 0 is selected after the status text is set, so the picture shows both.
  click(rows().at(0));
  const auto r = rows();
  ASSERT_EQ(r.size(), 3u);
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_TRUE(r[i]->isVisible()) << i;
    EXPECT_EQ(rect_in(r[i], named("hall_device_rows")), QRectF(0, 34 * double(i), W - 20, 32)) << i;
    EXPECT_EQ(r[i]->property("highlighted").toBool(), i == 0) << i;
  }
  QQuickItem* status_line = named("status_line");
  EXPECT_TRUE(status_line->isVisible());
  EXPECT_EQ(text_of("status_line"), status);
  EXPECT_EQ(rect_in(status_line).topLeft(), QPointF(10, 266));
  // Three visible rows with the first highlighted and the status line at its normal place.
  screenshot(QStringLiteral("hall_tab_selected_device"));

  // An active simulation at 0.6 with the status text cleared.
  hall().set_key_travel(key_travel(0.6f, true));
  hall().set_status_text(QString());
  settle();
  QQuickItem* panel = named("TravelSimulationPanel");
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(rect_in(panel).topLeft(), QPointF(10, 266));
  EXPECT_EQ(panel->height(), 32);
  EXPECT_EQ(rect_in(status_line).y(), 308);
  EXPECT_FALSE(named("travel_slider")->isEnabled());
  for (const char* b : kButtons) EXPECT_FALSE(named(b)->isEnabled()) << b;
  // The panel at 266, the status line pushed to 308 and every control locked.
  screenshot(QStringLiteral("hall_tab_simulation"));
}

}  // namespace
}  // namespace hall_tab_test
