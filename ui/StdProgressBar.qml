import QtQuick
import QtQuick.Controls

// The standard progress indicator, made to sit in a bordered, rounded frame of
// its own size (x 0, y 0, the frame's width and height). It draws only inside
// the frame's border, in the frame's rounded inner outline, so the border and
// its corners stay visible at every value. The track is nearly black and the
// done part green; white text reads on both (contrast above 4.5 : 1), and the
// done part stands out from the track and from a black window (above 3 : 1).
ProgressBar {
    id: control

    // The border width and corner radius of the frame the indicator fills.
    property real frameBorder: 1
    property real frameRadius: 4

    readonly property color trackColor: "#202020"
    readonly property color barColor: "#2E7D32"
    // The corner radius of the frame's inside, where track and bar end.
    readonly property real innerRadius: Math.max(0, frameRadius - frameBorder)

    from: 0
    to: 1
    padding: frameBorder
    topInset: frameBorder
    bottomInset: frameBorder
    leftInset: frameBorder
    rightInset: frameBorder

    background: Rectangle {
        objectName: "progress_track"
        color: control.trackColor
        radius: control.innerRadius
    }

    // The done part is the whole rounded inside cut off straight at the value,
    // never a rounded bar of its own width: a rounded bar narrower than its two
    // corners would bulge out of the outline at small values.
    contentItem: Item {
        Item {
            objectName: "progress_done"
            width: parent.width * control.visualPosition
            height: parent.height
            clip: true

            Rectangle {
                width: control.availableWidth
                height: control.availableHeight
                color: control.barColor
                radius: control.innerRadius
            }
        }
    }
}
