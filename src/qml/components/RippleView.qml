import QtQuick

// Expanding rings around a child: `rings` rings share one cycle of `cycleMs`, evenly staggered,
// each growing from minRadius to maxRadius while it fades. The first cycle starts `delayMs`
// after the view is shown and the cycles repeat without end. A maxRadius of 0 draws nothing.
Item {
    id: ripple
    property int rings: 3
    property int cycleMs: 1800
    property int delayMs: 300
    property real minRadius: 0
    property real maxRadius: 0
    property color color: "#4CAF50"
    property real progress: 0
    readonly property bool running: cycle.running
    default property alias content: holder.data

    Timer {
        id: firstCycle
        interval: ripple.delayMs
        running: ripple.visible
        onTriggered: cycle.start()
    }

    NumberAnimation {
        id: cycle
        target: ripple
        property: "progress"
        from: 0
        to: 1
        duration: ripple.cycleMs
        loops: Animation.Infinite
    }

    Repeater {
        model: ripple.rings
        Rectangle {
            required property int index
            readonly property real phase: (ripple.progress + index / ripple.rings) % 1
            readonly property real r: ripple.maxRadius <= 0 ? 0
                                      : ripple.minRadius + (ripple.maxRadius - ripple.minRadius) * phase
            objectName: "rippleRing"
            visible: r > 0 && cycle.running
            width: 2 * r
            height: 2 * r
            radius: r
            anchors.centerIn: parent
            color: "transparent"
            border.width: 2
            border.color: ripple.color
            opacity: 0.6 * (1 - phase)
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
