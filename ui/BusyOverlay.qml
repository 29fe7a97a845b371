import QtQuick

// Covers the window while device operations run: dims everything, takes every
// press and click, and shows a turning spinner above the busy text.
Rectangle {
    id: cover
    objectName: "busy_overlay"
    color: Qt.rgba(0, 0, 0, 102 / 255)
    border.width: 0

    MouseArea {
        objectName: "busy_input_guard"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onClicked: {}
    }

    Item {
        id: column
        objectName: "busy_column"
        width: Math.max(spinner_image.implicitWidth, busy_text.width)
        height: 50 + 10 + busy_text.height
        x: (cover.width - width) / 2
        y: (cover.height - height) / 2

        Item {
            id: spinner_row
            objectName: "busy_spinner"
            width: column.width
            height: 50
            // One full turn every 1.44 s: 5 degrees per 20 ms of the animation clock.
            transform: Rotation {
                id: turn
                origin.x: spinner_row.width / 2
                origin.y: 25
                NumberAnimation on angle {
                    from: 0
                    to: 360
                    duration: 1440
                    loops: Animation.Infinite
                    running: true
                }
            }

            Image {
                id: spinner_image
                anchors.fill: parent
                source: "images/spinner.png"
                fillMode: Image.PreserveAspectFit
            }
        }

        Text {
            id: busy_text
            objectName: "busy_text"
            y: 60
            width: implicitWidth
            height: implicitHeight
            text: "正在设置中,请勿触碰设备\nSetting up, Please do not touch the device"
            color: "#FFFFFF"
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.NoWrap
            Accessible.name: text
        }
    }
}
