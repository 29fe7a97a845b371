import QtQuick
import VqUi
import VqStores

// The action row of a device block: the device-level upgrade button, or one
// button per firmware part while merge upgrade is off (never for a device in
// boot mode), flush against the row's right end.
HBox {
    id: actions
    objectName: "ControlActions"

    property var device: DeviceStore.empty_row()
    property bool upgrading: false
    readonly property bool device_level: DeviceStore.merge_upgrade || ControlFormat.is_boot_device(device)

    spacing: 5
    padding: 0
    alignment: Box.End

    Loader {
        objectName: "upgrade_button_place"
        active: actions.device_level
        visible: active
        sourceComponent: Component {
            ControlUpgradeButton {
                device: actions.device
                upgrading: actions.upgrading
            }
        }
    }

    Loader {
        objectName: "item_list_place"
        active: !actions.device_level
        visible: active
        Box.fixWidth: true
        sourceComponent: Component {
            ControlItemList {
                device: actions.device
                upgrading: actions.upgrading
            }
        }
    }
}
