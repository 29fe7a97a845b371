import QtQuick
import VqUi
import VqStores

// One upgrade button per firmware part of DeviceStore.control_names, left to
// right, 5 px apart.
HBox {
    id: list
    objectName: "ControlItemList"

    property var device: DeviceStore.empty_row()
    property bool upgrading: false

    spacing: 5
    padding: 0
    alignment: Box.Stretch

    Repeater {
        model: DeviceStore.control_names
        delegate: ControlItemButton {
            control_name: modelData
            device: list.device
            upgrading: list.upgrading
        }
    }
}
