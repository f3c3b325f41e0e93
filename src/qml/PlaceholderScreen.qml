import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "components"

// Stands in for a screen that is not built yet.
Page {
    id: page
    property QtObject screen
    property bool canGoBack: false
    objectName: "placeholderScreen"

    header: AppTitleBar {
        canGoBack: page.canGoBack
    }

    Label {
        objectName: "placeholderRoute"
        anchors.centerIn: parent
        text: screen ? screen.route : ""
        font.pixelSize: 22
        color: "#616161"
    }
}
