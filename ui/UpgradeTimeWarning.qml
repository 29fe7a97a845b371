import QtQuick

// Shown after "ms" while the upgrade-time input is empty.
Text {
    objectName: "UpgradeTimeWarning"
    text: "*升级时间不能为空"
    color: "#FF0000"
    verticalAlignment: Text.AlignVCenter
}
