import QtQuick
import VqStores

// The file information of the chosen firmware, one line in the page's main
// column, shown for the methods whose files carry a chip model.
Text {
    objectName: "ChipInfoText"
    text: DeviceStore.upgrade_control.info
    color: "#FFFFFF"
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
    wrapMode: Text.NoWrap
}
