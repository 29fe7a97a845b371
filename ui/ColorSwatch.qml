import QtQuick
import VqUi
import VqStores

// One lighting colour of the Hall page: a 32 x 32 square of its colour. A
// click sends the colour to the device the page has selected; without a
// selected device it asks the user to choose one. It looks the same in every
// state.
Rectangle {
    id: swatch
    objectName: "ColorSwatch"

    // The device the colour goes to (an empty vid: none selected).
    property var device: DeviceStore.empty_row()
    // While true the swatch ignores clicks.
    property bool disabled: false
    // The message shown when no device is selected (the page's text).
    property string no_device_text: ""

    width: 32
    height: 32
    implicitWidth: 32
    implicitHeight: 32
    radius: 3
    border.width: 0
    Box.fixWidth: true
    Box.fixHeight: true

    MouseArea {
        objectName: "swatch_area"
        x: 0
        y: 0
        width: 32
        height: 32
        enabled: !swatch.disabled
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (swatch.device.vid === "") {
                LoadStore.load_text = swatch.no_device_text
                return
            }
            HallStore.on_set_color(swatch.device, swatch.color)
        }
    }
}
