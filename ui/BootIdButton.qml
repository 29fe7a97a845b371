import QtQuick
import VqUi
import VqStores

// The boot-id query of a device row in its boot loader.
StdButton {
    id: button
    objectName: "BootIdButton"

    property Item actions: null

    text: "Get Boot ID"
    enabled: actions ? !actions.locked : false
    onClicked: DeviceStore.on_get_boot_id(actions.device)
}
