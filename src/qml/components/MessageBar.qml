import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Short messages at the bottom of the window, one at a time.
Rectangle {
    id: bar
    objectName: "messageBar"
    height: label.implicitHeight + 28
    color: "#323232"
    visible: messenger.text !== ""
    z: 1000

    Label {
        id: label
        objectName: "messageText"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        text: messenger.text
        color: "white"
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }
}
