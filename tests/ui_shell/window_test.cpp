// The main window on the offscreen platform: root properties, the order of its
// children, the warning, busy and message overlays, the tab face, the font and
// the stores QML sees. Screenshots of each state go to the test output folder.
#include "window_fixture.h"

#include <QAnimationDriver>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlListReference>
#include <QTest>
#include <QVariantAnimation>
#include <QVector3D>
#include <QQuickItem>
#include <QQuickWindow>

namespace ui_shell_test {
namespace {

using ui_shell::UiProgress;

// Returns an empty string for a null item, so a missing item fails the text comparison instead of
// crashing the test.
QString text_of(const QQuickItem* it) { return it ? it->property("text").toString() : QString(); }

// An empty subclass, so these tests share the WindowTest setup under their own suite name.
class MainWindowTest : public WindowTest {};

// The title is the fixed prefix plus the version, so before set_version it ends in a bare space.
// Only the icon's first listed size is checked, and it must be 64 by 64.
TEST_F(MainWindowTest, TitleSizeAndLook) {
  QQuickWindow* w = main->window();
  EXPECT_EQ(w->title(), "VQ Upgrade Tool ");
  main->set_version("1.1.0");
  EXPECT_EQ(w->title(), "VQ Upgrade Tool 1.1.0");
  EXPECT_EQ(main->version(), "1.1.0");
  EXPECT_EQ(w->minimumSize(), QSize(700, 500));
  EXPECT_EQ(w->size(), QSize(700, 500));
  EXPECT_EQ(w->color(), QColor(0, 0, 0, 127));
  EXPECT_FALSE(main->tab_mode());
  EXPECT_FALSE(main->tool_running());
  const QIcon icon = w->icon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes().value(0), QSize(64, 64));
}

// The requested family name is not itself a resolved family: QFont::substitute maps it to another
// name. QFontInfo must resolve to that substitute, while the window's font property keeps the
// requested name.
TEST_F(MainWindowTest, FontFamilyResolvesToTheBuiltInFont) {
  QFont font(ui_shell::kWindowFontFamily);
  const QFontInfo info(font);
  EXPECT_EQ(info.family().toLower(), QFont::substitute(ui_shell::kWindowFontFamily).toLower());
  EXPECT_NE(QFont::substitute(ui_shell::kWindowFontFamily), QString(ui_shell::kWindowFontFamily));
  EXPECT_EQ(main->window()->property("font").value<QFont>().family(), ui_shell::kWindowFontFamily);
  // It covers the Chinese texts.
  EXPECT_TRUE(QFontMetrics(font).inFont(QChar(0x8BBE)));  // 设
}

// Each store must be the same QObject whether it is reached from C++ or as a singleton imported
// from VqStores in QML.
TEST_F(MainWindowTest, QmlAndCppSeeTheSameStores) {
  struct Case {
    const char* name;
    QObject* store;
  };
  for (const Case c : {Case{"DeviceStore", &main->device_store()}, Case{"FileStore", &main->file_store()},
                       Case{"HallStore", &main->hall_store()}, Case{"LoadStore", &main->load_store()}}) {
    // Evaluate inside a file that imports the stores.
    QQmlComponent comp(&main->engine());
    // The store name replaces %1, so one pass builds, for example, "property var store:
    // HallStore", and the probe reads the singleton into a var property.
    comp.setData(QString("import QtQuick\nimport VqStores\nQtObject { property var store: %1 }").arg(c.name).toUtf8(),
                 QUrl());
    // The probe is owned by a unique_ptr, so each loop pass destroys its own probe.
    std::unique_ptr<QObject> probe(comp.create());
    ASSERT_TRUE(probe) << comp.errorString().toStdString();
    EXPECT_EQ(probe->property("store").value<QObject*>(), c.store) << c.name;
  }
  // A write on either side is seen on the other.
  main->hall_store().set_status_text("from C++");
  QQmlComponent comp(&main->engine());
  // The probe binds to a HallStore property and to nested fields of HallStore and DeviceStore. Its
  // write function assigns to LoadStore and DeviceStore using values built by the make_ helpers,
  // which tests the QML-to-C++ direction.
  comp.setData("import QtQuick\nimport VqStores\nQtObject { property string s: HallStore.status_text;"
               " property real travel: HallStore.key_travel.value;"
               " property string method: DeviceStore.upgrade_control.method;"
               " function write() { LoadStore.load_text = 'from QML';"
               " DeviceStore.upgrade_count = DeviceStore.make_upgrade_count(0, 0, 0);"
               " DeviceStore.upgrade_control = DeviceStore.make_control('', '', 'OLED', 10) } }",
               QUrl());
  std::unique_ptr<QObject> probe(comp.create());
  ASSERT_TRUE(probe) << comp.errorString().toStdString();
  EXPECT_EQ(probe->property("s").toString(), "from C++");
  // Nothing has written upgrade_control yet, so KPX is the method it holds on a fresh window.
  EXPECT_EQ(probe->property("method").toString(), "KPX");
  // key_travel changes after the probe was created, so this checks that the binding updates, not
  // only its first read.
  main->hall_store().set_key_travel({0.5f, true});
  EXPECT_DOUBLE_EQ(probe->property("travel").toDouble(), 0.5);
  QMetaObject::invokeMethod(probe.get(), "write");
  EXPECT_EQ(main->load_store().load_text(), "from QML");
  // The QML call make_control('', '', 'OLED', 10) must arrive in C++ as an equal UiDControl.
  EXPECT_EQ(main->device_store().upgrade_control(), (ui_shell::UiDControl{"", "", "OLED", 10}));
}

// A UiDDev read back from device_list and a UiDUpgrade built by make_upgrade must both reach the
// C++ callback with their fields intact.
TEST_F(MainWindowTest, QmlPassesRecordsToCallbacks) {
  ui_shell::UiDDev row;
  row.path = "p1";
  row.vid = "3151";
  main->device_store().set_device_list({row});
  QString seen;
  main->device_store().set_on_start_upgrade(
      [&](ui_shell::UiDDev r, ui_shell::UiDUpgrade u) { seen = r.path + "|" + u.name + "|" + QString::number(u.delay); });
  QQmlComponent comp(&main->engine());
  comp.setData("import QtQuick\nimport VqStores\nQtObject { function go() {"
               " var r = DeviceStore.device_list[0];"
               " DeviceStore.on_start_upgrade(r, DeviceStore.make_upgrade('USB', '', '', -1, false)) } }",
               QUrl());
  std::unique_ptr<QObject> probe(comp.create());
  ASSERT_TRUE(probe) << comp.errorString().toStdString();
  QMetaObject::invokeMethod(probe.get(), "go");
  EXPECT_EQ(seen, "p1|USB|-1");
}

TEST_F(MainWindowTest, ChildrenStackInTheirOrder) {
  // The tool flag, a non-empty load list and a load text together bring up all three overlays, so
  // their relative order can be checked.
  main->set_tool_running(true);
  main->load_store().set_load_list({"x"});
  main->load_store().set_load_text("m");
  settle();
  const auto children = root_items()->childItems();
  QStringList order;
  for (auto* child : children) order << child->objectName();
  const QStringList expected{"warning_place", "content_area", "busy_place", "message_place"};
  // Each expected name must be present and come after the one before it. Other children may sit in
  // between. Later children in this list are drawn on top.
  int last = -1;
  for (const auto& name : expected) {
    const int at = order.indexOf(name);
    ASSERT_GE(at, 0) << name.toStdString();
    EXPECT_GT(at, last) << name.toStdString();
    last = at;
  }
  ASSERT_TRUE(item("warning_overlay"));
  ASSERT_TRUE(item("busy_overlay"));
  ASSERT_TRUE(item("message_overlay"));
}

// ControlUpgradeList and main_tabs never exist together, and switching back to the list face
// creates the list again.
TEST_F(MainWindowTest, FaceFollowsTabMode) {
  ASSERT_TRUE(item("ControlUpgradeList"));
  EXPECT_FALSE(item("main_tabs"));
  main->set_tab_mode(true);
  settle();
  EXPECT_FALSE(item("ControlUpgradeList"));
  ASSERT_TRUE(item("main_tabs"));
  main->set_tab_mode(false);
  settle();
  EXPECT_TRUE(item("ControlUpgradeList"));
  EXPECT_FALSE(item("main_tabs"));
}

TEST_F(MainWindowTest, WarningOverlayExistsExactlyWhileToolRunning) {
  EXPECT_FALSE(item("warning_overlay"));
  QQuickItem* area = item("content_area");
  ASSERT_TRUE(area);
  EXPECT_TRUE(area->isVisible());
  EXPECT_EQ(window_rect(area), QRectF(0, 0, 700, 500));
  // The root's content_height follows the content area: 500 for the full window and 240 while the
  // warning is up.
  EXPECT_DOUBLE_EQ(main->root()->property("content_height").toDouble(), 500);

  main->set_tool_running(true);
  settle();
  QQuickItem* box = item("warning_overlay");
  ASSERT_TRUE(box);
  EXPECT_FALSE(area->isVisible());
  // While the warning is up, the content area is hidden and shrunk to 240 high, centred vertically
  // at (500 - 240) / 2 = 130.
  EXPECT_EQ(window_rect(area), QRectF(0, 130, 700, 240));
  EXPECT_DOUBLE_EQ(main->root()->property("content_height").toDouble(), 240);
  screenshot("window_warning");

  main->set_tool_running(false);
  settle();
  EXPECT_FALSE(item("warning_overlay"));
  EXPECT_TRUE(area->isVisible());
  EXPECT_EQ(window_rect(area), QRectF(0, 0, 700, 500));
}

TEST_F(MainWindowTest, WarningOverlayTextsAndGeometry) {
  main->set_tool_running(true);
  settle();
  const char* texts[] = {"警告Warn!!!!!!!", "当前检测到tavlo_driver.exe正在运行。",
                         "请先关闭驱动、网页驱动、升级工具以及其他VQ测试工具后。", "重新打开该软件使用",
                         "It has been detected that tavlo-driver.exe is currently running.",
                         "Please close the driver, webpage driver, upgrade tool, and other VQ testing tools first.",
                         "Reopen the software to use"};
  // Runs at the default size and at a larger one to check that the 700 by 240 box stays centred.
  // At 1000 by 800 the box sits at (150, 280).
  for (const auto& size : {QSize(700, 500), QSize(1000, 800)}) {
    SCOPED_TRACE(size.width());
    resize(size.width(), size.height());
    QQuickItem* box = item("warning_overlay");
    QQuickItem* column = item("warning_column");
    QQuickItem* prompt = item("recheck_prompt");
    QQuickItem* prompt_text = item("recheck_text");
    ASSERT_TRUE(box && column && prompt && prompt_text);
    EXPECT_EQ(window_rect(box),
              QRectF((size.width() - 700) / 2.0, (size.height() - 240) / 2.0, 700, 240));

    qreal widest = prompt_text->width();
    // The expected column height starts with the prompt, which is its text plus 16 of padding. It
    // adds seven 5 px gaps: six between the lines and one above the prompt. Each line's height is
    // added in the loop.
    qreal height = prompt_text->height() + 16 + 7 * 5;
    qreal y = 0;
    for (int i = 0; i < 7; ++i) {
      // Lines are named warning_line_1 to warning_line_7. The first is the 20 px heading and the
      // others are 16 px.
      QQuickItem* line = item(QString("warning_line_%1").arg(i + 1).toLatin1().constData());
      ASSERT_TRUE(line) << i;
      EXPECT_EQ(text_of(line), QString::fromUtf8(texts[i]));
      EXPECT_EQ(line->property("color").value<QColor>(), QColor("#FF0000"));
      EXPECT_EQ(line->property("font").value<QFont>().pixelSize(), i == 0 ? 20 : 16);
      // Each line keeps its natural width, so the widest line or the prompt text sets the column
      // width.
      EXPECT_DOUBLE_EQ(line->width(), line->implicitWidth());
      EXPECT_DOUBLE_EQ(line->x(), 0);
      EXPECT_DOUBLE_EQ(line->y(), y);
      y += line->height() + 5;
      widest = std::max(widest, line->width());
      height += line->height();
    }
    EXPECT_DOUBLE_EQ(column->width(), widest);
    EXPECT_DOUBLE_EQ(column->height(), height);
    // The column is centred inside the 700 by 240 box, so its x and y are relative to the box, not
    // to the window.
    EXPECT_DOUBLE_EQ(column->x(), (700 - widest) / 2);
    EXPECT_DOUBLE_EQ(column->y(), (240 - height) / 2);
    EXPECT_DOUBLE_EQ(prompt->y(), y);
    EXPECT_DOUBLE_EQ(prompt->width(), widest);
    EXPECT_DOUBLE_EQ(prompt->height(), prompt_text->height() + 16);
    // The 16 px of padding splits as 8 above the prompt text and 8 below it.
    EXPECT_DOUBLE_EQ(prompt_text->y(), 8);
    EXPECT_DOUBLE_EQ(prompt_text->x(), (widest - prompt_text->width()) / 2);
    EXPECT_EQ(text_of(prompt_text),
              "完成上述操作可以点击此处进入软件\n(Complete the above steps, you can click here to enter the software)");
    EXPECT_EQ(prompt_text->property("font").value<QFont>().pixelSize(), 12);
  }
}

TEST_F(MainWindowTest, WarningPromptClickInvokesTheRootCallbackOnce) {
  main->set_tool_running(true);
  settle();
  // Without a handler a click does nothing and the overlay stays.
  click(item("recheck_prompt"));
  EXPECT_TRUE(item("warning_overlay"));

  int calls = 0;
  main->set_on_recheck_tool([&] { ++calls; });
  // A click on a warning line outside the prompt must not call the handler. Only the prompt area
  // counts.
  click(item("warning_line_3"));
  EXPECT_EQ(calls, 0);
  // Every click on the prompt calls the handler once more; the handler is never limited to a
  // single call.
  click(item("recheck_prompt"));
  EXPECT_EQ(calls, 1);
  click(item("recheck_prompt"));
  EXPECT_EQ(calls, 2);
}

TEST_F(MainWindowTest, WarningPromptDimsWhilePressed) {
  main->set_tool_running(true);
  settle();
  QQuickItem* prompt = item("recheck_prompt");
  const QPoint at = window_rect(prompt).center().toPoint();
  QTest::mousePress(main->window(), Qt::LeftButton, Qt::NoModifier, at);
  // Waits 250 ms while the button is held, so an opacity transition has time to finish before the
  // value is read.
  settle(250);
  EXPECT_DOUBLE_EQ(prompt->opacity(), 0.8);
  QTest::mouseRelease(main->window(), Qt::LeftButton, Qt::NoModifier, at);
  settle(250);
  EXPECT_DOUBLE_EQ(prompt->opacity(), 1.0);
}

TEST_F(MainWindowTest, BusyOverlayCoversTheWindowAndTakesEveryPress) {
  EXPECT_FALSE(item("busy_overlay"));
  main->set_tool_running(true);
  int calls = 0;
  main->set_on_recheck_tool([&] { ++calls; });
  // Both entries are the same name, and the overlay stays up while any entry remains. It is
  // removed only when the list becomes empty.
  main->load_store().set_load_list({"on_set_color", "on_set_color"});
  settle();
  QQuickItem* cover = item("busy_overlay");
  ASSERT_TRUE(cover);
  EXPECT_EQ(window_rect(cover), QRectF(0, 0, 700, 500));
  EXPECT_EQ(cover->property("color").value<QColor>(), QColor(0, 0, 0, 102));
  QQuickItem* column = item("busy_column");
  QQuickItem* text = item("busy_text");
  ASSERT_TRUE(column && text);
  EXPECT_EQ(text_of(text), "正在设置中,请勿触碰设备\nSetting up, Please do not touch the device");
  // The column width is the larger of 48 and the text width. Its height is the text height plus
  // the 60 px above the text.
  const qreal c = std::max<qreal>(48, text->width());
  const qreal r = 60 + text->height();
  EXPECT_EQ(window_rect(column), QRectF((700 - c) / 2, (500 - r) / 2, c, r));
  EXPECT_DOUBLE_EQ(text->y(), 60);
  // The prompt below the cover gets no click.
  click(item("recheck_prompt"));
  EXPECT_EQ(calls, 0);
  screenshot("window_busy");

  // After the resize the cover still fills the window, and the column is centred again, for
  // example at x = (1000 - c) / 2.
  resize(1000, 800);
  EXPECT_EQ(window_rect(cover), QRectF(0, 0, 1000, 800));
  EXPECT_EQ(window_rect(column), QRectF((1000 - c) / 2, (800 - r) / 2, c, r));

  main->load_store().set_load_list({"on_set_color"});
  settle();
  EXPECT_TRUE(item("busy_overlay"));
  main->load_store().set_load_list({});
  settle();
  EXPECT_FALSE(item("busy_overlay"));
  // The warning is still up, so once the cover is gone the prompt under it takes clicks again and
  // the count reaches 1.
  click(item("recheck_prompt"));
  EXPECT_EQ(calls, 1);
}

// An animation clock that moves only when the test sets it, so the spinner's
// angle is read at known times without sleeping.
class StepClock : public QAnimationDriver {
 public:
  // Records the current time whenever the driver starts, so elapsed counts from that start and not
  // from zero.
  StepClock() { connect(this, &QAnimationDriver::started, this, [this] { start_ = now_; }); }
  // Uninstalls in the destructor, so this test-local clock stops being the animation driver when
  // it goes out of scope.
  ~StepClock() override { uninstall(); }
  qint64 elapsed() const override { return now_ - start_; }
  // Moves the clock to `ms` and runs the animations up to it.
  void set(qint64 ms) {
    now_ = ms;
    // advance makes the animation system step the running animations to the new elapsed time.
    advance();
  }
  qint64 now() const { return now_; }

 private:
  qint64 now_ = 0;
  qint64 start_ = 0;
};

TEST_F(MainWindowTest, BusySpinnerAngleFollowsTheAnimationClock) {
  StepClock clock;
  clock.install();
  // Something else already keeps the clock running when the overlay appears,
  // so the spinner starts exactly at the clock's current time.
  QVariantAnimation other;
  other.setStartValue(0.0);
  other.setEndValue(1.0);
  other.setDuration(1000);
  other.setLoopCount(-1);
  other.start();
  settle();
  // The clock must already be running here, so the spinner's zero point is the clock time at which
  // the overlay appears.
  ASSERT_TRUE(clock.isRunning());
  // Moves away from zero, so the spinner's start time t0 differs from the clock's origin.
  clock.set(10);

  main->load_store().set_load_list({"x"});
  settle();
  QQuickItem* spinner = item("busy_spinner");
  ASSERT_TRUE(spinner);
  // The spinner must have exactly one transform: the rotation whose angle is read below.
  QQmlListReference list(spinner, "transform");
  ASSERT_EQ(list.count(), 1);
  QObject* rotation = list.at(0);
  EXPECT_DOUBLE_EQ(rotation->property("origin").value<QVector3D>().x(), spinner->width() / 2);
  // The rotation pivots at the spinner's horizontal centre and 25 px down.
  EXPECT_DOUBLE_EQ(rotation->property("origin").value<QVector3D>().y(), 25);
  auto angle = [&] { return rotation->property("angle").toDouble(); };
  EXPECT_DOUBLE_EQ(angle(), 0);

  // 5 degrees per 20 ms of the clock, one turn in 1.44 s, then again from 0.
  const qint64 t0 = clock.now();
  const struct {
    qint64 ms;
    double degrees;
  } steps[] = {{20, 5}, {25, 6.25}, {720, 180}, {1439, 359.75}, {1440, 0}, {1800, 90}, {2880 + 360, 90}};
  for (const auto& s : steps) {
    clock.set(t0 + s.ms);
    EXPECT_NEAR(angle(), s.degrees, 1e-4) << s.ms << " ms";
  }
  // The overlay is drawn with the angle of the clock.
  settle();
  // now_ changes only in set, so settle does not move the clock and the angle is still 90.
  EXPECT_NEAR(angle(), 90, 1e-4);
  main->load_store().set_load_list({});
  settle();
  EXPECT_FALSE(item("busy_spinner"));
  // Stops the looping animation that kept the driver running.
  other.stop();
}

TEST_F(MainWindowTest, MessageOverlayShowsTheTextAndAnyClickClearsIt) {
  EXPECT_FALSE(item("message_overlay"));
  main->load_store().set_load_text("请先选择设备");
  settle();
  QQuickItem* box = item("message_box");
  QQuickItem* text = item("message_text");
  QQuickItem* mark = item("message_close_mark");
  ASSERT_TRUE(box && text && mark);
  EXPECT_EQ(text_of(text), "请先选择设备");
  // The box is 360 wide and centred, at x = (700 - 360) / 2 = 170, and 5 px from the top. Its
  // height is the text plus 10 above and 10 below.
  EXPECT_EQ(window_rect(box), QRectF((700 - 360) / 2.0, 5, 360, text->height() + 20));
  EXPECT_DOUBLE_EQ(text->x(), 40);
  EXPECT_DOUBLE_EQ(text->y(), 10);
  EXPECT_DOUBLE_EQ(text->width(), 280);
  EXPECT_EQ(text->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
  // The close mark is a 20 px square at x = 330, which is 10 px in from the box's right edge, and
  // it is centred vertically in the box.
  EXPECT_EQ(QRectF(mark->x(), mark->y(), mark->width(), mark->height()),
            QRectF(330, (box->height() - 20) / 2, 20, 20));
  screenshot("window_message");

  // Each of: the close mark, the box itself, an empty part of the window.
  const std::vector<std::function<QPointF()>> targets = {
      [&] { return window_rect(item("message_close_mark")).center(); },
      [&] { return window_rect(item("message_text")).center(); },
      [] { return QPointF(600, 400); },
  };
  // Each pass sets the message again, so every target is clicked on a fresh overlay. Any click,
  // inside or outside the box, must clear load_text.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    SCOPED_TRACE(i);
    main->load_store().set_load_text("message");
    settle();
    ASSERT_TRUE(item("message_overlay"));
    click_at(targets[i]());
    EXPECT_EQ(main->load_store().load_text(), "");
    EXPECT_FALSE(item("message_overlay"));
  }
}

TEST_F(MainWindowTest, LongMessageWrapsLeftAlignedAndReplacesInPlace) {
  main->load_store().set_load_text("short");
  settle();
  QQuickItem* overlay = item("message_overlay");
  const QString long_text =
      "升级失败, 请插拔设备重试(Upgrade failed, please plug and unplug the device and try again)";
  main->load_store().set_load_text(long_text);
  settle();
  EXPECT_EQ(item("message_overlay"), overlay);  // one overlay, new text
  QQuickItem* text = item("message_text");
  QQuickItem* box = item("message_box");
  EXPECT_EQ(text_of(text), long_text);
  // The short text was centred. Text that wraps over several lines is left aligned, and the box
  // grows to the wrapped height plus 20.
  EXPECT_EQ(text->property("horizontalAlignment").toInt(), int(Qt::AlignLeft));
  EXPECT_GT(text->property("lineCount").toInt(), 1);
  EXPECT_DOUBLE_EQ(box->height(), text->height() + 20);
  EXPECT_DOUBLE_EQ(text->height(), text->implicitHeight());
}

TEST_F(MainWindowTest, MessageIsAboveBusyAndAClickRemovesOnlyTheMessage) {
  main->load_store().set_load_list({"on_get_boot_id"});
  main->load_store().set_load_text("失败");
  settle();
  screenshot("window_busy_message");
  // This point lies outside the message box. The click must clear only load_text and leave the
  // load list and the busy cover in place.
  click_at(QPointF(100, 400));
  EXPECT_EQ(main->load_store().load_text(), "");
  EXPECT_FALSE(item("message_overlay"));
  EXPECT_TRUE(item("busy_overlay"));
  EXPECT_EQ(main->load_store().load_list(), QStringList{"on_get_boot_id"});
}

TEST_F(MainWindowTest, CloseMarkTintsOnHover) {
  main->load_store().set_load_text("x");
  settle();
  QQuickItem* mark = item("message_close_mark");
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->property("tint").value<QColor>(), QColor("#FFFFFF"));
  hover(window_rect(mark).center());
  settle(250);
  EXPECT_EQ(mark->property("tint").value<QColor>(), QColor("#B4B4B4"));
  // Hovering also switches the image source to the b4b4b4 variant, not only the tint value.
  EXPECT_TRUE(mark->property("source").toString().endsWith("close_mark/b4b4b4"));
  hover(QPointF(600, 400));
  settle(250);
  EXPECT_EQ(mark->property("tint").value<QColor>(), QColor("#FFFFFF"));
}

TEST_F(MainWindowTest, CloseRequestRunsTheCloseHandlerInstead) {
  int closes = 0;
  main->set_close_handler([&] { ++closes; });
  main->window()->close();
  settle();
  EXPECT_EQ(closes, 1);
  // A set close handler replaces the default close, so the handler runs once and the window stays
  // visible after close().
  EXPECT_TRUE(main->window()->isVisible());
}

TEST_F(MainWindowTest, RecheckCallbackWithoutHandlerDoesNothing) {
  // Calling it before any handler is set must have no effect. Only the call made after
  // set_on_recheck_tool is counted.
  main->on_recheck_tool();
  int calls = 0;
  main->set_on_recheck_tool([&] { ++calls; });
  main->on_recheck_tool();
  EXPECT_EQ(calls, 1);
}

// The plain window: the title with the version, the control panel over the
// whole window and no overlay.
TEST_F(MainWindowTest, PlainWindowScreenshot) {
  main->set_version("1.1.0");
  settle();
  EXPECT_EQ(main->window()->title(), "VQ Upgrade Tool 1.1.0");
  QQuickItem* face = item("ControlUpgradeList");
  ASSERT_TRUE(face);
  EXPECT_TRUE(face->isVisible());
  EXPECT_EQ(window_rect(face), QRectF(0, 0, 700, 500));
  // With no running tool, an empty load list and no load text, none of the three overlays exists.
  for (const char* overlay : {"warning_overlay", "busy_overlay", "message_overlay"})
    EXPECT_FALSE(item(overlay)) << overlay;
  screenshot("window_plain");
}

class TabsTest : public WindowTest {
 protected:
  // Every tab test starts in tab mode, and settles so the tab face is loaded before the test body
  // runs.
  void SetUp() override {
    WindowTest::SetUp();
    main->set_tab_mode(true);
    settle();
  }
  QQuickItem* tabs() const { return item("main_tabs"); }
  int current() const { return tabs()->property("current_tab").toInt(); }
  QQuickItem* button(int i) const {
    return item(QString("tab_button_%1").arg(i).toLatin1().constData());
  }
  QColor fill(int i) const {
    // findChild searches all descendants of the button by object name, so the highlight may be
    // nested at any depth.
    return button(i)->findChild<QQuickItem*>("tab_highlight")->property("color").value<QColor>();
  }
  QColor title_colour(int i) const {
    return button(i)->findChild<QQuickItem*>("tab_title")->property("color").value<QColor>();
  }
  // Which of the three pages exist.
  std::vector<bool> pages() const {
    // The tests expect only the current page to exist; the other pages are absent after a switch.
    return {item("UpgradeTab") != nullptr, item("HallTestTab") != nullptr, item("FileCutTab") != nullptr};
  }
};

TEST_F(TabsTest, ThreeButtonsAndTheFirstPage) {
  ASSERT_TRUE(tabs());
  EXPECT_EQ(current(), 0);
  const QStringList titles{"设备升级", "霍尔轴测试", "文件截取"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(button(i));
    EXPECT_EQ(button(i)->property("title").toString(), titles[i]);
    // Buttons stack down the left side, each 150 wide and 40 high, so button i starts at y = 40 *
    // i.
    EXPECT_EQ(window_rect(button(i)), QRectF(0, 40 * i, 150, 40));
  }
  EXPECT_EQ(pages(), (std::vector<bool>{true, false, false}));
  // The selected tab has an opaque blue fill and a fully white title. An unselected tab has a
  // transparent fill and a white title at alpha 85.
  EXPECT_EQ(fill(0), QColor(0, 95, 184, 255));
  EXPECT_EQ(title_colour(0), QColor(255, 255, 255, 255));
  EXPECT_EQ(fill(1).alpha(), 0);
  EXPECT_EQ(title_colour(1), QColor(255, 255, 255, 85));
  screenshot("window_tabs");
}

TEST_F(TabsTest, GeometryFollowsTheWindow) {
  struct Case {
    int w, h;
  };
  for (const Case c : {Case{700, 500}, Case{1000, 800}}) {
    SCOPED_TRACE(c.w);
    resize(c.w, c.h);
    // The tab list takes 150 px, a 2 px separator follows, and the page area takes the rest. At
    // 1000 wide the page is 1000 - 152 = 848 px.
    EXPECT_EQ(window_rect(tabs()), QRectF(0, 0, c.w, c.h));
    EXPECT_EQ(window_rect(item("tab_list")), QRectF(0, 0, 150, c.h));
    EXPECT_EQ(window_rect(item("tab_separator")), QRectF(150, 0, 2, c.h));
    EXPECT_EQ(window_rect(item("page_area")), QRectF(152, 0, c.w - 152, c.h));
    EXPECT_EQ(window_rect(item("UpgradeTab")), QRectF(152, 0, c.w - 152, c.h));
  }
  // With the warning up, the tab face takes the 240 px of the content area.
  main->set_tool_running(true);
  settle();
  EXPECT_DOUBLE_EQ(tabs()->height(), 240);
}

TEST_F(TabsTest, ClicksSwitchPagesAndRebuildThem) {
  QQuickItem* first_upgrade_page = item("UpgradeTab");
  click(button(2));
  EXPECT_EQ(current(), 2);
  EXPECT_EQ(pages(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(fill(2), QColor(0, 95, 184, 255));
  click(button(1));
  EXPECT_EQ(pages(), (std::vector<bool>{false, true, false}));
  QQuickItem* hall_page = item("HallTestTab");
  // Clicking the current tab changes nothing.
  click(button(1));
  EXPECT_EQ(item("HallTestTab"), hall_page);
  click(button(0));
  EXPECT_EQ(pages(), (std::vector<bool>{true, false, false}));
  // After returning to the first tab, the upgrade page exists again.
  EXPECT_NE(item("UpgradeTab"), nullptr);
  (void)first_upgrade_page;
}

TEST_F(TabsTest, TabsAreLockedWhileAnUpgradeRuns) {
  // A progress record with a non-empty path locks the tabs, and clicks are ignored until the path
  // is empty. Both records carry 0.0, so only the path differs.
  main->device_store().set_progress(UiProgress{"dev-path", 0.0f});
  settle();
  click(button(2));
  EXPECT_EQ(current(), 0);
  EXPECT_EQ(pages(), (std::vector<bool>{true, false, false}));
  main->device_store().set_progress(UiProgress{"", 0.0f});
  settle();
  click(button(2));
  EXPECT_EQ(current(), 2);
}

TEST_F(TabsTest, HoverTintsOnlyANonSelectedButton) {
  hover(window_rect(button(1)).center());
  settle(50);
  // A hovered non-selected button gets the blue fill at alpha 127 and a fully white title.
  EXPECT_EQ(fill(1), QColor(0, 95, 184, 127));
  EXPECT_EQ(title_colour(1), QColor(255, 255, 255, 255));
  hover(QPointF(400, 400));
  // Leaving the button restores the unselected look after hover's own settle, with no extra wait.
  EXPECT_EQ(fill(1).alpha(), 0);
  EXPECT_EQ(title_colour(1), QColor(255, 255, 255, 85));
  hover(window_rect(button(0)).center());
  // Hovering the selected button leaves its fill fully opaque.
  EXPECT_EQ(fill(0), QColor(0, 95, 184, 255));
}

TEST_F(TabsTest, ANewContainerStartsAtTheFirstTab) {
  click(button(2));
  EXPECT_EQ(current(), 2);
  // Switching tab mode off and on again does not keep the selected tab: the tabs start at the
  // first tab with only the upgrade page present.
  main->set_tab_mode(false);
  settle();
  main->set_tab_mode(true);
  settle();
  EXPECT_EQ(current(), 0);
  EXPECT_EQ(pages(), (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace ui_shell_test
