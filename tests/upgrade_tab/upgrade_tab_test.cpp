#include "upgrade_tab/upgrade_tab_fixture.h"

#include <QColor>
#include <QFont>
#include <QCoreApplication>
#include <QWheelEvent>
#include <QImage>
#include <QTextOption>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <utility>

namespace upgrade_tab_test {

namespace {

QString text_of(const QQuickItem* i) { return i->property("text").toString(); }
QColor colour_of(const QQuickItem* i) { return i->property("color").value<QColor>(); }

const QString kPath1 = QStringLiteral("/dev/hidraw1");
const QString kPath2 = QStringLiteral("/dev/hidraw2");
const QString kPath3 = QStringLiteral("/dev/hidraw3");

// Every upgrade request that reached a callback, with its row.
struct Sent {
  QString callback;
  ui_shell::UiDDev row;
  ui_shell::UiDUpgrade request;
};

}  // namespace

class PageTest : public UpgradeTabTest {
 protected:
  void record_callbacks() {
    store().set_on_loop_upgrade([this](ui_shell::UiDDev r, ui_shell::UiDUpgrade q) {
      sent_.push_back({"on_loop_upgrade", r, q});
    });
    store().set_on_get_verison([this](ui_shell::UiDDev r, ui_shell::UiDUpgrade q) {
      sent_.push_back({"on_get_verison", r, q});
    });
    store().set_on_get_pair_address(
        [this](ui_shell::UiDDev r) { sent_.push_back({"on_get_pair_address", r, {}}); });
    store().set_on_get_boot_id([this](ui_shell::UiDDev r) { sent_.push_back({"on_get_boot_id", r, {}}); });
    store().set_on_stop_loop_upgrade([this] { sent_.push_back({"on_stop_loop_upgrade", {}, {}}); });
  }
  void three_rows() {
    store().set_device_list({make_row(0, 1234, kPath1, "KPX"), make_row(1, 0, kPath2, "KPX"),
                             make_row(2, 0, kPath3, "KPX", "")});
    settle();
  }
  // The row of the open method list with the name, if it exists.
  QQuickItem* method_row(const QString& name) const {
    for (QQuickItem* r : items("MethodListRow"))
      if (r->property("name").toString() == name) return r;
    return nullptr;
  }
  void set_progress(const QString& key, float value) {
    store().set_progress(ui_shell::UiProgress{key, value});
    settle();
  }
  std::vector<Sent> sent_;
};

TEST_F(PageTest, FreshPageShowsTheDefaultChoiceAndZeroCounters) {
  EXPECT_EQ(text_of(item("file_text")), "未选择文件");
  EXPECT_EQ(text_of(item("method_button")), "KPX");
  EXPECT_EQ(text_of(item("time_input")), "5");
  EXPECT_EQ(text_of(item("success_count")), "Success:0");
  EXPECT_EQ(text_of(item("failed_count")), "Failed:0");
  EXPECT_EQ(text_of(item("total_time")), "Total-time:0s");
  EXPECT_FALSE(item("ChipInfoText"));
  EXPECT_FALSE(item("UpgradeTimeWarning"));
  EXPECT_FALSE(item("MethodListPanel"));
  EXPECT_TRUE(rows().empty());
  screenshot("upgrade_tab_empty");
}

TEST_F(PageTest, StoreValuesShowInTheTexts) {
  store().set_upgrade_control(store().make_control("/tmp/fw.bin", "File型号:ABC", "KPX", 5));
  store().set_upgrade_count(store().make_upgrade_count(-2, 17, 3600));
  settle();
  EXPECT_EQ(text_of(item("file_text")), "/tmp/fw.bin");
  EXPECT_EQ(text_of(item("success_count")), "Success:17");
  EXPECT_EQ(text_of(item("failed_count")), "Failed:-2");
  EXPECT_EQ(text_of(item("total_time")), "Total-time:3600s");
  click(item("clear_button"));
  EXPECT_EQ(store().upgrade_count(), (ui_shell::UiUpgradeCount{0, 0, 0}));
}

TEST_F(PageTest, UpgradeTimeRuleOnTheInput) {
  const struct {
    const char* keys;
    const char* shown;
    int delay;
  } cases[] = {{"150", "100", 100}, {"100", "100", 100}, {"101", "100", 100}, {"007", "7", 7}, {"0", "0", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    type_time(QString::fromLatin1(c.keys));
    EXPECT_EQ(text_of(item("time_input")), QString::fromLatin1(c.shown));
    EXPECT_EQ(store().upgrade_control().delay, c.delay);
    EXPECT_FALSE(item("UpgradeTimeWarning"));
  }
  // An empty input stores 0 and shows the warning after "ms".
  type_time("");
  EXPECT_EQ(text_of(item("time_input")), "");
  EXPECT_EQ(store().upgrade_control().delay, 0);
  QQuickItem* warning = item("UpgradeTimeWarning");
  ASSERT_TRUE(warning);
  EXPECT_EQ(text_of(warning), "*升级时间不能为空");
  EXPECT_EQ(colour_of(warning), QColor("#FF0000"));
  EXPECT_GT(rect_in(warning).x(), rect_in(item("unit_label")).right());
  // Letters, points and minus signs are refused.
  type_keys("a.-");
  EXPECT_EQ(text_of(item("time_input")), "");
  type_keys("3a");
  EXPECT_EQ(text_of(item("time_input")), "3");
  EXPECT_EQ(store().upgrade_control().delay, 3);
  EXPECT_FALSE(item("UpgradeTimeWarning"));
  // The rest of the record is kept.
  EXPECT_EQ(store().upgrade_control().method, "KPX");
}

// The input is bound to the stored delay until the user types; from then on it
// keeps the user's text, and a method choice binds it again.
TEST_F(PageTest, TimeInputShowsTheStoredDelayUntilTheUserTypes) {
  store().set_on_get_packet_delay([](QString) { return 10; });
  store().set_upgrade_control(store().make_control("", "", "KPX", 33));
  settle();
  EXPECT_EQ(text_of(item("time_input")), "33");
  store().set_upgrade_control(store().make_control("", "", "KPX", -4));
  settle();
  EXPECT_EQ(text_of(item("time_input")), "-4");

  type_time("12");
  EXPECT_EQ(store().upgrade_control().delay, 12);
  store().set_upgrade_control(store().make_control("", "", "KPX", 44));
  settle();
  EXPECT_EQ(text_of(item("time_input")), "12");
  // An emptied input stays empty although the delay it stores is 0.
  type_time("");
  EXPECT_EQ(store().upgrade_control().delay, 0);
  EXPECT_EQ(text_of(item("time_input")), "");
  EXPECT_TRUE(item("UpgradeTimeWarning"));

  click(item("method_button"));
  ASSERT_TRUE(method_row("KPX"));
  click(method_row("KPX"));
  EXPECT_EQ(text_of(item("time_input")), "10");
  EXPECT_FALSE(item("UpgradeTimeWarning"));
  store().set_upgrade_control(store().make_control("", "", "KPX", 25));
  settle();
  EXPECT_EQ(text_of(item("time_input")), "25");
}

TEST_F(PageTest, ChoosingAMethodWritesItAndItsPacketDelay) {
  QStringList asked;
  store().set_on_get_packet_delay([&](QString m) {
    asked << m;
    return m == "TOUCHSCREEN" ? 20 : 10;
  });
  store().set_upgrade_control(store().make_control("/tmp/a.bin", "info", "KPX", 5));
  settle();
  type_time("50");
  click(item("method_button"));
  ASSERT_TRUE(item("MethodListPanel"));
  screenshot("upgrade_tab_method_list");
  // The first ten names are shown, rows 24 px apart.
  std::vector<QQuickItem*> list_rows = items("MethodListRow");
  QStringList names;
  for (QQuickItem* r : list_rows)
    if (r->isVisible() && rect_in(r, item("method_list")).y() < 240) names << r->property("name").toString();
  EXPECT_EQ(names.mid(0, 10), (QStringList{"KPX", "KPX24", "YC3016A", "BK100", "PAN101", "PAN108", "DANGLE1K",
                                           "KEYBOARD8K", "KEYBOARD8KRF", "MOUSE8K"}));
  QQuickItem* list = item("method_list");
  list->setProperty("contentY", 264);
  settle();
  QQuickItem* touchscreen = nullptr;
  for (QQuickItem* r : items("MethodListRow"))
    if (r->property("name").toString() == "TOUCHSCREEN") touchscreen = r;
  ASSERT_TRUE(touchscreen);
  hover(touchscreen);
  EXPECT_EQ(colour_of(touchscreen), QColor("#0D62B3"));
  click(touchscreen);
  EXPECT_FALSE(item("MethodListPanel"));
  EXPECT_EQ(asked, QStringList{"TOUCHSCREEN"});
  EXPECT_EQ(store().upgrade_control(), store().make_control("/tmp/a.bin", "info", "TOUCHSCREEN", 20));
  EXPECT_EQ(text_of(item("method_button")), "TOUCHSCREEN");
  // The input shows the delay that will be used, although the user typed 50.
  EXPECT_EQ(text_of(item("time_input")), "20");

  // Choosing the same method again brings its delay back after an edit.
  type_time("77");
  click(item("method_button"));
  item("method_list")->setProperty("contentY", 264);
  settle();
  for (QQuickItem* r : items("MethodListRow"))
    if (r->property("name").toString() == "TOUCHSCREEN") touchscreen = r;
  click(touchscreen);
  EXPECT_EQ(store().upgrade_control().delay, 20);
  EXPECT_EQ(text_of(item("time_input")), "20");
}

TEST_F(PageTest, MethodListOpensAtTheTopAndClosesOnAClickOutside) {
  click(item("method_button"));
  QQuickItem* box = item("method_list_box");
  ASSERT_TRUE(box);
  EXPECT_EQ(rect_in(box), QRectF(10, 79, 180, 240));
  EXPECT_EQ(colour_of(box), QColor("#282828"));
  QQuickItem* panel = item("MethodListPanel");
  EXPECT_EQ(rect_in(panel), QRectF(0, 0, page()->width(), page()->height()));
  // Only the visible rows exist.
  EXPECT_LE(items("MethodListRow").size(), 11u);
  // A click on the method button lands on the backdrop and closes the list.
  click(item("method_button"));
  EXPECT_FALSE(item("MethodListPanel"));
  EXPECT_EQ(store().upgrade_control().method, "KPX");
  // A click elsewhere closes it too and reaches nothing below.
  int selects = 0;
  store().set_on_file_select([&](QString) { ++selects; });
  click(item("method_button"));
  click(item("file_button"));
  EXPECT_FALSE(item("MethodListPanel"));
  EXPECT_EQ(selects, 0);
  click(item("file_button"));
  EXPECT_EQ(selects, 1);
}

// While the list is open its backdrop takes hover and the wheel as well as
// clicks: nothing beneath lights up under the pointer or scrolls.
TEST_F(PageTest, OpenMethodListKeepsHoverAndWheelFromThePage) {
  QList<ui_shell::UiDDev> many;
  for (int i = 0; i < 8; ++i) many << make_row(0, i, QStringLiteral("/dev/hidraw%1").arg(i), "KPX");
  store().set_device_list(many);
  settle();
  QQuickItem* flick = item("scroll_flickable", item("DeviceList"));
  ASSERT_GT(flick->property("contentHeight").toDouble(), flick->height());
  // A point of the device list right of the list box.
  const QPointF over_list = item("DeviceList")->mapToScene(QPointF(400, 60));
  auto wheel_down = [&] {
    QWheelEvent ev(main_->window()->contentItem()->mapFromScene(over_list), over_list, QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(main_->window(), &ev);
  };
  auto list_moved = [&] {
    return flick->property("contentY").toDouble() != 0 || flick->property("moving").toBool();
  };
  QQuickItem* file_button = item("file_button");
  QQuickItem* clear_button = item("clear_button");
  // Buttons light up under the pointer as on a desktop with a mouse (the
  // offscreen platform turns hover effects off by default).
  for (QQuickItem* b : {file_button, clear_button}) b->setProperty("hoverEnabled", true);

  click(item("method_button"));
  ASSERT_TRUE(item("MethodListPanel"));
  for (QQuickItem* b : {file_button, clear_button}) {
    hover(b);
    EXPECT_FALSE(b->property("hovered").toBool()) << text_of(b).toStdString();
  }
  wheel_down();
  settle();
  EXPECT_FALSE(list_moved());

  // Closed again, the same pointer and wheel reach the page.
  click_at(page()->mapToScene(QPointF(5, page()->height() - 5)));
  ASSERT_FALSE(item("MethodListPanel"));
  hover(file_button);
  EXPECT_TRUE(file_button->property("hovered").toBool());
  wheel_down();
  EXPECT_TRUE(QTest::qWaitFor([&] { return list_moved(); }, 5000));
}

// The method names in list order, as the list's rows stand from its top.
const QStringList kMethodNames = {"KPX",        "KPX24",        "YC3016A",   "BK100",         "PAN101",
                                  "PAN108",     "DANGLE1K",     "KEYBOARD8K", "KEYBOARD8KRF", "MOUSE8K",
                                  "MOUSE8KRF",  "DANGLE4K",     "DANGLE4KRF", "NORDICDANGLE", "NORDICKEYBOARD",
                                  "YC3123",     "MLED",         "OLED",       "TOUCHSCREEN",  "FLASH",
                                  "Unknow"};

TEST_F(PageTest, MethodListRowsStand24PxApartAndScrollToTheLastRow) {
  click(item("method_button"));
  QQuickItem* list = item("method_list");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->property("contentHeight").toDouble(), 21 * 24);
  // The names in the view, top to bottom, each row 180 x 24 at its 24 px place
  // and its name centred both ways.
  auto in_view = [&] {
    // The list of the current opening (every opening makes a new one).
    QQuickItem* view = item("method_list");
    std::vector<std::pair<double, QString>> out;
    for (QQuickItem* r : items("MethodListRow")) {
      const QRectF at = rect_in(r, view);
      if (!r->isVisible() || at.bottom() <= 0 || at.y() >= 240) continue;
      const QString name = r->property("name").toString();
      EXPECT_EQ(at.size(), QSizeF(180, 24)) << name.toStdString();
      EXPECT_EQ(r->y(), 24 * kMethodNames.indexOf(name)) << name.toStdString();
      QQuickItem* text = item("method_name", r);
      EXPECT_EQ(text->x(), (180 - text->width()) * 0.5) << name.toStdString();
      EXPECT_EQ(text->y(), (24 - text->height()) * 0.5) << name.toStdString();
      EXPECT_EQ(text->width(), std::ceil(text->implicitWidth()));
      out.emplace_back(at.y(), name);
    }
    std::sort(out.begin(), out.end());
    QStringList names;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].first, out[0].first + 24.0 * double(i));
      names << out[i].second;
    }
    return names;
  };
  EXPECT_EQ(in_view(), kMethodNames.mid(0, 10));
  EXPECT_EQ(rect_in(item("method_list_box")), QRectF(10, 79, 180, 240));

  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  settle();
  EXPECT_EQ(list->property("contentY").toDouble(), 21 * 24 - 240);
  EXPECT_EQ(list->property("contentX").toDouble(), 0);
  EXPECT_EQ(in_view(), kMethodNames.mid(11, 10));
  QQuickItem* last = method_row("Unknow");
  ASSERT_TRUE(last);
  EXPECT_EQ(rect_in(last, list), QRectF(0, 216, 180, 24));
  // The last row is chosen like any other.
  store().set_on_get_packet_delay([](QString) { return 3; });
  click(last);
  EXPECT_EQ(store().upgrade_control().method, "Unknow");
  EXPECT_EQ(store().upgrade_control().delay, 3);
  // A new opening starts at the top again.
  click(item("method_button"));
  EXPECT_EQ(item("method_list")->property("contentY").toDouble(), 0);
  EXPECT_EQ(in_view(), kMethodNames.mid(0, 10));
}

// With the chip note shown the method row moves down, but the list box stays
// at y 79 and covers the lower part of the method button.
TEST_F(PageTest, ListBoxStaysAt79BesideTheChipNote) {
  store().set_upgrade_control(store().make_control("", "File型号:X", "PAN101", 5));
  settle();
  QQuickItem* note = item("ChipInfoText");
  ASSERT_TRUE(note);
  const QRectF button = rect_in(item("method_button"));
  EXPECT_EQ(button.y(), 47 + note->height() + 5);
  click(item("method_button"));
  QQuickItem* box = item("method_list_box");
  ASSERT_TRUE(box);
  EXPECT_EQ(rect_in(box), QRectF(10, 79, 180, 240));
  EXPECT_LT(rect_in(box).y(), button.bottom());
  EXPECT_GT(rect_in(box).y(), button.y());
  // A click on the visible top part of the method button lands on the
  // backdrop: the list closes and the method stays.
  click_at(item("method_button")->mapToScene(QPointF(90, 2)));
  EXPECT_FALSE(item("MethodListPanel"));
  EXPECT_EQ(store().upgrade_control().method, "PAN101");
}

TEST_F(PageTest, UsageNoticeTextsColourAndSize) {
  const double W = page()->width();
  const struct {
    const char* name;
    QString text;
  } notices[] = {
      {"usage_notice_zh", QStringLiteral("使用该软件的时候, 请勿打开驱动软件、网页驱动、升级工具以及其他VQ的测试软件")},
      {"usage_notice_en", QStringLiteral("When using this software, do not open driver software, web drivers, upgrade "
                                         "tools, or other VQ testing software")},
  };
  double height = 0;
  for (const auto& n : notices) {
    SCOPED_TRACE(n.name);
    QQuickItem* t = item(n.name);
    ASSERT_TRUE(t);
    EXPECT_EQ(text_of(t), n.text);
    EXPECT_EQ(colour_of(t), QColor("#FF0000"));
    EXPECT_EQ(t->property("font").value<QFont>().pixelSize(), 16);
    EXPECT_EQ(t->property("wrapMode").toInt(), int(QTextOption::WordWrap));
    const QRectF r = rect_in(t, item("usage_notice"));
    EXPECT_EQ(r.x(), 0);
    EXPECT_EQ(r.y(), height);
    EXPECT_EQ(r.width(), W - 20);
    // Wrapped at the notice's width: more than one line exactly when the
    // text is wider than that.
    const bool wide = text_size(n.text, 16).width() > W - 20;
    EXPECT_EQ(t->property("lineCount").toInt() > 1, wide);
    EXPECT_EQ(r.height(), std::ceil(t->implicitHeight()));
    height += r.height();
  }
  EXPECT_EQ(item("usage_notice")->height(), height);
  // A wider window takes fewer lines; the notice stays at the bottom.
  main_->window()->resize(1400, 500);
  settle();
  EXPECT_EQ(item("usage_notice_en")->property("lineCount").toInt(), 1);
  EXPECT_EQ(rect_in(item("usage_notice")).bottom(), 490);
}

TEST_F(PageTest, FileButtonAsksWithTheChosenMethod) {
  QStringList asked;
  store().set_on_file_select([&](QString m) { asked << m; });
  store().set_upgrade_control(store().make_control("", "", "PAN101", 5));
  settle();
  click(item("file_button"));
  EXPECT_EQ(asked, QStringList{"PAN101"});
}

TEST_F(PageTest, ChipNoteOnlyForTheChipMethods) {
  const double method_row_y = rect_in(item("method_row")).y();
  for (const char* m : {"YC3123", "PAN101", "PAN108"}) {
    store().set_upgrade_control(store().make_control("", "File型号:ABCDEFGHIJKL FileID:7", m, 5));
    settle();
    QQuickItem* note = item("ChipInfoText");
    ASSERT_TRUE(note) << m;
    EXPECT_EQ(text_of(note), "File型号:ABCDEFGHIJKL FileID:7");
    const QRectF r = rect_in(note);
    EXPECT_EQ(r.x(), 10);
    EXPECT_EQ(r.width(), page()->width() - 20);
    EXPECT_EQ(r.y(), rect_in(item("file_row")).bottom() + 5);
    EXPECT_EQ(rect_in(item("method_row")).y(), method_row_y + r.height() + 5) << m;
  }
  // Shown also with an empty info text.
  store().set_upgrade_control(store().make_control("", "", "PAN108", 5));
  settle();
  EXPECT_TRUE(item("ChipInfoText"));
  for (const char* m : {"YC3016A", "KPX", "Unknow"}) {
    store().set_upgrade_control(store().make_control("", "x", m, 5));
    settle();
    EXPECT_FALSE(item("ChipInfoText")) << m;
    EXPECT_EQ(rect_in(item("method_row")).y(), method_row_y);
  }
}

TEST_F(PageTest, ChoiceControlsLockWhileAnUpgradeRuns) {
  set_progress(QStringLiteral("/dev/other"), 0.0f);
  EXPECT_FALSE(item("file_button")->isEnabled());
  EXPECT_FALSE(item("method_button")->isEnabled());
  EXPECT_FALSE(item("time_input")->isEnabled());
  EXPECT_TRUE(item("clear_button")->isEnabled());
  EXPECT_EQ(colour_of(item("file_text")), QColor("#999999"));
  store().set_upgrade_count(store().make_upgrade_count(1, 2, 3));
  click(item("clear_button"));
  EXPECT_EQ(store().upgrade_count(), (ui_shell::UiUpgradeCount{0, 0, 0}));
  set_progress(QString(), 0.0f);
  EXPECT_TRUE(item("file_button")->isEnabled());
  EXPECT_TRUE(item("method_button")->isEnabled());
  EXPECT_TRUE(item("time_input")->isEnabled());
  EXPECT_EQ(colour_of(item("file_text")), QColor("#FFFFFF"));
}

TEST_F(PageTest, GeometryAt700x500) {
  QQuickItem* p = page();
  const double W = p->width();
  const double H = p->height();
  EXPECT_EQ(W, 700 - 152);
  EXPECT_EQ(H, 500);
  EXPECT_EQ(rect_in(item("file_row")), QRectF(10, 10, W - 20, 32));
  EXPECT_EQ(rect_in(item("file_button")), QRectF(10, 10, 150, 32));
  const QRectF file_text = rect_in(item("file_text"));
  EXPECT_EQ(file_text.x(), 170);
  EXPECT_EQ(file_text.right(), W - 10);
  EXPECT_EQ(rect_in(item("method_row")), QRectF(10, 47, W - 20, 32));
  EXPECT_EQ(rect_in(item("method_button")), QRectF(10, 47, 180, 32));
  EXPECT_EQ(rect_in(item("drop_down_mark")), QRectF(168, 55, 16, 16));
  const QRectF label = rect_in(item("time_label"));
  EXPECT_EQ(label.x(), 195);
  EXPECT_EQ(label.height(), 32);
  EXPECT_EQ(label.width(), text_size("升级时间").width());
  const QRectF input = rect_in(item("time_input"));
  EXPECT_EQ(input, QRectF(label.right() + 10, 47, 50, 32));
  EXPECT_EQ(rect_in(item("unit_label")).x(), input.right() + 10);
  const QRectF counters = rect_in(item("counters_row"));
  EXPECT_EQ(counters.y(), 84);
  EXPECT_EQ(counters.height(), 32);
  const QRectF clear = rect_in(item("clear_button"));
  EXPECT_EQ(clear.x(), 10);
  EXPECT_EQ(rect_in(item("success_count")).x(), clear.right() + 5);
  EXPECT_EQ(rect_in(item("success_count")).width(), text_size("Success:0", 14).width());
  // The notice sits at the bottom; the list takes the height between.
  const QRectF notice = rect_in(item("usage_notice"));
  EXPECT_EQ(notice.x(), 10);
  EXPECT_EQ(notice.width(), W - 20);
  EXPECT_EQ(notice.bottom(), H - 10);
  const QRectF list = rect_in(item("DeviceList"));
  EXPECT_EQ(list.y(), counters.bottom() + 5);
  EXPECT_EQ(list.width(), W - 20);
  EXPECT_EQ(list.bottom(), notice.y() - 5);
  // Resizing the window resizes the page.
  main_->window()->resize(900, 600);
  settle();
  EXPECT_EQ(p->width(), 900 - 152);
  EXPECT_EQ(p->height(), 600);
  EXPECT_EQ(rect_in(item("usage_notice")).bottom(), 590);
}

// While the driver tool runs the face is 240 px high, centred and hidden: the
// page takes that height and nothing of it can be clicked. What changes
// meanwhile (window size, device rows) is laid out when it comes back.
TEST_F(PageTest, WhileTheToolRunsThePageIsHiddenAt240AndReturnsLaidOut) {
  int selects = 0;
  store().set_on_file_select([&](QString) { ++selects; });
  const QPointF file_button_at = item("file_button")->mapToScene(QPointF(75, 16));
  main_->set_tool_running(true);
  settle();
  EXPECT_EQ(page()->height(), 240);
  EXPECT_EQ(page()->width(), 700 - 152);
  EXPECT_EQ(page()->mapToScene(QPointF(0, 0)), QPointF(152, (500 - 240) / 2));
  EXPECT_FALSE(page()->isVisible());
  click_at(file_button_at);
  click_at(page()->mapToScene(QPointF(75, 26)));
  EXPECT_EQ(selects, 0);

  main_->window()->resize(900, 600);
  three_rows();
  main_->set_tool_running(false);
  settle();
  ASSERT_TRUE(page()->isVisible());
  const double W = 900 - 152;
  const double H = 600;
  EXPECT_EQ(page()->height(), H);
  EXPECT_EQ(page()->mapToScene(QPointF(0, 0)), QPointF(152, 0));
  const QRectF notice = rect_in(item("usage_notice"));
  EXPECT_EQ(notice.bottom(), H - 10);
  EXPECT_EQ(notice.width(), W - 20);
  const QRectF list = rect_in(item("DeviceList"));
  EXPECT_EQ(list.y(), rect_in(item("counters_row")).bottom() + 5);
  EXPECT_EQ(list.bottom(), notice.y() - 5);
  ASSERT_EQ(rows().size(), 3u);
  for (QQuickItem* r : rows()) EXPECT_EQ(r->width(), W - 20);
  EXPECT_EQ(rows()[1]->y(), rows()[0]->height());
  click(item("file_button"));
  EXPECT_EQ(selects, 1);
}

TEST_F(PageTest, RowsFollowTheMethodFilterAndHiddenRowsTakeNoRoom) {
  store().set_device_list({make_row(0, 1, kPath1, "KPX"), make_row(0, 2, kPath2, "Unknow"),
                           make_row(0, 3, kPath3, "KPX"), make_row(0, 4, "/dev/hidraw4", "MOUSE"),
                           make_row(0, 5, "/dev/hidraw5", "KEYBOARD8K")});
  settle();
  auto shown = [&] {
    std::vector<int> out;
    double y = 0;
    for (QQuickItem* r : rows()) {
      EXPECT_EQ(r->y(), y);  // no gap where a row is hidden
      y += r->height();
      if (r->property("shown").toBool()) {
        out.push_back(r->property("index").toInt());
        EXPECT_GT(r->height(), 0);
      } else {
        EXPECT_EQ(r->height(), 0);
      }
    }
    return out;
  };
  ASSERT_EQ(rows().size(), 5u);
  EXPECT_EQ(shown(), (std::vector<int>{0, 2}));
  for (const char* m : {"FLASH", "MLED", "OLED", "TOUCHSCREEN", "NORDICKEYBOARD"}) {
    store().set_upgrade_control(store().make_control("", "", m, 5));
    settle();
    EXPECT_EQ(shown(), (std::vector<int>{0, 1, 2, 3, 4})) << m;
  }
  store().set_upgrade_control(store().make_control("", "", "KEYBOARD8KRF", 5));
  settle();
  EXPECT_EQ(shown(), (std::vector<int>{4}));
  store().set_upgrade_control(store().make_control("", "", "KEYBOARD8K", 5));
  settle();
  EXPECT_EQ(shown(), (std::vector<int>{4}));
  store().set_upgrade_control(store().make_control("", "", "MOUSE8KRF", 5));
  settle();
  EXPECT_TRUE(shown().empty());
}

// A hidden row stays in the list's layout with height 0: it draws nothing and
// takes no click, yet its width constraints still count, so a wide hidden row
// widens the list's content (and every shown row with it) and the list scrolls
// sideways. A row that left the layout would not.
TEST_F(PageTest, HiddenRowHasHeightZeroAndKeepsItsWidthConstraints) {
  record_callbacks();
  const QString wide_info = QStringLiteral("Version: ") + QString(90, QChar('W'));
  store().set_device_list({make_row(0, 1, kPath1, "KPX"), make_row(0, 2, kPath2, "MOUSE8K", wide_info)});
  settle();
  const auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  QQuickItem* list = item("DeviceList");
  QQuickItem* stack = item("row_stack");
  const double visible_width = item("scroll_flickable", list)->width();
  const double wide = 20 + text_size(wide_info, 14).width();
  ASSERT_GT(wide, visible_width);

  EXPECT_FALSE(r[1]->property("shown").toBool());
  EXPECT_EQ(r[1]->height(), 0);
  EXPECT_EQ(r[1]->y(), r[0]->height());
  EXPECT_EQ(stack->width(), wide);
  EXPECT_EQ(r[0]->width(), wide);
  EXPECT_EQ(r[1]->width(), wide);
  EXPECT_TRUE(item("horizontal_bar", list)->isVisible());
  EXPECT_FALSE(item("vertical_bar", list)->isVisible());
  // Scrolled to its right end, the list shows where the hidden row's buttons
  // lie: in its empty part below the first row. Clicks there reach nothing.
  QQuickItem* flick = item("scroll_flickable", list);
  flick->setProperty("contentX", wide - visible_width);
  settle();
  QQuickItem* hidden_upgrade = button(r[1], "Upgrade");
  QQuickItem* hidden_version = button(r[1], "Get Verison");
  ASSERT_TRUE(hidden_upgrade && hidden_version);
  EXPECT_FALSE(hidden_upgrade->isEnabled());
  const QRectF list_rect = rect_in(list);
  // Nothing of the hidden row is drawn: where its button would be, the list
  // looks as in its empty lower left corner.
  const QImage picture = main_->window()->grabWindow();
  const QPointF empty_corner = list->mapToScene(QPointF(5, list->height() - 20));
  EXPECT_EQ(picture.pixel(hidden_upgrade->mapToScene({hidden_upgrade->width() / 2, hidden_upgrade->height() / 2}).toPoint()),
            picture.pixel(empty_corner.toPoint()));
  for (QQuickItem* b : {hidden_upgrade, hidden_version}) {
    const QRectF b_rect = rect_in(b);
    ASSERT_TRUE(list_rect.contains(b_rect.center())) << text_of(b).toStdString();
    ASSERT_GT(b_rect.y(), rect_in(r[0]).bottom());
    click(b);
  }
  EXPECT_TRUE(sent_.empty());

  // Shown again, the row takes its own height below the first, at the same width.
  store().set_upgrade_control(store().make_control("", "", "FLASH", 5));
  settle();
  EXPECT_TRUE(r[1]->property("shown").toBool());
  EXPECT_EQ(r[1]->y(), r[0]->height());
  EXPECT_EQ(r[1]->height(), rect_in(item("DeviceRowActions", r[1]), r[1]).bottom() + 10);
  EXPECT_EQ(r[1]->width(), wide);
  click(button(r[1], "Get Verison"));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].row.path, kPath2);

  // Without the wide row the content is as wide as the list again.
  store().set_device_list({make_row(0, 1, kPath1, "KPX")});
  settle();
  EXPECT_EQ(item("row_stack")->width(), visible_width);
  EXPECT_FALSE(item("horizontal_bar", list)->isVisible());
}

TEST_F(PageTest, RowTitlesTextsAndGeometry) {
  store().set_device_list({make_row(0, -1, kPath1, "KPX"), make_row(1, 0, kPath2, "KPX"),
                           make_row(2, 0, kPath3, "KPX"), make_row(3, 0, "/dev/hidraw4", "KPX")});
  settle();
  const auto r = rows();
  ASSERT_EQ(r.size(), 4u);
  const struct {
    const char* text;
    const char* colour;
  } titles[] = {{"Deivce ID:-1", "#FFFFFF"}, {"Dongle Deivce", "#FFFFFF"}, {"Boot Deivce", "#FF0000"},
                {"Unknown Deivce", "#FF0000"}};
  for (size_t i = 0; i < r.size(); ++i) {
    QQuickItem* t = item("title_text", r[i]);
    EXPECT_EQ(text_of(t), titles[i].text);
    EXPECT_EQ(colour_of(t), QColor(titles[i].colour));
  }
  QQuickItem* row = r[0];
  QQuickItem* viewport = item("row_stack");
  EXPECT_EQ(row->width(), viewport->width());
  EXPECT_EQ(text_of(item("vid_text", row)), "VID:3151");
  EXPECT_EQ(text_of(item("pid_text", row)), "PID:4026");
  EXPECT_EQ(text_of(item("info_text", row)), "Version: 1.02");
  const QRectF vid = rect_in(item("vid_text", row), row);
  EXPECT_EQ(vid.topLeft(), QPointF(10, 10));
  EXPECT_EQ(vid.width(), text_size("VID:3151", 14).width());
  EXPECT_EQ(rect_in(item("pid_text", row), row).x(), vid.right() + 5);
  const QRectF info = rect_in(item("info_text", row), row);
  EXPECT_EQ(info.x(), 10);
  EXPECT_EQ(info.y(), vid.bottom() + 5);
  const QRectF actions = rect_in(item("DeviceRowActions", row), row);
  EXPECT_EQ(actions.x(), 10);
  EXPECT_EQ(actions.width(), row->width() - 20);
  EXPECT_EQ(actions.y(), info.bottom() + 5);
  EXPECT_EQ(actions.height(), 32);
  EXPECT_EQ(row->height(), actions.bottom() + 10);
  EXPECT_EQ(r[1]->y(), row->height());
  // Buttons per kind, right-aligned.
  EXPECT_EQ(button_texts(r[0]), (QStringList{"Get Verison", "Get Address", "Upgrade(∞)", "Upgrade"}));
  EXPECT_EQ(button_texts(r[1]), (QStringList{"Get Verison", "Get Address", "Upgrade(∞)", "Upgrade"}));
  EXPECT_EQ(button_texts(r[2]), (QStringList{"Get Boot ID", "Upgrade"}));
  EXPECT_EQ(button_texts(r[3]), (QStringList{"Get Verison", "Get Address", "Upgrade(∞)", "Upgrade"}));
  for (QQuickItem* rr : r) {
    const QRectF up = rect_in(button(rr, "Upgrade"), rr);
    EXPECT_EQ(up.right(), rr->width() - 10);
  }
  const QRectF get_version = rect_in(button(r[0], "Get Verison"), r[0]);
  const QRectF get_address = rect_in(button(r[0], "Get Address"), r[0]);
  EXPECT_EQ(get_address.x(), get_version.right() + 5);
  EXPECT_EQ(rect_in(button(r[0], "Upgrade"), r[0]).x(), rect_in(button(r[0], "Upgrade(∞)"), r[0]).right() + 5);
  screenshot("upgrade_tab_rows");
}

TEST_F(PageTest, ButtonEnabledRules) {
  store().set_device_list({make_row(0, 1, kPath1, "KPX"), make_row(2, 0, kPath2, "KPX"),
                           make_row(0, 3, kPath3, "Unknow")});
  store().set_upgrade_control(store().make_control("", "", "FLASH", 5));
  settle();
  auto enabled = [&](size_t i) {
    std::vector<bool> out;
    for (const QString& t : button_texts(rows()[i])) out.push_back(button(rows()[i], t)->isEnabled());
    return out;
  };
  EXPECT_EQ(enabled(0), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(enabled(1), (std::vector<bool>{true, true}));
  EXPECT_EQ(enabled(2), (std::vector<bool>{false, false, false, false}));
  // Delay 0 disables the upgrades only; a negative delay does not.
  store().set_upgrade_control(store().make_control("", "", "FLASH", 0));
  settle();
  EXPECT_EQ(enabled(0), (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(enabled(1), (std::vector<bool>{true, false}));
  store().set_upgrade_control(store().make_control("", "", "FLASH", -3));
  settle();
  EXPECT_EQ(enabled(0), (std::vector<bool>{true, true, true, true}));
  // A progress key no row has locks every row and makes none busy.
  set_progress(QStringLiteral("/dev/nowhere"), 0.3f);
  EXPECT_TRUE(items("DeviceProgressRow").empty());
  EXPECT_EQ(enabled(0), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(enabled(1), (std::vector<bool>{false, false}));
  set_progress(QString(), 0.0f);
  EXPECT_EQ(enabled(0), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(enabled(2), (std::vector<bool>{false, false, false, false}));
}

TEST_F(PageTest, RequestsOfTheRowButtons) {
  record_callbacks();
  three_rows();
  store().set_upgrade_control(store().make_control("/tmp/fw.bin", "i", "KPX", 7));
  settle();
  const auto r = rows();
  const ui_shell::UiDDev row0 = make_row(0, 1234, kPath1, "KPX");
  const ui_shell::UiDDev row2 = make_row(2, 0, kPath3, "KPX", "");
  click(button(r[0], "Get Verison"));
  click(button(r[0], "Get Address"));
  click(button(r[0], "Upgrade(∞)"));
  EXPECT_TRUE(r[0]->property("endless").toBool());
  EXPECT_FALSE(r[1]->property("endless").toBool());
  click(button(r[0], "Upgrade"));
  EXPECT_FALSE(r[0]->property("endless").toBool());
  click(button(r[2], "Get Boot ID"));
  click(button(r[2], "Upgrade"));
  ASSERT_EQ(sent_.size(), 6u);
  const ui_shell::UiDUpgrade version{"", "", "KPX", 7, false};
  const ui_shell::UiDUpgrade once{"", "/tmp/fw.bin", "KPX", 7, false};
  const ui_shell::UiDUpgrade endless{"", "/tmp/fw.bin", "KPX", 7, true};
  EXPECT_EQ(sent_[0].callback, "on_get_verison");
  EXPECT_EQ(sent_[0].row, row0);
  EXPECT_EQ(sent_[0].request, version);
  EXPECT_EQ(sent_[1].callback, "on_get_pair_address");
  EXPECT_EQ(sent_[1].row, row0);
  EXPECT_EQ(sent_[2].callback, "on_loop_upgrade");
  EXPECT_EQ(sent_[2].request, endless);
  EXPECT_EQ(sent_[3].callback, "on_loop_upgrade");
  EXPECT_EQ(sent_[3].request, once);
  EXPECT_EQ(sent_[4].callback, "on_get_boot_id");
  EXPECT_EQ(sent_[4].row, row2);
  EXPECT_EQ(sent_[5].callback, "on_loop_upgrade");
  EXPECT_EQ(sent_[5].row, row2);
  EXPECT_EQ(sent_[5].request, once);
  // Without a chosen file the upgrade still goes out, with an empty path.
  store().set_upgrade_control(store().make_control("", "", "KPX", 7));
  settle();
  click(button(rows()[0], "Upgrade"));
  ASSERT_EQ(sent_.size(), 7u);
  EXPECT_EQ(sent_[6].request, (ui_shell::UiDUpgrade{"", "", "KPX", 7, false}));
}

TEST_F(PageTest, ProgressRowAndStopWhileEndless) {
  record_callbacks();
  three_rows();
  QQuickItem* row = rows()[0];
  click(button(row, "Upgrade(∞)"));
  set_progress(kPath1, 0.125f);
  ASSERT_EQ(items("DeviceProgressRow").size(), 1u);
  EXPECT_TRUE(item("DeviceProgressRow", row));
  EXPECT_FALSE(item("DeviceRowActions", row));
  EXPECT_TRUE(item("DeviceRowActions", rows()[1]));
  EXPECT_EQ(text_of(item("progress_text", row)), "13%");
  QQuickItem* stop = item("StopEndlessButton", row);
  ASSERT_TRUE(stop);
  EXPECT_EQ(text_of(stop), "Stop(∞)");
  const QRectF box = rect_in(item("progress_box", row), row);
  const QRectF stop_rect = rect_in(stop, row);
  EXPECT_EQ(box.x(), 10);
  EXPECT_EQ(box.height(), 32);
  EXPECT_EQ(stop_rect.x(), box.right() + 2);
  EXPECT_EQ(stop_rect.right(), row->width() - 10);
  EXPECT_EQ(row->height(), box.bottom() + 10);
  screenshot("upgrade_tab_endless");
  set_progress(kPath1, 0.5f);
  EXPECT_EQ(text_of(item("progress_text", row)), "50%");
  EXPECT_DOUBLE_EQ(item("progress_bar", row)->property("value").toDouble(), 0.5);
  click(stop);
  click(stop);
  const auto stops = std::count_if(sent_.begin(), sent_.end(), [](const Sent& s) { return s.callback == "on_stop_loop_upgrade"; });
  EXPECT_EQ(stops, 2);
  EXPECT_TRUE(item("StopEndlessButton", row));
  // The end of the upgrade brings the actions back.
  set_progress(QString(), 0.0f);
  EXPECT_TRUE(items("DeviceProgressRow").empty());
  EXPECT_TRUE(item("DeviceRowActions", row));
  // A single upgrade clears the flag: its progress shows no Stop button and the
  // box spans the whole row.
  click(button(row, "Upgrade"));
  set_progress(kPath1, 1.0f);
  EXPECT_EQ(text_of(item("progress_text", row)), "100%");
  EXPECT_FALSE(item("StopEndlessButton", row));
  EXPECT_EQ(rect_in(item("progress_box", row), row).width(), row->width() - 20);
}

}  // namespace upgrade_tab_test
