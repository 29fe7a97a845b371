import QtQuick
import VqUi
import VqStores

// The device-upgrade page (tab "设备升级"): firmware file, method and upgrade
// time of the next upgrade, the counters of endless upgrades, one row per
// detected device that fits the chosen method, and the usage notice. The open
// method list lies over the whole page.
Item {
    id: page
    objectName: "UpgradeTab"

    // An upgrade runs on some row: the choice controls are locked.
    readonly property bool upgrade_running: DeviceStore.progress.key !== ""
    readonly property string method_text: DeviceStore.upgrade_control.method
    readonly property string file_text: DeviceStore.upgrade_control.path !== ""
                                        ? DeviceStore.upgrade_control.path : "未选择文件"
    property bool show_method_list: false
    // The time input (read by the warning condition and the tests).
    readonly property alias time_input: time_input

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0

    function file_choice_clicked() {
        DeviceStore.on_file_select(DeviceStore.upgrade_control.method)
    }

    function upgrade_time_changed(value) {
        const c = DeviceStore.upgrade_control
        DeviceStore.upgrade_control = DeviceStore.make_control(c.path, c.info, c.method, value)
    }

    // The time input's text after an edit by the user. From the first edit on
    // the input shows what the user typed (as the rule rewrites it), not the
    // stored delay: an emptied input stays empty although the delay is 0.
    function time_edited(text) {
        time_input.text = UpgradeTabFormat.time_text(text)
        upgrade_time_changed(UpgradeTabFormat.time_delay(text))
    }

    // A row of the method list was clicked: the method and its own packet
    // delay become the choice, and the input follows the stored delay again.
    function choose_method(name) {
        page.show_method_list = false
        const c = DeviceStore.upgrade_control
        DeviceStore.upgrade_control = DeviceStore.make_control(c.path, c.info, name, c.delay)
        const d = DeviceStore.on_get_packet_delay(name)
        const now = DeviceStore.upgrade_control
        DeviceStore.upgrade_control = DeviceStore.make_control(now.path, now.info, now.method, d)
        time_input.text = Qt.binding(() => String(DeviceStore.upgrade_control.delay))
    }

    VBox {
        id: page_layout
        objectName: "page_layout"
        anchors.fill: parent
        padding: 10
        spacing: 5
        alignment: Box.Stretch

        VBox {
            id: main_column
            objectName: "main_column"
            spacing: 5
            padding: 0
            alignment: Box.Stretch
            Box.minimumHeight: 0
            Box.verticalStretch: 1

            HBox {
                objectName: "file_row"
                spacing: 10
                padding: 0
                alignment: Box.Stretch
                Box.fixHeight: true

                StdButton {
                    objectName: "file_button"
                    text: "请选择升级文件"
                    implicitWidth: 150
                    enabled: !page.upgrade_running
                    onClicked: page.file_choice_clicked()
                }
                Text {
                    objectName: "file_text"
                    text: page.file_text
                    color: page.upgrade_running ? "#999999" : "#FFFFFF"
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    Box.minimumWidth: 0
                    Box.preferredWidth: 0
                    Box.horizontalStretch: 1
                }
            }

            Loader {
                objectName: "chip_note_place"
                active: UpgradeTabFormat.shows_chip_note(page.method_text)
                visible: active
                Box.fixHeight: true
                sourceComponent: Component { ChipInfoText {} }
            }

            HBox {
                objectName: "method_row"
                spacing: 5
                padding: 0
                alignment: Box.Stretch
                Box.fixHeight: true
                Box.preferredHeight: 32

                Item {
                    objectName: "method_box"
                    implicitWidth: 180
                    implicitHeight: 32
                    Box.fixWidth: true
                    Box.fixHeight: true

                    StdButton {
                        objectName: "method_button"
                        x: 0
                        y: 0
                        width: 180
                        height: 32
                        text: DeviceStore.upgrade_control.method
                        enabled: !page.upgrade_running
                        onClicked: page.show_method_list = !page.show_method_list
                    }
                    Image {
                        objectName: "drop_down_mark"
                        x: 158
                        y: 8
                        width: 16
                        height: 16
                        source: "images/drop_down.png"
                        sourceSize: Qt.size(32, 32)
                        smooth: true
                    }
                }

                HBox {
                    objectName: "time_group"
                    spacing: 10
                    padding: 0
                    alignment: Box.Stretch

                    Text {
                        objectName: "time_label"
                        text: "升级时间"
                        color: "#FFFFFF"
                        verticalAlignment: Text.AlignVCenter
                        Box.fixWidth: true
                    }
                    StdLineEdit {
                        id: time_input
                        objectName: "time_input"
                        implicitWidth: 50
                        Box.minimumWidth: 50
                        Box.preferredWidth: 50
                        Box.fixWidth: true
                        Box.fixHeight: true
                        Box.preferredHeight: 32
                        enabled: !page.upgrade_running
                        inputMethodHints: Qt.ImhDigitsOnly
                        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                        // Shows the stored delay until the user types.
                        text: String(DeviceStore.upgrade_control.delay)
                        onTextEdited: page.time_edited(text)
                    }
                    Text {
                        objectName: "unit_label"
                        text: "ms"
                        color: "#FFFFFF"
                        verticalAlignment: Text.AlignVCenter
                        Box.fixWidth: true
                    }
                    Loader {
                        objectName: "time_warning_place"
                        active: time_input.text.length === 0
                        visible: active
                        Box.fixWidth: true
                        sourceComponent: Component { UpgradeTimeWarning {} }
                    }
                }
            }

            HBox {
                objectName: "counters_row"
                spacing: 5
                padding: 0
                alignment: Box.Stretch
                Box.fixHeight: true

                StdButton {
                    objectName: "clear_button"
                    text: "清空(Clear)"
                    onClicked: DeviceStore.upgrade_count = DeviceStore.make_upgrade_count(0, 0, 0)
                }
                Text {
                    objectName: "success_count"
                    text: "Success:" + DeviceStore.upgrade_count.success
                    font.pixelSize: 14
                    color: "#FFFFFF"
                    verticalAlignment: Text.AlignVCenter
                    Box.fixWidth: true
                }
                Text {
                    objectName: "failed_count"
                    text: "Failed:" + DeviceStore.upgrade_count.failed
                    font.pixelSize: 14
                    color: "#FFFFFF"
                    verticalAlignment: Text.AlignVCenter
                    Box.fixWidth: true
                }
                Text {
                    objectName: "total_time"
                    text: "Total-time:" + DeviceStore.upgrade_count.total_time + "s"
                    font.pixelSize: 14
                    color: "#FFFFFF"
                    verticalAlignment: Text.AlignVCenter
                    Box.fixWidth: true
                }
            }

            StdScrollView {
                id: device_list
                objectName: "DeviceList"

                // The chosen method; each row decides from it whether it is shown.
                readonly property string method: DeviceStore.upgrade_control.method

                Box.minimumHeight: 50
                Box.verticalStretch: 1

                VBox {
                    id: row_stack
                    objectName: "row_stack"
                    spacing: 0
                    padding: 0
                    alignment: Box.Stretch

                    Repeater {
                        objectName: "device_repeater"
                        model: DeviceStore.device_list
                        delegate: DeviceRow {
                            device: modelData
                            index: model.index
                            method: device_list.method
                        }
                    }
                }
            }
        }

        VBox {
            objectName: "usage_notice"
            spacing: 0
            padding: 0
            Box.fixHeight: true

            Text {
                objectName: "usage_notice_zh"
                text: "使用该软件的时候, 请勿打开驱动软件、网页驱动、升级工具以及其他VQ的测试软件"
                color: "#FF0000"
                font.pixelSize: 16
                wrapMode: Text.WordWrap
                Box.fixHeight: true
            }
            Text {
                objectName: "usage_notice_en"
                text: "When using this software, do not open driver software, web drivers, upgrade tools, or other VQ testing software"
                color: "#FF0000"
                font.pixelSize: 16
                wrapMode: Text.WordWrap
                Box.fixHeight: true
            }
        }
    }

    Loader {
        objectName: "method_list_place"
        active: page.show_method_list
        visible: active
        x: 0
        y: 0
        width: page.width
        height: page.height
        sourceComponent: Component {
            MethodListPanel {
                onClosed: page.show_method_list = false
                onChosen: (name) => page.choose_method(name)
            }
        }
    }
}
