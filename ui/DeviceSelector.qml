import QtQuick
import VqUi
import VqStores

// One row of the Hall page's device list: a standard button naming the
// device (title, vendor id, product id). It is drawn highlighted while the
// page's selected device equals its record in every field, and a click
// chooses its device. The row keeps no state of its own.
StdButton {
    id: row
    objectName: "DeviceSelector"

    // The row's device record and its place in DeviceStore.device_list.
    property var device: DeviceStore.empty_row()
    property int index: 0
    // The page's selected device record.
    property var selected: DeviceStore.empty_row()
    // The page locks the rows during a travel simulation.
    property bool locked: false

    // The row's device was clicked; the page makes it the selected device.
    signal chosen(var device)

    // QML cannot read a row's one-byte kind; the title rule reads it, and with
    // equal device ids equal titles mean equal kinds (device, receiver, boot).
    readonly property string title_text: ControlFormat.title_text(row.device)

    text: row.title_text + ", VID: " + row.device.vid + ", PID: " + row.device.pid
    highlighted: row.selected.method === row.device.method
                 && row.selected.info === row.device.info
                 && row.selected.path === row.device.path
                 && row.selected.pid === row.device.pid
                 && row.selected.label === row.device.label
                 && row.selected.vid === row.device.vid
                 && row.selected.dev_id === row.device.dev_id
                 && ControlFormat.title_text(row.selected) === row.title_text
    enabled: !row.locked

    // 32 px high and as wide as the list, whatever the text.
    Box.fixWidth: false
    Box.minimumWidth: 0
    Box.horizontalStretch: 0

    onClicked: row.chosen(row.device)
}
