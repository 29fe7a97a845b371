import QtQuick
import QtQuick.Controls
import VqUi
import VqStores

// The progress of the running upgrade, in place of a block's actions: a
// framed 32 px bar with the whole percentage centred over it.
Rectangle {
    id: frame
    objectName: "ControlProgressRow"

    color: "transparent"
    border.width: 1
    border.color: "#005FB8"
    radius: 4

    implicitWidth: percent.width
    implicitHeight: 32
    Box.minimumWidth: percent.width
    Box.fixHeight: true

    Rectangle {
        id: clip_region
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
