import QtQml
import VqStores

// The seven firmware slots of the file-cut page and the record edits of its
// slot handlers. The table is the one place that says which slot has which
// button text, default cut position and record field; the placeholder of a
// slot's cut-position input is built from its default.
//
// Every edit reads the whole record and returns a new one in which one text is
// replaced; the other thirteen texts are carried over unchanged.
QtObject {
    id: table

    // Page order, top to bottom. `key` names the slot's field of UiFileCut.
    readonly property var slots: [
        { key: "usb", button_text: "USB FW", default_offset: "5000" },
        { key: "rf", button_text: "RF FW", default_offset: "10000" },
        { key: "nordic", button_text: "Nordic FW", default_offset: "0" },
        { key: "mled", button_text: "MLED FW", default_offset: "10000" },
        { key: "oled", button_text: "OLED FW", default_offset: "10000" },
        { key: "touchscreen", button_text: "TouchScreen FW", default_offset: "10000" },
        { key: "flash", button_text: "Flash FW", default_offset: "0" }
    ]

    // The fields of UiFileCut in the record's own order.
    readonly property var record_fields: ["flash", "mled", "nordic", "oled", "rf", "touchscreen", "usb"]

    readonly property string no_file_text: "未选择文件"
    readonly property string placeholder_prefix: "截取位置(默认0x"
    readonly property string placeholder_suffix: ")"

    function placeholder(slot) {
        return placeholder_prefix + slots[slot].default_offset + placeholder_suffix
    }

    // The record a new page starts from: no files, every default cut position.
    function default_record() {
        const parts = record_fields.map(field => {
            const slot = slots.find(s => s.key === field)
            return FileStore.make_file_cut_slot("", slot.default_offset)
        })
        return FileStore.make_file_cut(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6])
    }

    // A copy of `record` whose slot holds {file, offset}.
    function with_slot(record, slot, file, offset) {
        const key = slots[slot].key
        const parts = record_fields.map(field => field === key
                                        ? FileStore.make_file_cut_slot(file, offset)
                                        : FileStore.make_file_cut_slot(record[field].file, record[field].offset))
        return FileStore.make_file_cut(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6])
    }

    // A copy of `record` with the slot's file replaced (a cancelled dialog
    // gives the empty text, which clears the slot).
    function with_file(record, slot, file) {
        return with_slot(record, slot, file, record[slots[slot].key].offset)
    }

    // A copy of `record` with the slot's cut position replaced, unchanged.
    function with_offset(record, slot, offset) {
        return with_slot(record, slot, record[slots[slot].key].file, offset)
    }

    // What an edit of the slot's cut-position input stores: the text as it is,
    // or the slot's default when the input is empty.
    function edited_offset(slot, text) {
        return text.length === 0 ? slots[slot].default_offset : text
    }

    // The text shown beside the slot's button.
    function file_text(record, slot) {
        const file = record[slots[slot].key].file
        return file.length === 0 ? no_file_text : file
    }
}
