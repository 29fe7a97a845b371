import QtQuick
import VqUi
import VqStores

// The queries and the endless upgrade of a device row that is not in its
// boot loader.
HBox {
    id: group
    objectName: "DeviceQueryButtons"

    property Item actions: null

    spacing: 5
    padding: 0
    alignment: Box.Stretch
    Box.fixWidth: true
    Box.fixHeight: true

    StdButton {
        objectName: "version_button"
        text: "Get Verison"
        enabled: group.actions ? !group.actions.locked : false
        onClicked: {
            const c = DeviceStore.upgrade_control
            DeviceStore.on_get_verison(group.actions.device,
                                       DeviceStore.make_upgrade("", "", c.method, c.delay, false))
        }
    }
    StdButton {
        objectName: "address_button"
        text: "Get Address"
        enabled: group.actions ? !group.actions.locked : false
        onClicked: DeviceStore.on_get_pair_address(group.actions.device)
    }
    StdButton {
        objectName: "endless_button"
        text: "Upgrade(∞)"
        enabled: group.actions ? group.actions.can_upgrade : false
        onClicked: group.actions.start_upgrade(true)
    }
}
