import QtQuick
import QtQuick.Controls
import VqUi
import VqStores

// The progress of the device row being upgraded: a framed 32 px bar with the
// whole percentage centred over it and, during an endless upgrade, "Stop(∞)".
HBox {
    id: progress_row
    objectName: "DeviceProgressRow"

    // The DeviceRow this progress belongs to.
    property Item row: null

    spacing: 2
    padding: 0
    alignment: Box.Stretch

    Rectangle {
        id: frame
        objectName: "progress_box"
        color: "transparent"
        border.width: 1
        border.color: "#005FB8"
        radius: 4
        implicitWidth: percent.width
        implicitHeight: 32
        Box.minimumWidth: percent.width
        Box.horizontalStretch: 1
        Box.fixHeight: true

        Rectangle {
            objectName: "progress_clip"
            x: 0
            y: 0
            width: frame.width
            height: frame.height
            color: "transparent"
            radius: 4
            clip: true

            StdProgressBar {
                objectName: "progress_bar"
                frameBorder: frame.border.width
                frameRadius: frame.radius
                x: 0
                y: 0
                width: frame.width
                height: 32
                value: DeviceStore.progress.value
            }

            Text {
                id: percent
                objectName: "progress_text"
                text: ControlFormat.percent_text(DeviceStore.progress.value)
                color: "#FFFFFF"
                font.pixelSize: 16
                width: Math.ceil(implicitWidth)
                height: Math.ceil(implicitHeight)
                x: (frame.width - width) / 2
                y: (32 - height) / 2
            }
        }
    }

    Loader {
        objectName: "stop_place"
        active: progress_row.row ? progress_row.row.endless : false
        visible: active
        Box.fixWidth: true
        Box.fixHeight: true
        sourceComponent: Component { StopEndlessButton {} }
    }
}
