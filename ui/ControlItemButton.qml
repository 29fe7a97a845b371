import QtQuick
import VqUi
import VqStores

// Upgrades one firmware part of the device; the text is the part's name.
StdButton {
    id: button
    objectName: "ControlItemButton"

    property string control_name: ""
    property var device: DeviceStore.empty_row()
    property bool upgrading: false

    text: control_name
    enabled: !upgrading
    onClicked: DeviceStore.on_start_upgrade(device, DeviceStore.make_upgrade(control_name, "", "", -1, false))
}
