import QtQuick
import VqUi

// One firmware slot of the file-cut page: the slot button with the chosen
// file's text beside it, the cut-position input and a thin translucent line.
// The slot keeps no state: it shows `file_text` and reports clicks and edits.
VBox {
    id: slot_block
    objectName: "slot_block"

    property int slot: 0
    property string button_text
    property string placeholder
    property string file_text
    // The width of the ellipsis of an elided file text (the file text's least width).
    property real ellipsis_width: 0

    signal slot_clicked()
    signal offset_edited(string text)

    spacing: 5
    padding: 0
    alignment: Box.Stretch

    HBox {
        id: button_row
        objectName: "button_row"
        spacing: 0
        padding: 0
        alignment: Box.Stretch
        Box.fixHeight: true

        HBox {
            id: inner_row
            objectName: "inner_row"
            spacing: 10
            padding: 0
            alignment: Box.Stretch

            StdButton {
                objectName: "slot_button"
                text: slot_block.button_text
                Box.preferredWidth: 150
                onClicked: slot_block.slot_clicked()
            }

            Text {
                id: file_label
                objectName: "file_text"
                text: slot_block.file_text
                color: "#FFFFFF"
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                Box.minimumWidth: Math.min(Math.ceil(implicitWidth), slot_block.ellipsis_width)
                Box.horizontalStretch: 0
                Box.minimumHeight: Math.ceil(implicitHeight)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    StdLineEdit {
        objectName: "offset_input"
        placeholderText: slot_block.placeholder
        Box.minimumHeight: 32
        Box.preferredHeight: 32
        Box.maximumHeight: 32
        Box.fixHeight: true
        onTextEdited: slot_block.offset_edited(text)
    }

    Rectangle {
        objectName: "slot_separator"
        color: Qt.rgba(1, 1, 1, 0x4C / 255)
        Box.minimumHeight: 2
        Box.maximumHeight: 2
        Box.preferredHeight: 0
        Box.verticalStretch: 1
    }
}
