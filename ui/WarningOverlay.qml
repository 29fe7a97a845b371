import QtQuick

// The notice shown while another program holds the driver-tool port: seven
// lines and a prompt whose click asks the main window to check again.
Item {
    id: overlay
    objectName: "warning_overlay"
    width: 700
    height: 240

    signal recheck_clicked()

    readonly property real spacing: 5
    readonly property real prompt_height: prompt_text.height + 16
    readonly property real column_width: Math.max(line1.width, line2.width, line3.width, line4.width,
                                                  line5.width, line6.width, line7.width, prompt_text.width)
    readonly property real column_height: line1.height + line2.height + line3.height + line4.height
                                           + line5.height + line6.height + line7.height + prompt_height
                                           + 7 * spacing

    Item {
        id: column
        objectName: "warning_column"
        x: (700 - width) / 2
        y: (240 - height) / 2
        width: overlay.column_width
        height: overlay.column_height

        WarningLine { id: line1; objectName: "warning_line_1"; y: 0; text: "警告Warn!!!!!!!"; font.pixelSize: 20 }
        WarningLine { id: line2; objectName: "warning_line_2"; y: line1.y + line1.height + overlay.spacing
            text: "当前检测到tavlo_driver.exe正在运行。" }
        WarningLine { id: line3; objectName: "warning_line_3"; y: line2.y + line2.height + overlay.spacing
            text: "请先关闭驱动、网页驱动、升级工具以及其他VQ测试工具后。" }
        WarningLine { id: line4; objectName: "warning_line_4"; y: line3.y + line3.height + overlay.spacing
            text: "重新打开该软件使用" }
        WarningLine { id: line5; objectName: "warning_line_5"; y: line4.y + line4.height + overlay.spacing
            text: "It has been detected that tavlo-driver.exe is currently running." }
        WarningLine { id: line6; objectName: "warning_line_6"; y: line5.y + line5.height + overlay.spacing
            text: "Please close the driver, webpage driver, upgrade tool, and other VQ testing tools first." }
        WarningLine { id: line7; objectName: "warning_line_7"; y: line6.y + line6.height + overlay.spacing
            text: "Reopen the software to use" }

        Item {
            id: prompt
            objectName: "recheck_prompt"
            x: 0
            y: line7.y + line7.height + overlay.spacing
            width: overlay.column_width
            height: overlay.prompt_height
            opacity: touch.pressed ? 0.8 : 1.0
            Behavior on opacity { NumberAnimation { duration: 100; easing.type: Easing.Linear } }

            Rectangle {
                anchors.fill: parent
                color: "#005FB8"
                radius: 4
                border.width: 0

                MouseArea {
                    id: touch
                    objectName: "recheck_touch"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: overlay.recheck_clicked()
                }

                Text {
                    id: prompt_text
                    objectName: "recheck_text"
                    x: (overlay.column_width - width) / 2
                    y: 8
                    width: implicitWidth
                    height: implicitHeight
                    text: "完成上述操作可以点击此处进入软件\n(Complete the above steps, you can click here to enter the software)"
                    color: "#FFFFFF"
                    font.pixelSize: 12
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.name: text
                }
            }
        }
    }
}
