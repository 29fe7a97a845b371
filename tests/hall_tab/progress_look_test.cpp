// The travel bar of the simulation panel keeps its frame whole at every value
// and draws only inside it, in the same colours as every progress row.
#include "hall_tab/hall_fixture.h"
#include "support/progress_look.h"

namespace hall_tab_test {
namespace {

TEST_F(HallTest, TravelBarKeepsItsFrameAtEveryValue) {
  progress_look::Row look;
  look.window = main_->window();
  look.show = [&](float value) {
    ui_shell::UiKeyTravel travel;
    travel.value = value;
    travel.active = true;
    hall().set_key_travel(travel);
    settle();
  };
  look.frame = [&] { return item(QStringLiteral("travel_frame")); };
  look.indicator = QStringLiteral("travel_bar");
  progress_look::expect_readable(look);

  look.show(0.42f);
  screenshot(QStringLiteral("TravelSimulationPanel"));
}

}  // namespace
}  // namespace hall_tab_test
