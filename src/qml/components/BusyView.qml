import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

Rectangle {
    color: vpnApp.lightTint

    Column {
        anchors.centerIn: parent
        spacing: 0

        Image {
            objectName: "busyLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/images/mainlogo.png"
            height: 100
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
        Item { width: 1; height: 20 }
        Item { width: 1; height: 8 }
        BusyIndicator {
            objectName: "busyIndicator"
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
        }
    }
}
