import QtQuick
import QtQuick.Controls as QQC
import VqStores

// The tab face: a column of three tab buttons, a thin separator and the page
// of the current tab. Only the current page exists.
Item {
    id: tabs
    objectName: "main_tabs"

    property int current_tab: 0
    readonly property var titles: ["设备升级", "霍尔轴测试", "文件截取"]
    readonly property real page_width: width - 152

    QQC.ScrollView {
        id: tab_list
        objectName: "tab_list"
        x: 0
        y: 0
        width: 150
        height: tabs.height
        padding: 0
        contentWidth: Math.max(150, tab_column.implicitWidth)
        contentHeight: Math.max(height, tab_column.implicitHeight)

        Column {
            id: tab_column
            objectName: "tab_column"
            spacing: 0

            Repeater {
                model: tabs.titles
                TabButton {
                    objectName: "tab_button_" + index
                    title: modelData
                    selected: index === tabs.current_tab
                    onClicked: tabs.current_tab = index
                }
            }
        }
    }

    Rectangle {
        objectName: "tab_separator"
        x: 150
        y: 0
        width: 2
        height: tabs.height
        color: Qt.rgba(1, 1, 1, 76 / 255)
        radius: 10
    }

    Item {
        id: page_area
        objectName: "page_area"
        x: 152
        y: 0
        width: tabs.page_width
        height: tabs.height

        Loader {
            objectName: "upgrade_tab_place"
            active: tabs.current_tab === 0
            visible: active
            width: page_area.width
            height: page_area.height
            sourceComponent: Component { UpgradeTab {} }
        }
        Loader {
            objectName: "hall_test_tab_place"
            active: tabs.current_tab === 1
            visible: active
            width: page_area.width
            height: page_area.height
            sourceComponent: Component { HallTestTab {} }
        }
        Loader {
            objectName: "file_cut_tab_place"
            active: tabs.current_tab === 2
            visible: active
            width: page_area.width
            height: page_area.height
            sourceComponent: Component { FileCutTab {} }
        }
    }
}
