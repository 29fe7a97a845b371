// The control upgrade panel: its layout, the device blocks with their title
// rule, the upgrade buttons, the progress row and the requests the buttons send.
#include "control_panel/panel_fixture.h"

#include "ui_shell/box_layout.h"

#include <QColor>
#include <QTest>

#include <algorithm>
#include <utility>
#include <vector>

namespace control_panel_test {
namespace {

using ui_shell::UiDDev;
using ui_shell::UiDUpgrade;
using ui_shell::UiProgress;

// The merge notice the panel shows only while merge upgrade is off; with merge on the notice item
// stays in the layout with an empty text and the wrapped height of an empty string.
const QString kMergeNotice = QStringLiteral(
    "当前软件非合并升级,请点击对应的控件进行升级\n"
    "The current software is not a merge upgrade. Please click on the corresponding control to upgrade");
// The two usage notices stack inside usage_notice, this one on top and the English one directly
// below it, each wrapped at 16 px to the panel's inner width.
const QString kUsageZh = QStringLiteral("使用该软件的时候, 请勿打开驱动软件、网页驱动、升级工具以及其他VQ的测试软件");
const QString kUsageEn = QStringLiteral(
    "When using this software, do not open driver software, web drivers, upgrade tools, or other VQ testing software");

// Block paddings, spacing and the column's overlap.
constexpr double kPad = 10;
// The 5 px spacing between the rows of a block, between header texts and between buttons; the
// panel also uses 5 px between notice, list and usage notice.
constexpr double kGap = 5;
// Both the upgrade button height and the progress row height, so a block keeps its height when one
// replaces the other.
constexpr double kButtonHeight = 32;

// Builds a progress record; the tests pass an empty key to mean that no upgrade runs.
UiProgress progress(const QString& key, float value) {
  UiProgress p;
  p.key = key;
  p.value = value;
  return p;
}

// Builds n rows that cycle through kinds 0, 1 and 2 with device ids from 1000 and a distinct path
// each; e.g. rows(3) gives kinds 0, 1, 2 at /dev/hidraw0 to /dev/hidraw2. Distinct paths matter
// because a progress key picks its block by path.
QList<UiDDev> rows(int n) {
  QList<UiDDev> out;
  for (int i = 0; i < n; ++i) out << make_row(i % 3, 1000 + i, QStringLiteral("/dev/hidraw%1").arg(i));
  return out;
}

// Height of a block whose texts are single lines at 14 px and whose action
// row or progress row is `child` high.
double block_height(double child) {
  // A block is padding, header line, gap, info line, gap, child row, padding; with a line height h
  // and child 32 this is 10+h+5+h+5+32+10 = 62+2h.
  const double line = text_size(QStringLiteral("VID:3151"), 14).height();
  return kPad + line + kGap + line + kGap + child + kPad;
}

// ---- panel layout --------------------------------------------------------------

struct PanelBox {
  // The size the panel is placed at and the merge flag it is shown with.
  double w;
  double h;
  bool merge;
};

class PanelLayout : public PanelTest, public testing::WithParamInterface<PanelBox> {};

// Recomputes the whole panel layout from the wrapped heights of its texts: a 10 px margin all
// round, the merge notice on top, the device list, then the usage notice, 5 px apart, with the
// list taking whatever height is left.
TEST_P(PanelLayout, NoticesAndListFollowTheFormulas) {
  const PanelBox box = GetParam();
  store().set_merge_upgrade(box.merge);
  place(box.w, box.h);
  // The inner width is the panel width less the 10 px margin on each side, e.g. 700 gives 680.
  const double inner = box.w - 20;
  const double h1 = wrapped_height(box.merge ? QString() : kMergeNotice, 16, inner);
  const double hz = wrapped_height(kUsageZh, 16, inner);
  const double he = wrapped_height(kUsageEn, 16, inner);
  const double n = hz + he;
  // Two 10 px margins and two 5 px gaps make the 30; e.g. at 500 px high the list is 500 - h1 - n
  // - 30, so any change of panel height goes to the list alone.
  const double s = box.h - h1 - n - 20 - 10;

  EXPECT_EQ(item(QStringLiteral("merge_notice"))->property("text").toString(), box.merge ? QString() : kMergeNotice);
  EXPECT_EQ(rect_in(item(QStringLiteral("merge_notice"))), QRectF(10, 10, inner, h1));
  EXPECT_EQ(rect_in(item(QStringLiteral("device_scroll"))), QRectF(10, 10 + h1 + 5, inner, s));
  EXPECT_EQ(rect_in(item(QStringLiteral("usage_notice"))), QRectF(10, 10 + h1 + 5 + s + 5, inner, n));
  // The usage notice ends exactly at the bottom margin, which holds only if the list absorbs all
  // the remaining height.
  EXPECT_EQ(rect_in(item(QStringLiteral("usage_notice"))).bottom(), box.h - 10);
  QQuickItem* usage = item(QStringLiteral("usage_notice"));
  // Relative to usage_notice the Chinese text fills the top hz pixels and the English text starts
  // right below it, with no gap between them.
  EXPECT_EQ(rect_in(item(QStringLiteral("usage_notice_zh")), usage), QRectF(0, 0, inner, hz));
  EXPECT_EQ(rect_in(item(QStringLiteral("usage_notice_en")), usage), QRectF(0, hz, inner, he));
  EXPECT_EQ(item(QStringLiteral("usage_notice_zh"))->property("text").toString(), kUsageZh);
  EXPECT_EQ(item(QStringLiteral("usage_notice_en"))->property("text").toString(), kUsageEn);
  // Every notice, whether empty or not, is red at a 16 px font.
  for (const char* name : {"merge_notice", "usage_notice_zh", "usage_notice_en"}) {
    QQuickItem* text = item(QString::fromLatin1(name));
    EXPECT_EQ(text->property("color").value<QColor>(), QColor(0xFF, 0x00, 0x00)) << name;
    EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 16) << name;
  }
  // The panel never asks for less than 700 px of width.
  EXPECT_EQ(qmlAttachedPropertiesObject<ui_shell::Box>(panel_.get(), false)->property("minimumWidth").toDouble(), 700);
}

// The 240 px case is the panel height while the tool warning shows; the 400 px case places the
// panel below its 700 px minimum width, and the formulas still hold with an inner width of 380.
INSTANTIATE_TEST_SUITE_P(Boxes, PanelLayout,
                         testing::Values(PanelBox{700, 500, true}, PanelBox{700, 500, false},
                                         PanelBox{700, 240, true},  // the height while the tool warning shows
                                         PanelBox{1000, 600, true}, PanelBox{1000, 600, false},
                                         PanelBox{400, 500, true}));  // narrower: the notices wrap more

// The list height is read before merge is switched off, with the fixture's default of merge on;
// the notice then grows by exactly the difference between the two wrapped heights and the list
// shrinks by the same amount, so the usage notice does not move.
TEST_F(PanelTest, MergeNoticeTakesItsHeightFromTheList) {
  const double s_on = item(QStringLiteral("device_scroll"))->height();
  store().set_merge_upgrade(false);
  settle();
  const double h_on = wrapped_height(QString(), 16, 680);
  const double h_off = wrapped_height(kMergeNotice, 16, 680);
  EXPECT_GT(h_off, h_on);
  EXPECT_EQ(item(QStringLiteral("device_scroll"))->height(), s_on - (h_off - h_on));
}

// With no row there are no blocks, neither scroll bar shows and the column asks for no height at
// all.
TEST_F(PanelTest, NoDeviceShowsAnEmptyListWithoutBars) {
  EXPECT_TRUE(blocks().empty());
  EXPECT_FALSE(item(QStringLiteral("vertical_bar"))->isVisible());
  EXPECT_FALSE(item(QStringLiteral("horizontal_bar"))->isVisible());
  EXPECT_EQ(item(QStringLiteral("device_column"))->property("minimumHeight").toDouble(), 0);
  screenshot(QStringLiteral("control_panel_no_device"));
}

// The window lays the panel out at its content origin at 700 by 500, the size the other tests
// compute their formulas with.
TEST_F(PanelTest, MainWindowGivesThePanelItsContentArea) {
  QQuickWindow* window = main_->window();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  settle();
  QQuickItem* panel = item(QStringLiteral("ControlUpgradeList"), window->contentItem());
  ASSERT_TRUE(panel);
  EXPECT_EQ(rect_in(panel, window->contentItem()), QRectF(0, 0, 700, 500));
  // The same stores drive the window's panel.
  store().set_device_list(rows(2));
  settle();
  EXPECT_EQ(items(QStringLiteral("ControlDeviceRow"), panel).size(), 2u);
  // While the tool warning shows, the (hidden) panel is 240 px high; afterwards
  // it has the whole height again and its list the rest of it.
  const double n = wrapped_height(kUsageZh, 16, 680) + wrapped_height(kUsageEn, 16, 680);
  const double h1 = wrapped_height(QString(), 16, 680);
  main_->set_tool_running(true);
  settle();
  EXPECT_EQ(panel->height(), 240);
  main_->set_tool_running(false);
  settle();
  EXPECT_EQ(panel->height(), 500);
  // The same list formula as in the layout test: 500 less the notice, the usage notice and 30 px
  // of margins and gaps.
  EXPECT_EQ(item(QStringLiteral("device_scroll"), panel)->height(), 500 - h1 - n - 30);
  // 490 is the 500 px panel height less its 10 px bottom margin.
  EXPECT_EQ(rect_in(item(QStringLiteral("usage_notice"), panel), panel).bottom(), 490);
  window->hide();
}

// ---- device blocks ---------------------------------------------------------------

TEST_F(PanelTest, BlocksStackWithTwoPixelOverlapAndFillTheColumnWidth) {
  QList<UiDDev> list = rows(2);
  // A two-line info text makes the second block taller than the first by one wrapped line.
  list[1].info = QStringLiteral("V1.02\nsecond line");  // a taller block
  store().set_device_list(list);
  settle();
  const auto b = blocks();
  ASSERT_EQ(b.size(), 2u);
  QQuickItem* column = item(QStringLiteral("device_column"));
  const double line = text_size(QStringLiteral("V"), 14).height();
  const double p0 = block_height(kButtonHeight);
  // Wrapping at 10000 px breaks the info only at its newline, so the extra height over one line is
  // just the second line.
  const double p1 = p0 + wrapped_height(list[1].info, 14, 10000) - line;
  EXPECT_EQ(rect_in(b[0], column), QRectF(0, 0, 680, p0));
  // The second block starts 2 px above the first block's bottom: consecutive blocks overlap by 2
  // px.
  EXPECT_EQ(rect_in(b[1], column), QRectF(0, p0 - 2, 680, p1));
  EXPECT_GT(p1, p0);
  // The column's minimum height is the sum of the block heights less one 2 px overlap per adjacent
  // pair.
  EXPECT_EQ(column->property("minimumHeight").toDouble(), p0 + p1 - 2);
  // With no block wider than the list, the column width equals the panel's inner width of 680.
  EXPECT_EQ(panel_->property("column_width").toDouble(), 680);
  EXPECT_EQ(b[0]->property("index").toInt(), 0);
  EXPECT_EQ(b[1]->property("index").toInt(), 1);
  // The frame.
  EXPECT_EQ(b[0]->property("border").value<QObject*>()->property("width").toDouble(), 2);
  EXPECT_EQ(b[0]->property("radius").toDouble(), 5);
}

// The header texts sit side by side from the left padding, each at its natural 14 px width and 5
// px apart; the info text fills the second line and the action row the third.
TEST_F(PanelTest, BlockContentFollowsItsLayout) {
  UiDDev row = make_row(0, 1234, QStringLiteral("/dev/hidraw0"), QStringLiteral("USB:V1.02 RF:V2.10"));
  row.label = QStringLiteral("note");
  store().set_device_list({row});
  settle();
  QQuickItem* block = blocks().at(0);
  // Kind 0 with device id 1234 gives the title text Deivce ID:1234; the VID and PID texts come
  // from make_row.
  const QString texts[] = {QStringLiteral("VID:3151"), QStringLiteral("PID:4026"), QStringLiteral("Deivce ID:1234"),
                           QStringLiteral("note")};
  const char* names[] = {"vid_text", "pid_text", "title_text", "label_text"};
  const double line = text_size(texts[0], 14).height();
  double x = kPad;
  for (int i = 0; i < 4; ++i) {
    QQuickItem* text = item(QString::fromLatin1(names[i]), block);
    EXPECT_EQ(text->property("text").toString(), texts[i]);
    EXPECT_EQ(rect_in(text, block), QRectF(x, kPad, text_size(texts[i], 14).width(), line)) << names[i];
    EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 14);
    // The next text starts one gap after this text's natural width.
    x += text_size(texts[i], 14).width() + kGap;
  }
  // 660 is the block width of 680 less 10 px padding on each side.
  EXPECT_EQ(rect_in(item(QStringLiteral("header_row"), block), block), QRectF(kPad, kPad, 660, line));
  QQuickItem* info = item(QStringLiteral("info_text"), block);
  EXPECT_EQ(info->property("text").toString(), row.info);
  EXPECT_EQ(rect_in(info, block), QRectF(kPad, kPad + line + kGap, text_size(row.info, 14).width(), line));
  EXPECT_EQ(rect_in(item(QStringLiteral("ControlActions"), block), block),
            QRectF(kPad, kPad + 2 * (line + kGap), 660, kButtonHeight));
  EXPECT_EQ(block->height(), block_height(kButtonHeight));
  // The block's minimum width: the widest of its rows plus 20.
  const double header = x - kGap - kPad;  // four widths and three gaps
  // The content's minimum width is that header width plus the 10 px padding on each side.
  EXPECT_EQ(item(QStringLiteral("block_content"), block)->property("minimumWidth").toDouble(), header + 20);
}

// An empty label has zero width yet is still placed one gap after the title, and the header row's
// minimum width runs to the label's x plus its zero width, so the trailing gap counts.
TEST_F(PanelTest, EmptyLabelStillTakesItsSpacing) {
  store().set_device_list({make_row(1, 0, QStringLiteral("/dev/hidraw0"), QString())});
  settle();
  QQuickItem* block = blocks().at(0);
  QQuickItem* label = item(QStringLiteral("label_text"), block);
  QQuickItem* title = item(QStringLiteral("title_text"), block);
  EXPECT_EQ(label->width(), 0);
  EXPECT_EQ(label->x(), title->x() + title->width() + kGap);
  EXPECT_EQ(item(QStringLiteral("header_row"), block)->property("minimumWidth").toDouble(), label->x() + 0);
}

struct TitleCase {
  int kind;
  qint32 dev_id;
  const char* text;
  QColor color;
};

class BlockTitle : public PanelTest, public testing::WithParamInterface<TitleCase> {};

// The title text and its colour depend on the row kind, while the VID, PID, label and info texts
// stay white for every kind.
TEST_P(BlockTitle, FollowsTheTitleRule) {
  const TitleCase& c = GetParam();
  store().set_device_list({make_row(c.kind, c.dev_id, QStringLiteral("/dev/hidraw0"))});
  settle();
  QQuickItem* title = item(QStringLiteral("title_text"), blocks().at(0));
  EXPECT_EQ(title->property("text").toString().toStdString(), c.text);
  EXPECT_EQ(title->property("color").value<QColor>(), c.color);
  for (const char* white : {"vid_text", "pid_text", "label_text", "info_text"})
    EXPECT_EQ(item(QString::fromLatin1(white), blocks().at(0))->property("color").value<QColor>(), QColor(Qt::white));
}

// Kind 0 prints the device id as it stands, -1 included; kind 1 a fixed dongle title; kind 2 and
// an unknown kind such as 9 get red titles.
INSTANTIATE_TEST_SUITE_P(Kinds, BlockTitle,
                         testing::Values(TitleCase{0, 1234, "Deivce ID:1234", QColor(0xFF, 0xFF, 0xFF)},
                                         TitleCase{0, -1, "Deivce ID:-1", QColor(0xFF, 0xFF, 0xFF)},
                                         TitleCase{1, 77, "Dongle Deivce", QColor(0xFF, 0xFF, 0xFF)},
                                         TitleCase{2, 77, "Boot Deivce", QColor(0xFF, 0x00, 0x00)},
                                         TitleCase{9, 77, "Unknown Deivce", QColor(0xFF, 0x00, 0x00)}));

// ---- buttons -----------------------------------------------------------------------

struct ButtonCase {
  bool merge;
  int kind;
  QStringList names;
  QStringList expected;
};

class ActionButtons : public PanelTest, public testing::WithParamInterface<ButtonCase> {};

// The buttons shown depend on the merge flag, the row kind and the control names; they line up at
// the right end of the action row.
TEST_P(ActionButtons, ShowTheChosenButtonsFlushRight) {
  const ButtonCase& c = GetParam();
  store().set_merge_upgrade(c.merge);
  store().set_control_names(c.names);
  store().set_device_list({make_row(c.kind, 5, QStringLiteral("/dev/hidraw0"))});
  settle();
  QQuickItem* block = blocks().at(0);
  EXPECT_EQ(button_texts(block), c.expected);
  QQuickItem* actions = item(QStringLiteral("ControlActions"), block);
  // With no button to show, the action row takes no height and the block shrinks by the 32 px it
  // would take.
  const double row_height = c.expected.isEmpty() ? 0 : kButtonHeight;
  EXPECT_EQ(actions->height(), row_height);
  EXPECT_EQ(block->height(), block_height(row_height));
  // Buttons at their natural width, 5 px apart, the last one at the right end.
  double right = 660;
  const auto list = buttons(block);
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    QQuickItem* b = *it;
    const QRectF r = rect_in(b, actions);
    // A button's natural width is its text width plus both paddings, rounded up; taking off 1e-4
    // keeps float noise above a whole number from adding a pixel, e.g. 57.00003 gives 57, not 58.
    const double natural =
        std::ceil(text_size(b->property("text").toString(), b->property("font").value<QFont>()).width() +
                  b->property("leftPadding").toDouble() + b->property("rightPadding").toDouble() - 1e-4);
    EXPECT_EQ(r, QRectF(right - natural, 0, natural, kButtonHeight)) << b->property("text").toString().toStdString();
    // The next button to the left ends one gap before this one.
    right -= natural + kGap;
  }
}

// With merge on, kinds 0 and 1 get a single Upgrade and kind 2 a Boot Upgrade; with merge off,
// kind 2 still gets only Boot Upgrade while other kinds, unknown kind 7 included, get one button
// per control name, and no names give no buttons.
INSTANTIATE_TEST_SUITE_P(
    Choices, ActionButtons,
    testing::Values(ButtonCase{true, 0, {"USB"}, {"Upgrade"}}, ButtonCase{true, 1, {"USB"}, {"Upgrade"}},
                    ButtonCase{true, 2, {"USB"}, {"Boot Upgrade"}}, ButtonCase{false, 2, {"USB", "RF"}, {"Boot Upgrade"}},
                    ButtonCase{false, 0, {"USB", "RF"}, {"USB", "RF"}}, ButtonCase{false, 1, {"USB"}, {"USB"}},
                    ButtonCase{false, 7, {"USB", "RF"}, {"USB", "RF"}}, ButtonCase{false, 0, {}, {}}));

// Toggling merge upgrade keeps the very same block item and only rebuilds its buttons.
TEST_F(PanelTest, ChangingMergeUpgradeSwapsTheButtonsInPlace) {
  store().set_control_names({QStringLiteral("USB"), QStringLiteral("RF")});
  store().set_device_list(rows(1));
  settle();
  QQuickItem* block = blocks().at(0);
  EXPECT_EQ(button_texts(block), QStringList{QStringLiteral("Upgrade")});
  store().set_merge_upgrade(false);
  settle();
  EXPECT_EQ(blocks().at(0), block);
  EXPECT_EQ(button_texts(block), (QStringList{QStringLiteral("USB"), QStringLiteral("RF")}));
  store().set_merge_upgrade(true);
  settle();
  EXPECT_EQ(button_texts(block), QStringList{QStringLiteral("Upgrade")});
}

// ---- progress ------------------------------------------------------------------------

TEST_F(PanelTest, ProgressRowReplacesTheActionsOfTheUpgradedDeviceOnly) {
  // The progress key is compared with each row's path to pick the block that shows the progress
  // row.
  const QList<UiDDev> list = rows(3);
  store().set_device_list(list);
  settle();
  // The height of a block with its action row, to compare with the block while it shows progress.
  const double p = blocks().at(0)->height();
  auto state = [&] {
    // For each block: whether it has a progress row and whether it has an action row.
    std::vector<std::pair<bool, bool>> out;  // (has progress row, has actions) per block
    for (QQuickItem* b : blocks())
      out.emplace_back(item(QStringLiteral("ControlProgressRow"), b) != nullptr,
                       item(QStringLiteral("ControlActions"), b) != nullptr);
    return out;
  };
  auto enabled = [&] {
    std::vector<bool> out;
    for (QQuickItem* b : blocks())
      for (QQuickItem* button : buttons(b)) out.push_back(button->isEnabled());
    return out;
  };
  using State = std::vector<std::pair<bool, bool>>;
  // Before any upgrade each block shows its action row, and merge on gives one enabled button per
  // block.
  EXPECT_EQ(state(), (State{{false, true}, {false, true}, {false, true}}));
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));

  store().set_progress(progress(list[1].path, 0.42f));
  settle();
  // Only the upgraded block swaps its action row for a progress row; the remaining two blocks keep
  // their buttons but disable them, so two flags are left.
  EXPECT_EQ(state(), (State{{false, true}, {true, false}, {false, true}}));
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false}));
  // Every block, not just the upgraded one, reports that an upgrade is running.
  for (QQuickItem* b : blocks()) EXPECT_TRUE(b->property("upgrading").toBool());
  // The block keeps its height: the progress row is as high as the button row.
  EXPECT_EQ(blocks().at(1)->height(), p);
  QQuickItem* row = item(QStringLiteral("ControlProgressRow"), blocks().at(1));
  const double line = text_size(QStringLiteral("V"), 14).height();
  // The progress row takes the action row's place and size: third row, 660 by 32.
  EXPECT_EQ(rect_in(row, blocks().at(1)), QRectF(kPad, kPad + 2 * (line + kGap), 660, 32));
  screenshot(QStringLiteral("control_panel_upgrading"));

  // The key moves to another row: both blocks swap their children.
  store().set_progress(progress(list[2].path, 0.1f));
  settle();
  EXPECT_EQ(state(), (State{{false, true}, {false, true}, {true, false}}));
  // A stale key: nobody is busy, yet every button stays disabled.
  store().set_progress(progress(QStringLiteral("/dev/gone"), 0.5f));
  settle();
  EXPECT_EQ(state(), (State{{false, true}, {false, true}, {false, true}}));
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
  // The upgrade ends.
  store().set_progress(progress(QString(), 0.0f));
  settle();
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
  for (QQuickItem* b : blocks()) EXPECT_FALSE(b->property("upgrading").toBool());
}

struct PercentCase {
  float value;
  const char* text;
};

class ProgressText : public PanelTest, public testing::WithParamInterface<PercentCase> {};

// The progress text is the value as a rounded percentage, centred in the 660 by 32 row over an
// indicator of the same size.
TEST_P(ProgressText, IsTheRoundedPercentageCentredInTheRow) {
  const UiDDev row = make_row(0, 1, QStringLiteral("/dev/hidraw0"));
  store().set_device_list({row});
  store().set_progress(progress(row.path, GetParam().value));
  settle();
  QQuickItem* frame = item(QStringLiteral("ControlProgressRow"));
  ASSERT_TRUE(frame);
  QQuickItem* text = item(QStringLiteral("progress_text"), frame);
  EXPECT_EQ(text->property("text").toString().toStdString(), GetParam().text);
  const QSizeF size = text_size(QString::fromLatin1(GetParam().text), 16);
  // Centring: e.g. a text 40 px wide and 20 px high sits at ((660 - 40) / 2, (32 - 20) / 2) =
  // (310, 6).
  EXPECT_EQ(rect_in(text, frame), QRectF((660 - size.width()) / 2, (32 - size.height()) / 2, size.width(), size.height()));
  EXPECT_EQ(frame->width(), 660);
  EXPECT_EQ(frame->height(), 32);
  QQuickItem* bar = item(QStringLiteral("progress_bar"), frame);
  EXPECT_EQ(rect_in(bar, frame), QRectF(0, 0, 660, 32));
  // The indicator gets the value unchanged and shows at most its end.
  EXPECT_EQ(bar->property("value").toDouble(), std::min(1.0, static_cast<double>(GetParam().value)));
}

// 0.125 and 0.375 show that halves round up, 12.5 to 13 and 37.5 to 38.
INSTANTIATE_TEST_SUITE_P(Values, ProgressText,
                         testing::Values(PercentCase{0.0f, "0%"}, PercentCase{1.0f, "100%"}, PercentCase{0.42f, "42%"},
                                         PercentCase{0.125f, "13%"}, PercentCase{0.375f, "38%"},
                                         PercentCase{0.05f, "5%"}, PercentCase{1.5f, "150%"}));

// ---- requests -------------------------------------------------------------------------

class Requests : public PanelTest {
 protected:
  // Records each row and request that reaches the store's upgrade handler, in the order they
  // arrive.
  void SetUp() override {
    PanelTest::SetUp();
    store().set_on_start_upgrade([this](UiDDev row, UiDUpgrade request) { sent.emplace_back(row, request); });
  }

  // The request a button is expected to send: only the name varies, with delay -1 and endless
  // false.
  static UiDUpgrade request(const QString& name) {
    UiDUpgrade r;
    r.name = name;
    r.delay = -1;
    r.endless = false;
    return r;
  }

  std::vector<std::pair<UiDDev, UiDUpgrade>> sent;
};

// Both the Upgrade button of a kind 0 row and the Boot Upgrade button of a kind 2 row send their
// row with an empty name, path and method.
TEST_F(Requests, UpgradeAndBootUpgradeSendTheRowWithAnEmptyRequest) {
  const QList<UiDDev> list = {make_row(0, 1234, QStringLiteral("/dev/hidraw0")),
                              make_row(2, 0, QStringLiteral("/dev/hidraw1"))};
  store().set_device_list(list);
  settle();
  click(buttons(blocks().at(0)).at(0));
  click(buttons(blocks().at(1)).at(0));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, list[0]);
  EXPECT_EQ(sent[0].second, request(QString()));
  EXPECT_EQ(sent[1].first, list[1]);
  EXPECT_EQ(sent[1].second, request(QString()));
  EXPECT_TRUE(sent[0].second.path.isEmpty());
  EXPECT_TRUE(sent[0].second.method.isEmpty());
}

// Each part button sends its own control name; clicking RF first shows that requests follow the
// click order, not the button order.
TEST_F(Requests, PartButtonSendsItsPartName) {
  store().set_merge_upgrade(false);
  store().set_control_names({QStringLiteral("USB"), QStringLiteral("RF")});
  const UiDDev row = make_row(0, 9, QStringLiteral("/dev/hidraw0"));
  store().set_device_list({row});
  settle();
  const auto list = buttons(blocks().at(0));
  ASSERT_EQ(list.size(), 2u);
  click(list.at(1));
  click(list.at(0));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, row);
  EXPECT_EQ(sent[0].second, request(QStringLiteral("RF")));
  EXPECT_EQ(sent[1].second, request(QStringLiteral("USB")));
}

TEST_F(Requests, DisabledButtonsDeliverNothingUntilTheUpgradeEnds) {
  const QList<UiDDev> list = rows(2);
  store().set_device_list(list);
  settle();
  // Key presses reach the focused button only once the window is active.
  window_->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  store().set_progress(progress(list[0].path, 0.3f));
  settle();
  QQuickItem* other = buttons(blocks().at(1)).at(0);
  EXPECT_FALSE(other->isEnabled());
  // A disabled button ignores a click, cannot take focus and so gets no Space either; nothing is
  // sent.
  click(other);
  other->forceActiveFocus();
  EXPECT_FALSE(other->hasActiveFocus());
  QTest::keyClick(window_.get(), Qt::Key_Space);
  settle();
  EXPECT_TRUE(sent.empty());

  store().set_progress(progress(QString(), 0.0f));
  settle();
  QQuickItem* again = buttons(blocks().at(1)).at(0);
  EXPECT_TRUE(again->isEnabled());
  again->forceActiveFocus();
  EXPECT_TRUE(again->hasActiveFocus());
  // Now the focused button takes the Space; the click that follows sends the first block's row, so
  // the order in sent shows the Space was delivered first.
  QTest::keyClick(window_.get(), Qt::Key_Space);
  settle();
  click(buttons(blocks().at(0)).at(0));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, list[1]);
  EXPECT_EQ(sent[1].first, list[0]);
}

// Without a handler a click sends nothing and the panel keeps its single block.
TEST_F(Requests, NoHandlerNoEffect) {
  store().set_on_start_upgrade(nullptr);
  store().set_device_list(rows(1));
  settle();
  click(buttons(blocks().at(0)).at(0));
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(blocks().size(), 1u);
}

// ---- scrolling ---------------------------------------------------------------------------

TEST_F(PanelTest, MoreBlocksThanFitScrollVerticallyAndTheUsageNoticeStays) {
  // The usage notice's place before any device is added; neither more blocks nor scrolling may
  // move it.
  const QRectF usage = rect_in(item(QStringLiteral("usage_notice")));
  store().set_device_list(rows(3));
  settle();
  EXPECT_FALSE(item(QStringLiteral("vertical_bar"))->isVisible());
  screenshot(QStringLiteral("control_panel_three_devices"));

  store().set_device_list(rows(8));
  settle();
  QQuickItem* scroll = item(QStringLiteral("device_scroll"));
  QQuickItem* bar = item(QStringLiteral("vertical_bar"));
  EXPECT_TRUE(bar->isVisible());
  EXPECT_FALSE(item(QStringLiteral("horizontal_bar"))->isVisible());
  // The vertical bar is 14 px wide at the right edge of the view, while the column below still
  // gets the full 680 px.
  EXPECT_EQ(bar->width(), 14);
  EXPECT_EQ(rect_in(bar, scroll).right(), scroll->width());
  EXPECT_EQ(rect_in(item(QStringLiteral("usage_notice"))), usage);
  const auto b = blocks();
  ASSERT_EQ(b.size(), 8u);
  const double p = b[0]->height();
  QQuickItem* column = item(QStringLiteral("device_column"));
  // Block i starts at i * (p - 2) because of the 2 px overlap between blocks.
  for (std::size_t i = 0; i < b.size(); ++i) EXPECT_EQ(rect_in(b[i], column).y(), i * (p - 2)) << i;
  // Eight blocks overlap seven times, 8p less 7 * 2.
  EXPECT_EQ(column->height(), 8 * p - 14);
  EXPECT_EQ(panel_->property("column_width").toDouble(), 680);

  // Scrolled to the end, the last block lies inside the view.
  QQuickItem* flick = item(QStringLiteral("scroll_flickable"));
  // contentHeight less the view height is the largest scroll offset, i.e. scrolled to the end.
  flick->setProperty("contentY", flick->property("contentHeight").toDouble() - flick->height());
  settle();
  const QRectF last = rect_in(b.back(), scroll);
  EXPECT_GE(last.top(), 0);
  EXPECT_LE(last.bottom(), scroll->height());
  EXPECT_EQ(rect_in(item(QStringLiteral("usage_notice"))), usage);
}

// A 120-character info line makes one block wider than the list; the column then takes that
// block's minimum width, text width plus 20, and every block is stretched to it.
TEST_F(PanelTest, WideBlockScrollsHorizontallyAndWidensEveryBlock) {
  QList<UiDDev> list = rows(2);
  list[1].info = QString(120, QLatin1Char('W'));
  store().set_device_list(list);
  settle();
  const double wide = text_size(list[1].info, 14).width() + 20;
  ASSERT_GT(wide, 680);
  EXPECT_TRUE(item(QStringLiteral("horizontal_bar"))->isVisible());
  EXPECT_FALSE(item(QStringLiteral("vertical_bar"))->isVisible());
  EXPECT_EQ(panel_->property("column_width").toDouble(), wide);
  for (QQuickItem* b : blocks()) EXPECT_EQ(b->width(), wide);
  // The action row still ends at the block's right padding.
  QQuickItem* actions = item(QStringLiteral("ControlActions"), blocks().at(0));
  // The action row still spans the block's width less the 10 px padding on each side.
  EXPECT_EQ(actions->width(), wide - 20);
}

}  // namespace
}  // namespace control_panel_test
