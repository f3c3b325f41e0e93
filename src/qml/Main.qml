import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "components"

// The window: renders the navigator's stack (the top screen and any dialogs above it) and
// the short message bar.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: vpnApp.title
    x: 100
    y: 100
    width: 650
    height: 1000
    minimumWidth: 650
    minimumHeight: 1000
    visible: true

    Material.theme: Material.Light
    Material.primary: vpnApp.seedColor
    Material.accent: vpnApp.seedColor

    StackHost {
        anchors.fill: parent
    }

    MessageBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
