import QtQuick
import VqUi
import VqStores

// The buttons of a device row that is not being upgraded, flush against the
// row's right end: the queries (or "Get Boot ID" for a device in its boot
// loader) and "Upgrade".
HBox {
    id: action_line
    objectName: "DeviceRowActions"

    // The DeviceRow this line belongs to.
    property Item row: null
    readonly property var device: row ? row.device : DeviceStore.empty_row()
    readonly property bool locked: row ? row.locked : true
    readonly property bool boot: ControlFormat.is_boot_device(device)
    // Upgrades need a packet delay.
    readonly property bool can_upgrade: !locked && DeviceStore.upgrade_control.delay !== 0

    spacing: 5
    padding: 0
    alignment: Box.End

    // One upgrade of the row's device with the page's file, method and delay.
    function start_upgrade(endless) {
        action_line.row.endless = endless
        const c = DeviceStore.upgrade_control
        DeviceStore.on_loop_upgrade(action_line.device, DeviceStore.make_upgrade("", c.path, c.method, c.delay, endless))
    }

    Loader {
        objectName: "query_place"
        active: !action_line.boot
        visible: active
        Box.fixWidth: true
        sourceComponent: Component { DeviceQueryButtons { actions: action_line } }
    }

    Loader {
        objectName: "boot_place"
        active: action_line.boot
        visible: active
        Box.fixWidth: true
        sourceComponent: Component { BootIdButton { actions: action_line } }
    }

    StdButton {
        objectName: "upgrade_button"
        text: "Upgrade"
        enabled: action_line.can_upgrade
        onClicked: action_line.start_upgrade(false)
    }
}
