import QtQuick
import QtQuick.Controls
import VqUi
import VqStores

// The page of the tab "霍尔轴测试": choose a detected Hall-effect keyboard, set
// its key travel, start and stop travel calibration, start travel simulation
// (and watch the reported travel while it runs), restore its defaults and set
// its lighting colour. Every action goes to the selected device through one
// HallStore callback; the page talks to no device itself.
VBox {
    id: page
    objectName: "HallTestPage"

    // The device of the last clicked row (an empty vid: none chosen yet). A
    // copy: it outlives the rows.
    property var selected_device: DeviceStore.empty_row()
    // The travel step of the slider, a whole number from 0 to 48.
    property real travel: 36
    // The lighting colours offered, in this order.
    readonly property var colors: ["#FF0000", "#00FF00", "#0000FF", "#FFFFFF"]

    readonly property bool simulating: HallStore.key_travel.active
    readonly property bool has_device: page.selected_device.vid !== ""
    readonly property string no_device_text: "请先选择设备"

    // A travel simulation must always be stoppable: when the page was entered
    // again during a simulation, no device is selected yet, so the rows stay
    // usable until one is chosen; after that they are locked.
    readonly property bool rows_locked: page.simulating && page.has_device

    // The travel as the integer the device gets: truncated toward zero,
    // saturated to 32 bits, 0 for a value that is no number.
    function travel_step(value) {
        if (isNaN(value)) return 0
        return Math.max(-2147483648, Math.min(2147483647, Math.trunc(value)))
    }

    // The guard of every action: the selected device, or null after asking
    // the user to choose one.
    function device_or_warn() {
        if (page.selected_device.vid === "") {
            LoadStore.load_text = page.no_device_text
            return null
        }
        return page.selected_device
    }

    padding: 10
    spacing: 10
    alignment: Box.Stretch

    StdScrollView {
        id: device_list
        objectName: "hall_device_list"
        Box.fixHeight: true
        Box.preferredHeight: 120
        Box.minimumWidth: 0

        VBox {
            id: device_rows
            objectName: "hall_device_rows"
            spacing: 2
            padding: 0
            alignment: Box.Stretch

            Repeater {
                objectName: "hall_device_repeater"
                model: DeviceStore.device_list
                delegate: DeviceSelector {
                    device: modelData
                    index: model.index
                    selected: page.selected_device
                    locked: page.rows_locked
                    onChosen: (record) => { page.selected_device = record }
                }
            }
        }
    }

    HBox {
        id: colour_row
        objectName: "colour_row"
        spacing: 5
        padding: 0
        alignment: Box.Stretch

        Repeater {
            objectName: "colour_repeater"
            model: page.colors
            delegate: ColorSwatch {
                color: modelData
                device: page.selected_device
                disabled: page.simulating
                no_device_text: page.no_device_text
            }
        }
    }

    HBox {
        id: travel_row
        objectName: "travel_row"
        spacing: 5
        padding: 0
        alignment: Box.Stretch

        Slider {
            id: travel_slider
            objectName: "travel_slider"
            from: 0
            to: 48
            // The pointer moves the value continuously (a step size would round
            // it to the nearest whole number first); the changed handler
            // floors it. The arrow keys step one whole unit.
            stepSize: 0
            snapMode: Slider.NoSnap
            Keys.onLeftPressed: page.travel = Math.max(travel_slider.from, page.travel - 1)
            Keys.onRightPressed: page.travel = Math.min(travel_slider.to, page.travel + 1)
            value: page.travel
            enabled: !page.simulating
            Box.preferredWidth: 200
            Box.fixWidth: true
            Box.minimumHeight: 20
            Box.preferredHeight: 20
            // Every reported value is floored, the slider's own included: a drag
            // that stays within one whole number (35.2, then 35.7) leaves
            // travel unchanged, so the binding alone would keep the fraction.
            onValueChanged: {
                const whole = Math.floor(value)
                page.travel = whole
                if (value !== whole)
                    value = Qt.binding(() => page.travel)
            }
        }

        StdButton {
            id: travel_button
            objectName: "travel_button"
            text: "行程设置到最高" + ((page.travel + 2.0) / 10.0) + "mm"
            enabled: !page.simulating
            onClicked: {
                const device = page.device_or_warn()
                if (device === null) return
                HallStore.on_set_travel(device, page.travel_step(page.travel))
            }
        }
    }

    HBox {
        id: action_row
        objectName: "action_row"
        spacing: 5
        padding: 0
        alignment: Box.Stretch

        StdButton {
            objectName: "calibrate_button"
            text: HallStore.calibrating ? "停止行程校准" : "开始行程校准"
            enabled: !page.simulating
            onClicked: {
                const device = page.device_or_warn()
                if (device === null) return
                HallStore.on_calibrate_travel(device, !HallStore.calibrating)
            }
        }
        StdButton {
            objectName: "start_simulation_button"
            text: "开始行程模拟"
            enabled: !page.simulating
            onClicked: {
                const device = page.device_or_warn()
                if (device === null) return
                HallStore.on_start_report(device)
            }
        }
        StdButton {
            objectName: "restore_defaults_button"
            text: "恢复默认"
            enabled: !page.simulating
            onClicked: {
                const device = page.device_or_warn()
                if (device === null) return
                HallStore.on_set_reset(device)
            }
        }
    }

    Loader {
        objectName: "simulation_place"
        active: page.simulating
        visible: active
        Box.fixWidth: true
        Box.fixHeight: true
        sourceComponent: Component {
            TravelSimulationPanel {
                device: page.selected_device
                no_device_text: page.no_device_text
            }
        }
    }

    Text {
        objectName: "status_line"
        text: HallStore.status_text
        color: "#FFFF00"
        font.pixelSize: 18
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.NoWrap
        elide: Text.ElideNone
        clip: true
        Box.fixHeight: true
        Box.minimumWidth: Math.ceil(implicitWidth)
    }
}
