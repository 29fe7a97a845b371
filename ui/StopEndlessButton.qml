import QtQuick
import VqUi
import VqStores

// Ends the endless upgrade after its current cycle.
StdButton {
    objectName: "StopEndlessButton"
    text: "Stop(∞)"
    onClicked: DeviceStore.on_stop_loop_upgrade()
}
