import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: root
    property string version: ""
    property bool tab_mode: false
    property bool tool_running: false
    title: "VQ Upgrade Tool " + version
    minimumWidth: 700
    minimumHeight: 500
    width: 700
    height: 500
}
