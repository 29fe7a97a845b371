import QtQuick
import VqUi
import VqStores

// One framed row per detected device on the device-upgrade page: vendor id,
// product id, title and label, the info text and, below them, the row's
// actions or, while this very device is being upgraded, its progress. A row
// whose device does not fit the chosen method is hidden: it stays in the list's
// layout with height 0 and clips everything away, so it draws nothing and
// takes no input, while its width constraints still count for the list.
Item {
    id: device_row
    objectName: "DeviceRow"

    // The device row shown and its position in DeviceStore.device_list.
    property var device: DeviceStore.empty_row()
    property int index: 0
    // The method chosen on the page.
    property string method: DeviceStore.upgrade_control.method

    // The device fits the chosen method.
    readonly property bool shown: UpgradeTabFormat.row_fits_method(device_row.method, device_row.device.method)
    // This device is being upgraded.
    readonly property bool busy: DeviceStore.progress.key === device_row.device.path
    // Every action button of the row is disabled.
    readonly property bool locked: UpgradeTabFormat.row_locked(DeviceStore.progress.key, device_row.device.method)
    // The last upgrade started from this row was an endless one.
    property bool endless: false
    readonly property QtObject title: QtObject {
        readonly property string text: ControlFormat.title_text(device_row.device)
        readonly property color color: ControlFormat.title_color(device_row.device)
    }

    clip: !shown
    // A hidden row's buttons take no keyboard focus either.
    enabled: shown

    implicitWidth: content.implicitWidth
    implicitHeight: shown ? content.implicitHeight : 0
    Box.minimumWidth: content.minimumWidth
    Box.fixHeight: true

    Rectangle {
        id: row_box
        objectName: "row_box"
        x: 0
        y: 0
        width: device_row.width
        height: content.implicitHeight
        color: "transparent"
        border.width: 2
        border.color: "#6C6C6C"
        radius: 5

        VBox {
            id: content
            objectName: "row_content"
            anchors.fill: parent
            padding: 10
            spacing: 5
            alignment: Box.Stretch

            HBox {
                objectName: "header_line"
                spacing: 5
                padding: 0
                alignment: Box.Stretch
                Box.fixHeight: true

                Text {
                    objectName: "vid_text"
                    text: "VID:" + device_row.device.vid
                    color: "#FFFFFF"
                    font.pixelSize: 14
                    Box.fixWidth: true
                    Box.fixHeight: true
                }
                Text {
                    objectName: "pid_text"
                    text: "PID:" + device_row.device.pid
                    color: "#FFFFFF"
                    font.pixelSize: 14
                    Box.fixWidth: true
                    Box.fixHeight: true
                }
                Text {
                    objectName: "title_text"
                    text: device_row.title.text
                    color: device_row.title.color
                    font.pixelSize: 14
                    Box.fixWidth: true
                    Box.fixHeight: true
                }
                Text {
                    objectName: "label_text"
                    text: device_row.device.label
                    color: "#FFFFFF"
                    font.pixelSize: 14
                    Box.fixWidth: true
                    Box.fixHeight: true
                }
            }

            Text {
                objectName: "info_text"
                text: device_row.device.info
                color: "#FFFFFF"
                font.pixelSize: 14
                Box.fixWidth: true
                Box.fixHeight: true
            }

            Loader {
                objectName: "actions_place"
                active: !device_row.busy
                visible: active
                Box.fixHeight: true
                sourceComponent: Component { DeviceRowActions { row: device_row } }
            }

            Loader {
                objectName: "progress_place"
                active: device_row.busy
                visible: active
                Box.fixHeight: true
                Box.preferredHeight: 32
                sourceComponent: Component { DeviceProgressRow { row: device_row } }
            }
        }
    }
}
