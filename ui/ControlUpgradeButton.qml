import QtQuick
import VqUi
import VqStores

// Upgrades the whole device ("Boot Upgrade" for a device in boot mode).
StdButton {
    id: button
    objectName: "ControlUpgradeButton"

    property var device: DeviceStore.empty_row()
    property bool upgrading: false

    text: ControlFormat.is_boot_device(device) ? "Boot Upgrade" : "Upgrade"
    enabled: !upgrading
    onClicked: DeviceStore.on_start_upgrade(device, DeviceStore.make_upgrade("", "", "", -1, false))
}
