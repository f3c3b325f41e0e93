import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "components"

// Stands in for the connection screen until it is built: the record it was opened for.
Page {
    id: page
    property QtObject screen
    property bool canGoBack: false
    objectName: "placeholderConnectPage"

    header: AppTitleBar {
        canGoBack: page.canGoBack
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 12

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "ConnectPage"
            font.pixelSize: 22
            color: "#616161"
        }
        Label {
            objectName: "placeholderConnectServer"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            text: page.screen ? page.screen.serverText : ""
        }
        Label {
            objectName: "placeholderConnectOnOpen"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.screen && page.screen.connectOnOpen ? "connectOnOpen: true" : "connectOnOpen: false"
        }
    }
}
