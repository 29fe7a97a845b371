// The progress row of the device being upgraded reads at every value, with and
// without the Stop(∞) button beside it: its frame's border stays whole, the
// indicator keeps inside it, white text reads on bar and track.
#include "support/progress_look.h"
#include "upgrade_tab/upgrade_tab_fixture.h"

namespace upgrade_tab_test {
namespace {

const QString kPath = QStringLiteral("/dev/hidraw1");

class ProgressLook : public UpgradeTabTest, public testing::WithParamInterface<bool> {};

TEST_P(ProgressLook, RowKeepsItsFrameAndReadsAtEveryValue) {
  const bool endless = GetParam();
  store().set_device_list({make_row(0, 1234, kPath, QStringLiteral("KPX")),
                           make_row(1, 0, QStringLiteral("/dev/hidraw2"), QStringLiteral("KPX"))});
  settle();
  // The row's endless flag is set by its "Upgrade(∞)" button.
  if (endless) click(button(rows().at(0), QStringLiteral("Upgrade(∞)")));
  progress_look::Row look;
  look.window = main_->window();
  look.show = [&](float value) {
    store().set_progress(ui_shell::UiProgress{kPath, value});
    settle();
  };
  look.frame = [&] { return item(QStringLiteral("progress_box")); };
  look.indicator = QStringLiteral("progress_bar");
  look.text = QStringLiteral("progress_text");
  look.show(0.42f);
  ASSERT_EQ(item(QStringLiteral("StopEndlessButton")) != nullptr, endless);
  progress_look::expect_readable(look);

  look.show(0.42f);
  screenshot(endless ? QStringLiteral("DeviceProgressRow_endless") : QStringLiteral("DeviceProgressRow"));
}

INSTANTIATE_TEST_SUITE_P(Endless, ProgressLook, testing::Bool());

}  // namespace
}  // namespace upgrade_tab_test
