import QtQuick

// A server's flag: the image at `source`, or the flag icon when there is none or it cannot be
// loaded.
Item {
    id: flag
    property string source: ""
    implicitWidth: 32
    implicitHeight: 32

    Image {
        id: image
        objectName: "flagImage"
        anchors.fill: parent
        source: flag.source
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        visible: status === Image.Ready
    }
    LineIcon {
        objectName: "flagIcon"
        anchors.fill: parent
        name: "flag"
        color: "#9E9E9E"
        visible: image.status !== Image.Ready
    }
}
