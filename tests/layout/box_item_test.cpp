// The HBox / VBox items: what they read from their children (attached
// settings, implicit sizes, loaders, repeaters, visibility) and where they put
// them. The rules themselves are covered by the algorithm tests.
#include "ui_shell/box_layout.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRectF>

#include <gtest/gtest.h>

#include <memory>

namespace {

class BoxItems : public testing::Test {
 protected:
  static void SetUpTestSuite() { ui_shell::register_layout_types(); }

  void SetUp() override { engine_.addImportPath(QStringLiteral("qrc:/qt/qml")); }

  // Builds the item of a QML text that imports QtQuick and VqUi.
  QQuickItem* make(const QByteArray& body) {
    QQmlComponent component(&engine_);
    component.setData("import QtQuick\nimport VqUi\n" + body, QUrl(QStringLiteral("inline.qml")));
    root_.reset(qobject_cast<QQuickItem*>(component.create()));
    EXPECT_TRUE(root_) << component.errorString().toStdString();
    return root_.get();
  }

  // Searches the item tree (repeated items are not QObject children of the box).
  static QQuickItem* search(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
      if (QQuickItem* found = search(child, name)) return found;
    return nullptr;
  }

  QQuickItem* find(const char* name) const {
    QQuickItem* item = search(root_.get(), QString::fromLatin1(name));
    EXPECT_TRUE(item) << name;
    return item;
  }

  QRectF rect(const char* name) const {
    QQuickItem* item = find(name);
    return item ? QRectF(item->x(), item->y(), item->width(), item->height()) : QRectF();
  }

  QQmlEngine engine_;
  std::unique_ptr<QQuickItem> root_;
};

TEST_F(BoxItems, ColumnPlacesFixedCellsWithNegativeSpacingAndSkipsAbsentChildren) {
  QQuickItem* box = make(R"(
VBox {
    width: 200; height: 400
    padding: 10; spacing: -2
    Rectangle { objectName: "a"; implicitHeight: 50; Box.fixHeight: true }
    Rectangle { objectName: "hidden"; implicitHeight: 40; visible: false; Box.fixHeight: true }
    Rectangle { objectName: "b"; implicitHeight: 30; implicitWidth: 60; Box.fixHeight: true; Box.fixWidth: true }
})");
  ASSERT_TRUE(box);
  EXPECT_EQ(rect("a"), QRectF(10, 10, 180, 50));
  EXPECT_EQ(rect("b"), QRectF(10, 58, 60, 30));  // fixed across: own width at the start
  EXPECT_EQ(box->property("minimumHeight").toDouble(), 10 + 50 - 2 + 30 + 10);
  EXPECT_EQ(box->implicitHeight(), 98);

  // Showing the absent child gives it room and the spacing before it.
  find("hidden")->setVisible(true);
  EXPECT_EQ(rect("hidden").y(), 58);
  EXPECT_EQ(rect("b").y(), 58 + 40 - 2);
}

TEST_F(BoxItems, RowAlignmentsAndPaddingPerSide) {
  QQuickItem* box = make(R"(
HBox {
    width: 300; height: 40
    leftPadding: 5; rightPadding: 15; spacing: 10
    alignment: Box.End
    Rectangle { objectName: "a"; implicitWidth: 40; implicitHeight: 20; Box.fixWidth: true }
    Rectangle { objectName: "b"; implicitWidth: 60; implicitHeight: 20; Box.fixWidth: true }
})");
  ASSERT_TRUE(box);
  // Inner 280, needed 110: 170 before the first child.
  EXPECT_EQ(rect("a"), QRectF(175, 0, 40, 40));
  EXPECT_EQ(rect("b"), QRectF(225, 0, 60, 40));
  box->setProperty("alignment", int(ui_shell::Box::Center));
  EXPECT_EQ(rect("a").x(), 5 + 85);
  box->setProperty("alignment", int(ui_shell::Box::SpaceBetween));
  EXPECT_EQ(rect("a").x(), 5);
  EXPECT_EQ(rect("b").x(), 225);
  box->setProperty("alignment", int(ui_shell::Box::Stretch));
  EXPECT_EQ(rect("a").x(), 5);
  EXPECT_EQ(rect("b").x(), 55);  // fixed cells: the rest stays after the last
}

TEST_F(BoxItems, StretchAndLimitsFromAttachedSettings) {
  QQuickItem* box = make(R"(
HBox {
    width: 210; height: 20
    spacing: 0
    Item { objectName: "a"; Box.preferredWidth: 10; Box.maximumWidth: 30 }
    Item { objectName: "b"; Box.preferredWidth: 10; Box.horizontalStretch: 2 }
    Item { objectName: "c"; Box.preferredWidth: 10; Box.horizontalStretch: 0 }
})");
  ASSERT_TRUE(box);
  // 180 to spare: a takes 20 of its share of 60 (its maximum), b the rest.
  EXPECT_EQ(rect("a"), QRectF(0, 0, 30, 20));
  EXPECT_EQ(rect("b"), QRectF(30, 0, 170, 20));
  EXPECT_EQ(rect("c"), QRectF(200, 0, 10, 20));
  EXPECT_EQ(box->property("maximumWidth").toDouble(), ui_shell::box::kUnbounded);
  EXPECT_EQ(box->property("minimumWidth").toDouble(), 0);
  EXPECT_EQ(box->implicitWidth(), 30);
}

TEST_F(BoxItems, TextSizesAreRoundedUpAndWrappedTextFollowsItsWidth) {
  QQuickItem* box = make(R"(
VBox {
    width: 400; height: 600
    Text {
        objectName: "wrapped"
        text: "many words that wrap onto several lines when the column is narrow enough to force it"
        font.pixelSize: 16
        wrapMode: Text.WordWrap
        Box.fixHeight: true
    }
    Text { objectName: "plain"; text: "VID:3151"; font.pixelSize: 14; Box.fixWidth: true; Box.fixHeight: true }
})");
  ASSERT_TRUE(box);
  QQuickItem* plain = find("plain");
  EXPECT_EQ(plain->width(), std::ceil(plain->implicitWidth() - 1e-4));
  EXPECT_EQ(plain->height(), std::ceil(plain->implicitHeight() - 1e-4));
  QQuickItem* wrapped = find("wrapped");
  const double wide = wrapped->height();
  EXPECT_EQ(wrapped->width(), 400);
  box->setWidth(120);
  EXPECT_EQ(wrapped->width(), 120);
  EXPECT_GT(wrapped->height(), wide);
  EXPECT_EQ(wrapped->height(), std::ceil(wrapped->implicitHeight() - 1e-4));
  EXPECT_EQ(plain->y(), wrapped->height());
}

TEST_F(BoxItems, LoadersAnswerWithTheirItemAndTakeNoRoomWhileInactive) {
  QQuickItem* box = make(R"(
HBox {
    property bool on: true
    width: 300; height: 32
    spacing: 5
    alignment: Box.End
    Loader {
        objectName: "place"
        active: parent.on
        visible: active
        sourceComponent: Component {
            Rectangle { objectName: "loaded"; implicitWidth: 70; implicitHeight: 32; Box.fixWidth: true }
        }
    }
    Rectangle { objectName: "last"; implicitWidth: 20; Box.fixWidth: true }
})");
  ASSERT_TRUE(box);
  EXPECT_EQ(rect("place"), QRectF(205, 0, 70, 32));
  EXPECT_EQ(rect("last"), QRectF(280, 0, 20, 32));
  EXPECT_EQ(box->property("minimumWidth").toDouble(), 95);
  box->setProperty("on", false);
  EXPECT_EQ(rect("last"), QRectF(280, 0, 20, 32));
  EXPECT_EQ(box->property("minimumWidth").toDouble(), 20);
  box->setProperty("on", true);
  EXPECT_EQ(rect("place").x(), 205);
}

// The pages' pattern: Box.fixWidth / Box.fixHeight (and a preferred size) set on
// the Loader, not on the loaded component. The cell takes the loaded item's size
// (or the Loader's preferred size), keeps it whatever room there is, follows the
// item when it changes and when another item is loaded.
TEST_F(BoxItems, FixedSizesSetOnALoader) {
  QQuickItem* box = make(R"(
VBox {
    property bool wide_source: false
    property real note_height: 40
    width: 300; height: 400
    padding: 10; spacing: 5
    Loader {
        objectName: "note_place"
        Box.fixHeight: true
        sourceComponent: Component {
            Rectangle { objectName: "note"; implicitWidth: 50; implicitHeight: note_height }
        }
    }
    Loader {
        objectName: "bar_place"
        Box.fixHeight: true
        Box.preferredHeight: 32
        sourceComponent: Component {
            Rectangle { objectName: "bar"; implicitWidth: 60; implicitHeight: 50 }
        }
    }
    Loader {
        objectName: "button_place"
        Box.fixWidth: true
        Box.fixHeight: true
        sourceComponent: wide_source ? wide : narrow
        Component { id: narrow; Rectangle { objectName: "narrow"; implicitWidth: 70; implicitHeight: 20 } }
        Component { id: wide; Rectangle { objectName: "wide"; implicitWidth: 120; implicitHeight: 24 } }
    }
    Item { objectName: "rest"; Box.preferredHeight: 10 }
})");
  ASSERT_TRUE(box);
  // Fixed along: the loaded item's height, or the Loader's own preferred
  // height; no growth although 400 leave room; the rest takes the spare.
  EXPECT_EQ(rect("note_place"), QRectF(10, 10, 280, 40));
  EXPECT_EQ(rect("bar_place"), QRectF(10, 55, 280, 32));
  // Fixed across too: own width at the start.
  EXPECT_EQ(rect("button_place"), QRectF(10, 92, 70, 20));
  EXPECT_EQ(rect("rest"), QRectF(10, 117, 280, 400 - 10 - 117));
  // The loaded items take their Loader's size.
  EXPECT_EQ(rect("note"), QRectF(0, 0, 280, 40));
  EXPECT_EQ(rect("bar"), QRectF(0, 0, 280, 32));
  EXPECT_EQ(box->property("minimumHeight").toDouble(), 10 + 40 + 5 + 32 + 5 + 20 + 5 + 0 + 10);
  EXPECT_EQ(box->property("minimumWidth").toDouble(), 20 + 70);

  // The loaded item changes its size: the cell follows.
  box->setProperty("note_height", 60);
  EXPECT_EQ(rect("note_place"), QRectF(10, 10, 280, 60));
  EXPECT_EQ(rect("bar_place").y(), 75);
  // Another item is loaded: the cell takes its size.
  box->setProperty("wide_source", true);
  EXPECT_EQ(rect("button_place"), QRectF(10, 112, 120, 24));
  EXPECT_EQ(rect("rest").y(), 141);
  EXPECT_EQ(box->property("minimumWidth").toDouble(), 20 + 120);
  // A shorter box does not shrink the fixed cells; the flexible one gives.
  box->setHeight(150);
  EXPECT_EQ(rect("note_place").height(), 60);
  EXPECT_EQ(rect("bar_place").height(), 32);
  EXPECT_EQ(rect("button_place").height(), 24);
  EXPECT_EQ(rect("rest").height(), 0);
}

TEST_F(BoxItems, RepeatedChildrenInModelOrderAndNestedBoxConstraints) {
  QQuickItem* box = make(R"(
VBox {
    property var names: ["a", "b", "c"]
    width: 100; height: 500
    spacing: -2
    Repeater {
        model: parent.names
        delegate: HBox {
            objectName: "row_" + modelData
            Box.fixHeight: true
            Rectangle { implicitWidth: 40; implicitHeight: 20 + index * 10; Box.fixWidth: true; Box.fixHeight: true }
            Rectangle { implicitWidth: 30; implicitHeight: 5; Box.fixWidth: true; Box.fixHeight: true }
        }
    }
})");
  ASSERT_TRUE(box);
  EXPECT_EQ(rect("row_a"), QRectF(0, 0, 100, 20));
  EXPECT_EQ(rect("row_b"), QRectF(0, 18, 100, 30));
  EXPECT_EQ(rect("row_c"), QRectF(0, 46, 100, 40));
  EXPECT_EQ(box->property("minimumHeight").toDouble(), 20 + 30 + 40 - 4);
  EXPECT_EQ(box->property("minimumWidth").toDouble(), 70);
  box->setProperty("names", QStringList{QStringLiteral("c")});
  EXPECT_EQ(rect("row_c"), QRectF(0, 0, 100, 20));
  EXPECT_EQ(box->property("minimumHeight").toDouble(), 20);
}

}  // namespace
