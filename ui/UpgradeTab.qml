import QtQuick
import VqStores

// Placeholder until the page is built.
Item {
    objectName: "UpgradeTab"
}
