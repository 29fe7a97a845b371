import QtQuick
import QtQuick.Controls
import VqStores

// The main window: the root properties, the warning overlay, the content area
// with the face of the tool, and the busy and message overlays, in this
// drawing order.
ApplicationWindow {
    id: root
    objectName: "main_window"

    property string version: ""
    property bool tab_mode: false
    property bool tool_running: false
    // Height of the content area; the tab pages take it as their height.
    readonly property real content_height: tool_running ? 240 : height

    // The root callback; the program connects its handler to it.
    signal on_recheck_tool()

    title: "VQ Upgrade Tool " + version
    minimumWidth: 700
    minimumHeight: 500
    width: 700
    height: 500
    color: Qt.rgba(0, 0, 0, 127 / 255)
    font.family: "OPPOSans"

    Loader {
        id: warning_place
        objectName: "warning_place"
        active: root.tool_running
        visible: active
        x: (root.width - 700) / 2
        y: (root.height - 240) / 2
        width: 700
        height: 240
        sourceComponent: Component {
            WarningOverlay {
                onRecheck_clicked: root.on_recheck_tool()
            }
        }
    }

    Item {
        id: content_area
        objectName: "content_area"
        x: 0
        width: root.width
        height: root.content_height
        y: (root.height - height) / 2
        visible: !root.tool_running

        // Exactly one face exists; it stands at the top of the area, at least
        // 700 px wide, and takes the area's height (the panel's preferred
        // height is the height it is given; the tabs are fixed to it).
        Loader {
            id: control_place
            objectName: "control_place"
            active: !root.tab_mode
            visible: active
            width: Math.max(700, content_area.width)
            height: content_area.height
            sourceComponent: Component { ControlUpgradeList {} }
        }

        Loader {
            id: tabs_place
            objectName: "tabs_place"
            active: root.tab_mode
            visible: active
            width: Math.max(700, content_area.width)
            height: content_area.height
            sourceComponent: Component { MainTabs {} }
        }
    }

    Loader {
        id: busy_place
        objectName: "busy_place"
        active: LoadStore.load_list.length > 0
        visible: active
        width: root.width
        height: root.height
        sourceComponent: Component { BusyOverlay {} }
    }

    Loader {
        id: message_place
        objectName: "message_place"
        active: LoadStore.load_text !== ""
        visible: active
        width: root.width
        height: root.height
        sourceComponent: Component { MessageOverlay {} }
    }
}
