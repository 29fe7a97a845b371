// The progress row of a device block reads at every value: its frame's border
// stays whole, the indicator keeps inside it, white text reads on bar and track.
#include "control_panel/panel_fixture.h"
#include "support/progress_look.h"

namespace control_panel_test {
namespace {

TEST_F(PanelTest, ProgressRowKeepsItsFrameAndReadsAtEveryValue) {
  const ui_shell::UiDDev row = make_row(0, 1, QStringLiteral("/dev/hidraw0"));
  store().set_device_list({row});
  settle();
  progress_look::Row look;
  look.window = window_.get();
  look.show = [&](float value) {
    store().set_progress(ui_shell::UiProgress{row.path, value});
    settle();
  };
  look.frame = [&] { return item(QStringLiteral("ControlProgressRow")); };
  look.indicator = QStringLiteral("progress_bar");
  look.text = QStringLiteral("progress_text");
  progress_look::expect_readable(look);

  look.show(0.42f);
  screenshot(QStringLiteral("ControlProgressRow"));
}

}  // namespace
}  // namespace control_panel_test
