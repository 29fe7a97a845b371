import QtQuick
import VqUi
import VqStores

// The control upgrade panel, the face of the window while tab_mode is false:
// the merge-upgrade notice, the scrollable column of device blocks and the
// usage notice, in a column with 10 px padding and 5 px spacing. The panel
// has no actions of its own; it takes exactly the height it is given and
// asks for at least 700 px of width.
VBox {
    id: panel
    objectName: "ControlUpgradeList"

    // The width of the block column; every block takes it as its own width.
    readonly property real column_width: device_column.width

    padding: 10
    spacing: 5
    alignment: Box.Stretch
    Box.minimumWidth: 700
    Box.fixHeight: true
    Box.preferredHeight: parent ? parent.height : 0

    Text {
        id: merge_notice
        objectName: "merge_notice"
        text: DeviceStore.merge_upgrade
              ? ""
              : "当前软件非合并升级,请点击对应的控件进行升级\n"
                + "The current software is not a merge upgrade. Please click on the corresponding control to upgrade"
        color: "#FF0000"
        font.pixelSize: 16
        wrapMode: Text.WordWrap
        Box.fixHeight: true
    }

    StdScrollView {
        id: device_scroll
        objectName: "device_scroll"
        // The list takes whatever the notices leave, without a floor.
        Box.minimumHeight: 0

        VBox {
            id: device_column
            objectName: "device_column"
            spacing: -2
            padding: 0
            alignment: Box.Stretch

            Repeater {
                objectName: "device_repeater"
                model: DeviceStore.device_list
                delegate: ControlDeviceRow {
                    device: modelData
                    index: model.index
                }
            }
        }
    }

    VBox {
        id: usage_notice
        objectName: "usage_notice"
        spacing: 0
        padding: 0
        Box.fixHeight: true

        Text {
            objectName: "usage_notice_zh"
            text: "使用该软件的时候, 请勿打开驱动软件、网页驱动、升级工具以及其他VQ的测试软件"
            color: "#FF0000"
            font.pixelSize: 16
            wrapMode: Text.WordWrap
            Box.fixHeight: true
        }
        Text {
            objectName: "usage_notice_en"
            text: "When using this software, do not open driver software, web drivers, upgrade tools, or other VQ testing software"
            color: "#FF0000"
            font.pixelSize: 16
            wrapMode: Text.WordWrap
            Box.fixHeight: true
        }
    }
}
