import QtQuick
import QtQuick.Controls
import VqUi
import VqStores

// Shown while a travel simulation runs: the key travel the keyboard reports,
// as a bar in a 300 px frame, and the button that ends the simulation. The
// button is never disabled.
HBox {
    id: panel
    objectName: "TravelSimulationPanel"

    // The device the stop command goes to (the page's selected device).
    property var device: DeviceStore.empty_row()
    // The message shown when no device is selected (the page's text).
    property string no_device_text: ""

    spacing: 5
    padding: 0
    alignment: Box.Stretch

    Rectangle {
        id: frame
        objectName: "travel_frame"
        implicitWidth: 300
        implicitHeight: 32
        color: "#6C6C6C"
        border.width: 1
        border.color: "#005FB8"
        radius: 4
        clip: true
        Box.fixWidth: true
        Box.fixHeight: true

        StdProgressBar {
            objectName: "travel_bar"
            frameBorder: frame.border.width
            frameRadius: frame.radius
            x: 0
            y: 0
            width: 300
            height: 32
            value: HallStore.key_travel.value
        }
    }

    StdButton {
        objectName: "stop_simulation_button"
        text: "停止行程模拟"
        onClicked: {
            if (panel.device.vid === "") {
                LoadStore.load_text = panel.no_device_text
                return
            }
            HallStore.on_stop_report(panel.device)
        }
    }
}
