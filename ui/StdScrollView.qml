import QtQuick
import QtQuick.Controls
import VqUi

// The standard scroll view: at least 50 x 50 px, stretch 1 both ways and no
// preferred size of its own. Its one content item is shown in the whole
// rectangle and sized to the larger of the visible size and the content's
// minimum size (a box's minimum, otherwise its implicit size). 14 px scroll
// bars lie over the right and bottom edges, each shown only while the content
// is larger than the view in its direction.
Item {
    id: view

    // The content item (declared as the view's child).
    default property Item content: null
    readonly property alias flickable: flick
    readonly property real bar_size: 14
    readonly property real content_minimum_width: content
        ? (content.minimumWidth !== undefined ? content.minimumWidth : content.implicitWidth) : 0
    readonly property real content_minimum_height: content
        ? (content.minimumHeight !== undefined ? content.minimumHeight : content.implicitHeight) : 0

    Box.minimumWidth: 50
    Box.minimumHeight: 50
    Box.preferredWidth: 0
    Box.preferredHeight: 0
    Box.horizontalStretch: 1
    Box.verticalStretch: 1

    Flickable {
        id: flick
        objectName: "scroll_flickable"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: Math.max(width, view.content_minimum_width)
        contentHeight: Math.max(height, view.content_minimum_height)

        ScrollBar.vertical: ScrollBar {
            id: vertical_bar
            objectName: "vertical_bar"
            parent: view
            x: view.width - width
            y: 0
            width: view.bar_size
            height: view.height - (horizontal_bar.visible ? horizontal_bar.height : 0)
            policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        ScrollBar.horizontal: ScrollBar {
            id: horizontal_bar
            objectName: "horizontal_bar"
            parent: view
            x: 0
            y: view.height - height
            width: view.width - (vertical_bar.visible ? vertical_bar.width : 0)
            height: view.bar_size
            policy: flick.contentWidth > flick.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
    }

    Binding {
        when: view.content !== null
        target: view.content
        property: "parent"
        value: flick.contentItem
    }
    Binding {
        when: view.content !== null
        target: view.content
        property: "width"
        value: flick.contentWidth
    }
    Binding {
        when: view.content !== null
        target: view.content
        property: "height"
        value: flick.contentHeight
    }
}
