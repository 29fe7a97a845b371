// The file-cut tab: its slot table and record edits, what a new page shows,
// the slot handlers through real clicks and key presses, the ZIP request, a
// new page on every visit, the geometry at 700 x 500 and screenshots.

#include "file_cut_tab/file_cut_fixture.h"

#include <QColor>
#include <QFont>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace file_cut_test {
namespace {

using ui_shell::UiFileCut;
using ui_shell::UiFileCutSlot;

// The label a slot shows while its file is empty.
const QString kNoFile = QStringLiteral("未选择文件");

// The slot table on its own, as the page uses it.
class FileCutSlotTableTest : public FileCutTest {
 protected:
  // The table is created with the main window's engine after the base SetUp, so the VqUi import
  // resolves the same way it does for the real page.
  void SetUp() override {
    FileCutTest::SetUp();
    QQmlComponent component(&main_->engine());
    component.setData("import VqUi\nFileCutSlotTable {}\n", QUrl(QStringLiteral("slot_table_host.qml")));
    table_.reset(component.create());
    ASSERT_TRUE(table_) << component.errorString().toStdString();
  }
  void TearDown() override {
    // Destroyed before the window that owns the engine it was created with.
    table_.reset();
    FileCutTest::TearDown();
  }

  // The invokeMethod overload is picked from the last argument that is not null. A null argument
  // therefore cannot come before a given one. Every argument goes through as a QVariant, and the
  // result comes back as a QVariant.
  QVariant call(const char* method, QVariant a = {}, QVariant b = {}, QVariant c = {}) const {
    QVariant out;
    bool ok = false;
    if (!c.isNull())
      ok = QMetaObject::invokeMethod(table_.get(), method, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, a),
                                     Q_ARG(QVariant, b), Q_ARG(QVariant, c));
    else if (!b.isNull())
      ok = QMetaObject::invokeMethod(table_.get(), method, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, a),
                                     Q_ARG(QVariant, b));
    else if (!a.isNull())
      ok = QMetaObject::invokeMethod(table_.get(), method, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, a));
    else
      ok = QMetaObject::invokeMethod(table_.get(), method, Q_RETURN_ARG(QVariant, out));
    // A failed invoke fails the test but still returns the invalid QVariant.
    EXPECT_TRUE(ok) << method;
    return out;
  }
  // Wraps a record so that it can be passed through call().
  static QVariant v(const UiFileCut& r) { return QVariant::fromValue(r); }

  std::unique_ptr<QObject> table_;
};

// A record with a different text in every one of its fourteen places.
UiFileCut distinct_record() {
  // The file number is taken before n is incremented and the offset after it. USB gets /fw/0.bin
  // and 101, RF gets /fw/1.bin and 102, and so on up to Flash with /fw/6.bin and 107, so all
  // fourteen texts differ.
  UiFileCut r;
  int n = 0;
  for (const SlotCase& c : slot_cases()) {
    (r.*c.field).file = QStringLiteral("/fw/%1.bin").arg(n++);
    (r.*c.field).offset = QStringLiteral("%1").arg(100 + n);
  }
  return r;
}

TEST_F(FileCutSlotTableTest, DefaultRecordHoldsNoFilesAndTheDefaultPositions) {
  // The defaults built by the QML table must equal the ones written out in C++.
  EXPECT_EQ(to_record(call("default_record")), default_record());
}

TEST_F(FileCutSlotTableTest, EverySlotEditsItsOwnTextOnly) {
  const UiFileCut base = distinct_record();
  for (int k = 0; k < int(slot_cases().size()); ++k) {
    const SlotCase& c = slot_cases()[k];
    SCOPED_TRACE(c.name);
    // The table's slots list must hold seven rows, and row k must carry the same button text as
    // slot case k.
    const QVariantList slot_row = table_->property("slots").toList();
    ASSERT_EQ(slot_row.size(), 7);
    EXPECT_EQ(slot_row[k].toMap().value("button_text").toString(), c.button_text);
    EXPECT_EQ(call("placeholder", k).toString(), c.placeholder);

    UiFileCut want = base;
    (want.*c.field).file = QStringLiteral(" C:/新建 文件夹/a.hex ");
    // A path with surrounding spaces and non-ASCII characters is stored untrimmed, and only slot k
    // of the record changes.
    EXPECT_EQ(to_record(call("with_file", v(base), k, QStringLiteral(" C:/新建 文件夹/a.hex "))), want);
    want = base;
    (want.*c.field).file.clear();
    // An empty string clears only this slot's file.
    EXPECT_EQ(to_record(call("with_file", v(base), k, QString(""))), want);
    want = base;
    (want.*c.field).offset = QStringLiteral(" 0x5000 ");
    EXPECT_EQ(to_record(call("with_offset", v(base), k, QStringLiteral(" 0x5000 "))), want);
    // Setting the offset a slot already has gives back a record equal to the input.
    EXPECT_EQ(to_record(call("with_offset", v(base), k, (base.*c.field).offset)), base);

    // Only the exact empty text falls back to the slot's default offset. Whitespace-only text and
    // non-numeric text such as "zz" pass through unchanged.
    EXPECT_EQ(call("edited_offset", k, QString("")).toString(), c.default_offset);
    EXPECT_EQ(call("edited_offset", k, QStringLiteral("  ")).toString(), QStringLiteral("  "));
    EXPECT_EQ(call("edited_offset", k, QStringLiteral("zz")).toString(), QStringLiteral("zz"));

    // The file label shows the no-file text for an empty path and the stored path otherwise.
    EXPECT_EQ(call("file_text", v(default_record()), k).toString(), kNoFile);
    EXPECT_EQ(call("file_text", v(base), k).toString(), (base.*c.field).file);
  }
}

TEST_F(FileCutTest, NewPageShowsEverySlotWithoutFileAndWithItsPlaceholder) {
  EXPECT_EQ(files(), default_record());
  EXPECT_EQ(page()->property("zip_name").toString(), QString());
  const auto blocks = slot_blocks();
  ASSERT_EQ(blocks.size(), slot_cases().size());
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const SlotCase& c = slot_cases()[k];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(item("slot_button", blocks[k])->property("text").toString(), c.button_text);
    QQuickItem* text = item("file_text", blocks[k]);
    EXPECT_EQ(text->property("text").toString(), kNoFile);
    EXPECT_EQ(text->property("color").value<QColor>(), QColor("#FFFFFF"));
    QQuickItem* input = item("offset_input", blocks[k]);
    EXPECT_EQ(input->property("placeholderText").toString(), c.placeholder);
    EXPECT_EQ(input->property("text").toString(), QString());
    // The separator is white at alpha 0x4C, and the file label is opaque white.
    EXPECT_EQ(item("slot_separator", blocks[k])->property("color").value<QColor>(), QColor::fromRgb(255, 255, 255, 0x4C));
  }
  EXPECT_EQ(item("zip_name_input")->property("placeholderText").toString(), QStringLiteral("请输入设备ID(或压缩包名称)"));
  // The button text ends in a space, and the comparison keeps it.
  EXPECT_EQ(item("zip_button")->property("text").toString(), QStringLiteral("生成 ZIP "));
}


// Every slot through the page, with the window tall enough to show all seven.
TEST_F(FileCutTest, ClicksAndEditsOfEverySlotReplaceOnlyThatSlotsTexts) {
  resize(700, 800);
  for (std::size_t k = 0; k < slot_cases().size(); ++k) {
    const SlotCase& c = slot_cases()[k];
    SCOPED_TRACE(c.name);
    QQuickItem* block = slot_blocks()[k];
    QQuickItem* text = item("file_text", block);
    QQuickItem* input = item("offset_input", block);
    const UiFileCut before = files();

    // Choosing a file stores the path unchanged and shows it.
    next_path_ = QStringLiteral("/home/u/固件 %1.BIN").arg(c.name);
    // Each click on a slot button must ask the dialog exactly once.
    const int asked = dialogs_;
    click(item("slot_button", block));
    EXPECT_EQ(dialogs_, asked + 1);
    UiFileCut want = before;
    (want.*c.field).file = next_path_;
    EXPECT_EQ(files(), want);
    EXPECT_EQ(text->property("text").toString(), next_path_);

    // Typing stores the whole text after every key.
    type_into(input, QStringLiteral("8000"));
    (want.*c.field).offset = QStringLiteral("8000");
    EXPECT_EQ(files(), want);
    // After every key the record holds the whole current input text, so one backspace leaves
    // "800".
    backspace(input);
    (want.*c.field).offset = QStringLiteral("800");
    EXPECT_EQ(files(), want);
    // Once the input is empty the record holds the slot's default offset, not an empty string.
    for (int i = 0; i < 3; ++i) backspace(input);
    EXPECT_EQ(input->property("text").toString(), QString());
    (want.*c.field).offset = c.default_offset;
    EXPECT_EQ(files(), want);

    // A typed position survives a cancelled dialog, which clears the file.
    type_into(input, QStringLiteral("7"));
    next_path_.clear();
    click(item("slot_button", block));
    (want.*c.field).file.clear();
    (want.*c.field).offset = QStringLiteral("7");
    // The dialog came back empty, so the file is cleared while the typed "7" stays.
    EXPECT_EQ(files(), want);
    EXPECT_EQ(text->property("text").toString(), kNoFile);

    // Leave the slot with a file, so that later slots see earlier edits kept.
    next_path_ = QStringLiteral("/same/file.dat");
    click(item("slot_button", block));
    (want.*c.field).file = next_path_;
    EXPECT_EQ(files(), want);
  }
  // The same file in every slot, each with the position typed last.
  const UiFileCut all = files();
  for (const SlotCase& c : slot_cases()) {
    EXPECT_EQ((all.*c.field).file, QStringLiteral("/same/file.dat")) << c.name;
    EXPECT_EQ((all.*c.field).offset, QStringLiteral("7")) << c.name;
  }
}

TEST_F(FileCutTest, TypedTextsAreStoredAsTyped) {
  resize(700, 800);
  // Index 1 is the RF slot in slot_cases() order.
  QQuickItem* rf_input = item("offset_input", slot_blocks()[1]);
  // Spaces and a non-hex character are stored exactly as typed, and typing into a slot leaves the
  // ZIP name untouched.
  type_into(rf_input, QStringLiteral(" 0x5g "));
  UiFileCut want = default_record();
  want.rf.offset = QStringLiteral(" 0x5g ");
  EXPECT_EQ(files(), want);
  EXPECT_EQ(page()->property("zip_name").toString(), QString());
}

TEST_F(FileCutTest, WithoutADialogHandlerAClickClearsTheSlot) {
  resize(700, 800);
  next_path_ = QStringLiteral("/a.bin");
  click(item("slot_button", slot_blocks()[4]));
  ASSERT_EQ(files().oled.file, QStringLiteral("/a.bin"));
  // Slot 4 is OLED. With the dialog callback removed, a click clears the file, and because no
  // offset was typed the whole record is back to the defaults.
  main_->file_store().set_on_select_file(nullptr);
  click(item("slot_button", slot_blocks()[4]));
  EXPECT_EQ(files(), default_record());
}

TEST_F(FileCutTest, GenerateHandsTheTypedNameAndTheWholeRecordOver) {
  resize(700, 800);
  // Generating from an untouched page hands over an empty name together with the default record.
  click(item("zip_button"));
  ASSERT_EQ(zips_.size(), 1u);
  EXPECT_EQ(zips_[0].first, QString());
  EXPECT_EQ(zips_[0].second, default_record());

  next_path_ = QStringLiteral("/fw/usb.bin");
  click(item("slot_button", slot_blocks()[0]));
  // Slot 6 is Flash. Its typed "1F" is expected in the request, next to the USB file chosen above.
  type_into(item("offset_input", slot_blocks()[6]), QStringLiteral("1F"));
  type_into(item("zip_name_input"), QStringLiteral("dev42"));
  EXPECT_EQ(page()->property("zip_name").toString(), QStringLiteral("dev42"));
  click(item("zip_button"));
  ASSERT_EQ(zips_.size(), 2u);
  UiFileCut want = default_record();
  want.usb.file = QStringLiteral("/fw/usb.bin");
  want.flash.offset = QStringLiteral("1F");
  EXPECT_EQ(zips_[1].first, QStringLiteral("dev42"));
  EXPECT_EQ(zips_[1].second, want);

  // An emptied name input passes the empty name.
  for (int i = 0; i < 5; ++i) backspace(item("zip_name_input"));
  click(item("zip_button"));
  ASSERT_EQ(zips_.size(), 3u);
  EXPECT_EQ(zips_[2].first, QString());
}

TEST_F(FileCutTest, EveryVisitStartsFromANewPage) {
  resize(700, 800);
  next_path_ = QStringLiteral("/fw/rf.bin");
  click(item("slot_button", slot_blocks()[1]));
  type_into(item("offset_input", slot_blocks()[2]), QStringLiteral("42"));
  type_into(item("zip_name_input"), QStringLiteral("x"));
  ASSERT_NE(files(), default_record());

  // Leaving the tab destroys the page, so page() is null. Coming back builds a new page whose
  // record, inputs and labels all start from the defaults.
  choose_tab(0);
  EXPECT_EQ(page(), nullptr);
  choose_tab(2);
  ASSERT_TRUE(page());
  EXPECT_EQ(files(), default_record());
  EXPECT_EQ(page()->property("zip_name").toString(), QString());
  for (QQuickItem* block : slot_blocks()) {
    EXPECT_EQ(item("file_text", block)->property("text").toString(), kNoFile);
    EXPECT_EQ(item("offset_input", block)->property("text").toString(), QString());
  }
  EXPECT_EQ(item("zip_name_input")->property("text").toString(), QString());
}

// Geometry at 700 x 500: the page is the tab container's page area (548 x 500).
TEST_F(FileCutTest, GeometryAt700By500) {
  QQuickItem* p = page();
  // The tab column takes 152 of the 700 px, which leaves the 548 px page.
  const double W = 700 - 152;
  const double H = 500;
  EXPECT_EQ(rect_in(p, p->parentItem()), QRectF(0, 0, W, H));

  QQuickItem* bottom = item("bottom_row");
  QQuickItem* name = item("zip_name_input");
  QQuickItem* button = item("zip_button");
  // The bottom row is as high as the name input's content height rounded up, but never less than
  // 32; at the current font that is exactly 32.
  const double bh = std::max(32.0, std::ceil(name->property("content_height").toDouble()));
  EXPECT_EQ(bh, 32);
  // The row keeps 10 px margins and sits on the page's bottom edge.
  EXPECT_EQ(rect_in(bottom, p), QRectF(10, H - 10 - bh, W - 20, bh));
  const double bw = std::ceil(button->implicitWidth());
  EXPECT_EQ(rect_in(button, bottom), QRectF(W - 20 - bw, 0, bw, 32));
  // The button is right-aligned at its implicit width, and the 200 px name input sits 10 px to its
  // left.
  EXPECT_EQ(rect_in(name, bottom), QRectF(W - 20 - bw - 10 - 200, 0, 200, bh));

  QQuickItem* scroll = item("slot_scroll");
  // Top margin, the gap above the bottom row and the bottom margin take 30 px in all, so the
  // visible height is 500 - 30 - 32 = 438.
  const double visible_h = H - 30 - bh;
  EXPECT_EQ(rect_in(scroll, p), QRectF(10, 10, W - 20, visible_h));

  // The seven blocks need 562 px: the list keeps that height and scrolls.
  QQuickItem* list = item("slot_list");
  const double VW = W - 20;
  QQuickItem* first_text = item("file_text", slot_blocks()[0]);
  const double rh = std::max(32.0, std::ceil(first_text->implicitHeight()));
  // A block is the button row, 5 px, the 32 px input, 5 px and the 2 px separator. With rh = 32
  // that is 76, and seven blocks plus six 5 px gaps give 7 * 76 + 30 = 562, which is more than
  // 438.
  const double block_h = rh + 5 + 32 + 5 + 2;
  EXPECT_EQ(list->width(), VW);
  EXPECT_EQ(list->height(), 7 * block_h + 6 * 5);
  EXPECT_EQ(list->height(), 562);
  QQuickItem* vbar = item("vertical_bar", scroll);
  QQuickItem* hbar = item("horizontal_bar", scroll);
  EXPECT_TRUE(vbar->isVisible());
  EXPECT_FALSE(hbar->isVisible());
  // The 14 px bar lies over the right edge of the list and spans the whole visible height.
  EXPECT_EQ(rect_in(vbar, scroll), QRectF(VW - 14, 0, 14, visible_h));

  const auto blocks = slot_blocks();
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    SCOPED_TRACE(slot_cases()[k].name);
    QQuickItem* block = blocks[k];
    // Blocks step by block_h + 5, so block k starts at k * 81 when rh is 32.
    EXPECT_EQ(rect_in(block, list), QRectF(0, k * (block_h + 5), VW, block_h));
    QQuickItem* row = item("button_row", block);
    QQuickItem* inner = item("inner_row", block);
    EXPECT_EQ(rect_in(row, block), QRectF(0, 0, VW, rh));
    EXPECT_EQ(rect_in(item("offset_input", block), block), QRectF(0, rh + 5, VW, 32));
    // The separator starts after row, gap, input and gap: rh + 5 + 32 + 5 = rh + 42.
    EXPECT_EQ(rect_in(item("slot_separator", block), block), QRectF(0, rh + 42, VW, 2));
    EXPECT_EQ(rect_in(inner, row), QRectF(0, 0, VW, rh));
    EXPECT_EQ(rect_in(item("slot_button", block), inner), QRectF(0, 0, 150, 32));
    // The label starts at 160, after the 150 px button and a 10 px gap, and takes the rest of the
    // width.
    EXPECT_EQ(rect_in(item("file_text", block), inner), QRectF(160, 0, VW - 160, rh));
  }
}

TEST_F(FileCutTest, TallPageKeepsTheSlotsAtTheTopWithoutScrolling) {
  resize(900, 800);
  QQuickItem* scroll = item("slot_scroll");
  QQuickItem* list = item("slot_list");
  // Here the scroll area is 800 - 30 - 32 = 738 px. The 562 px of blocks fit, so the list
  // stretches to the scroll height and no bar appears.
  EXPECT_EQ(scroll->height(), 800 - 30 - 32);
  EXPECT_EQ(list->height(), scroll->height());
  EXPECT_FALSE(item("vertical_bar", scroll)->isVisible());
  const auto blocks = slot_blocks();
  // The last block starts at 6 * 81 = 486. Its width is 900 - 152 - 20 = 728, and it keeps its 76
  // px height instead of stretching.
  EXPECT_EQ(rect_in(blocks[6], list), QRectF(0, 486, 900 - 152 - 20, 76));
}

// While the driver tool runs the face is 240 px high and hidden; nothing of the
// page takes a click. Back at full height the page is laid out for the size the
// window has by then, with the slots chosen before.
TEST_F(FileCutTest, WhileTheToolRunsThePageIsHiddenAt240) {
  next_path_ = QStringLiteral("/fw/usb.bin");
  click(item("slot_button", slot_blocks()[0]));
  main_->set_tool_running(true);
  settle();
  // While the tool runs, the page is 240 px high, centred at (500 - 240) / 2 = 130, and hidden, so
  // the RF click below reaches nothing.
  EXPECT_EQ(page()->height(), 240);
  EXPECT_EQ(page()->width(), 700 - 152);
  EXPECT_EQ(page()->mapToScene(QPointF(0, 0)), QPointF(152, (500 - 240) / 2));
  EXPECT_FALSE(page()->isVisible());
  next_path_ = QStringLiteral("/fw/rf.bin");
  click(item("slot_button", slot_blocks()[1]));
  EXPECT_EQ(files().rf.file, QString());

  // The window grows while the page is hidden; once the tool stops, the layout must follow the new
  // 900 x 600 size.
  resize(900, 600);
  main_->set_tool_running(false);
  settle();
  ASSERT_TRUE(page()->isVisible());
  QQuickItem* p = page();
  EXPECT_EQ(p->height(), 600);
  EXPECT_EQ(p->mapToScene(QPointF(0, 0)), QPointF(152, 0));
  const double W = 900 - 152;
  EXPECT_EQ(rect_in(item("bottom_row"), p), QRectF(10, 600 - 10 - 32, W - 20, 32));
  EXPECT_EQ(rect_in(item("slot_scroll"), p), QRectF(10, 10, W - 20, 600 - 30 - 32));
  EXPECT_EQ(item("slot_list")->width(), W - 20);
  // The USB file chosen before the tool ran is still there, so the page was kept rather than
  // rebuilt.
  EXPECT_EQ(files().usb.file, QStringLiteral("/fw/usb.bin"));
  EXPECT_EQ(item("file_text", slot_blocks()[0])->property("text").toString(), QStringLiteral("/fw/usb.bin"));
  // next_path_ still holds /fw/rf.bin, and this time the click takes effect.
  click(item("slot_button", slot_blocks()[1]));
  EXPECT_EQ(files().rf.file, QStringLiteral("/fw/rf.bin"));
}

TEST_F(FileCutTest, LongPathIsElidedOnScreenAndKeptWholeInTheRecord) {
  resize(700, 800);
  QString path = QStringLiteral("/very/long");
  while (path.size() < 400) path += QStringLiteral("/folder_name");
  path += QStringLiteral("/fw.bin");
  next_path_ = path;
  QQuickItem* block = slot_blocks()[0];
  click(item("slot_button", block));
  EXPECT_EQ(files().usb.file, path);
  QQuickItem* text = item("file_text", block);
  EXPECT_EQ(text->property("text").toString(), path);
  EXPECT_TRUE(text->property("truncated").toBool());
  // The label keeps the 700 - 152 - 20 - 160 = 368 px width and elides the text, so the list does
  // not widen and no horizontal bar appears.
  EXPECT_EQ(text->width(), 700 - 152 - 20 - 160);
  EXPECT_FALSE(item("horizontal_bar", item("slot_scroll"))->isVisible());
}

// Each picture with what it is for: the fresh page with its seven empty slots,
// then chosen files, a typed cut position and a typed archive name.
TEST_F(FileCutTest, Screenshots) {
  const auto fresh = slot_blocks();
  ASSERT_EQ(fresh.size(), 7u);
  QQuickItem* scroll = item("slot_scroll");
  for (std::size_t k = 0; k < fresh.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(fresh[k]->isVisible());
    EXPECT_EQ(item("file_text", fresh[k])->property("text").toString(), kNoFile);
    EXPECT_EQ(item("slot_button", fresh[k])->property("text").toString(), slot_cases()[k].button_text);
    EXPECT_EQ(item("offset_input", fresh[k])->property("placeholderText").toString(), slot_cases()[k].placeholder);
  }
  // The first slot stands at the top of the list, the bottom row at the bottom.
  EXPECT_EQ(rect_in(fresh[0], page()).topLeft(), QPointF(10, 10));
  EXPECT_TRUE(item("bottom_row")->isVisible());
  EXPECT_EQ(rect_in(item("bottom_row"), page()).bottom(), page()->height() - 10);
  // At 700 x 500 the 562 px of blocks overflow the 438 px view, so the vertical bar shows.
  EXPECT_TRUE(item("vertical_bar", scroll)->isVisible());
  screenshot(QStringLiteral("file_cut_tab_fresh"));
  resize(700, 800);
  // The empty entry at index 2 skips the Nordic slot, which must keep the no-file label.
  const QStringList paths = {QStringLiteral("/home/user/firmware/usb_v1.02.bin"),
                             QStringLiteral("/home/user/firmware/rf_receiver.dat"), QString(),
                             QStringLiteral("/home/user/firmware/mled.bin")};
  for (int k = 0; k < paths.size(); ++k) {
    if (paths[k].isEmpty()) continue;
    next_path_ = paths[k];
    click(item("slot_button", slot_blocks()[k]));
  }
  type_into(item("offset_input", slot_blocks()[1]), QStringLiteral("8000"));
  type_into(item("zip_name_input"), QStringLiteral("3151"));
  // The window returns to 500 px, where the list scrolls again, before the second picture is
  // taken.
  resize(700, 500);
  const auto blocks = slot_blocks();
  for (int k = 0; k < paths.size(); ++k)
    EXPECT_EQ(item("file_text", blocks[std::size_t(k)])->property("text").toString(),
              paths[k].isEmpty() ? kNoFile : paths[k])
        << k;
  EXPECT_EQ(item("offset_input", blocks[1])->property("text").toString(), QStringLiteral("8000"));
  EXPECT_EQ(item("zip_name_input")->property("text").toString(), QStringLiteral("3151"));
  EXPECT_EQ(files().usb.file, paths[0]);
  EXPECT_EQ(files().rf.offset, QStringLiteral("8000"));
  // The list is back at its top, its first slots in view.
  EXPECT_EQ(item("scroll_flickable", item("slot_scroll"))->property("contentY").toDouble(), 0);
  screenshot(QStringLiteral("file_cut_tab_with_files"));
}

}  // namespace
}  // namespace file_cut_test
