import QtQuick
import VqUi
import VqStores

// One framed block per detected device: the header (vendor id, product id,
// title, label), the info text and, below them, the upgrade actions or, while
// this very device is being upgraded, its progress row.
Rectangle {
    id: block
    objectName: "ControlDeviceRow"

    // The device row shown and its position in DeviceStore.device_list.
    property var device: DeviceStore.empty_row()
    property int index: 0

    // The device-row title rule.
    readonly property QtObject title: QtObject {
        readonly property string text: ControlFormat.title_text(block.device)
        readonly property color color: ControlFormat.title_color(block.device)
    }
    // This device is being upgraded.
    readonly property bool busy: DeviceStore.progress.key === block.device.path
    // Some upgrade runs.
    readonly property bool upgrading: DeviceStore.progress.key !== ""

    color: "transparent"
    border.width: 2
    border.color: "#6C6C6C"
    radius: 5

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight
    Box.minimumWidth: content.minimumWidth
    Box.fixHeight: true

    VBox {
        id: content
        objectName: "block_content"
        anchors.fill: parent
        padding: 10
        spacing: 5
        alignment: Box.Stretch

        HBox {
            id: header
            objectName: "header_row"
            spacing: 5
            padding: 0
            alignment: Box.Stretch
            Box.fixHeight: true

            Text {
                objectName: "vid_text"
                text: "VID:" + block.device.vid
                color: "#FFFFFF"
                font.pixelSize: 14
                Box.fixWidth: true
                Box.fixHeight: true
            }
            Text {
                objectName: "pid_text"
                text: "PID:" + block.device.pid
                color: "#FFFFFF"
                font.pixelSize: 14
                Box.fixWidth: true
                Box.fixHeight: true
            }
            Text {
                objectName: "title_text"
                text: block.title.text
                color: block.title.color
                font.pixelSize: 14
                Box.fixWidth: true
                Box.fixHeight: true
            }
            Text {
                objectName: "label_text"
                text: block.device.label
                color: "#FFFFFF"
                font.pixelSize: 14
                Box.fixWidth: true
                Box.fixHeight: true
            }
        }

        Text {
            objectName: "info_text"
            text: block.device.info
            color: "#FFFFFF"
            font.pixelSize: 14
            Box.fixWidth: true
            Box.fixHeight: true
        }

        Loader {
            objectName: "actions_place"
            active: !block.busy
            visible: active
            Box.fixHeight: true
            sourceComponent: Component {
                ControlActions {
                    device: block.device
                    upgrading: block.upgrading
                }
            }
        }

        Loader {
            objectName: "progress_place"
            active: block.busy
            visible: active
            Box.fixHeight: true
            Box.preferredHeight: 32
            sourceComponent: Component { ControlProgressRow {} }
        }
    }
}
