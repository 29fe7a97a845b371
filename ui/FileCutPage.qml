import QtQuick
import VqUi
import VqStores

// The file-cut page ("文件截取"): seven firmware slots in a scroll view, each
// with its file and cut position, and below them the archive-name input and
// the button that hands the name and all seven slots to the ZIP packing.
//
// The page's whole state is `files` (a UiFileCut) and `zip_name`. Every slot
// handler reads `files` whole and assigns a new record; the page validates
// nothing.
VBox {
    id: page
    objectName: "FileCutPage"

    readonly property FileCutSlotTable slot_table: FileCutSlotTable {}
    property var files: slot_table.default_record()
    property string zip_name: ""

    readonly property string zip_button_text: "生成 ZIP "
    readonly property string zip_name_placeholder: "请输入设备ID(或压缩包名称)"

    // File-choice handler of a slot (page order 0..6): asks FileStore for a
    // file and stores the answer, also an empty one (a cancelled dialog
    // clears the slot). The record is read before the dialog opens.
    function select_file(slot) {
        const before = page.files
        const path = FileStore.on_select_file()
        page.files = slot_table.with_file(before, slot, path)
    }

    // Cut-position handler of a slot: stores the text unchanged.
    function set_offset(slot, text) {
        page.files = slot_table.with_offset(page.files, slot, text)
    }

    function create_zip() {
        FileStore.on_create_file_zip(page.zip_name, page.files)
    }

    padding: 10
    spacing: 10
    alignment: Box.Stretch

    TextMetrics {
        id: ellipsis_metrics
        text: "…"
    }

    StdScrollView {
        id: slot_scroll
        objectName: "slot_scroll"

        VBox {
            id: slot_list
            objectName: "slot_list"
            spacing: 5
            padding: 0
            alignment: Box.Stretch

            Repeater {
                objectName: "slot_repeater"
                model: page.slot_table.slots.length
                delegate: FileCutSlot {
                    required property int index
                    slot: index
                    button_text: page.slot_table.slots[index].button_text
                    placeholder: page.slot_table.placeholder(index)
                    file_text: page.slot_table.file_text(page.files, index)
                    ellipsis_width: Math.ceil(ellipsis_metrics.advanceWidth)
                    onSlot_clicked: page.select_file(index)
                    onOffset_edited: text => page.set_offset(index, page.slot_table.edited_offset(index, text))
                }
            }
        }
    }

    HBox {
        id: bottom_row
        objectName: "bottom_row"
        spacing: 10
        padding: 0
        alignment: Box.End
        Box.fixHeight: true

        StdLineEdit {
            objectName: "zip_name_input"
            placeholderText: page.zip_name_placeholder
            Box.preferredWidth: 200
            Box.fixWidth: true
            onTextEdited: page.zip_name = text
        }

        StdButton {
            objectName: "zip_button"
            text: page.zip_button_text
            onClicked: page.create_zip()
        }
    }
}
