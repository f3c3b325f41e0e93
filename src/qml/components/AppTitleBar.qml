import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The title bar of the signed-in screens: a back control when a screen lies below, the logo,
// and an optional menu whose entries deliver their values through menuSelected.
ToolBar {
    id: bar
    property bool canGoBack: false
    property var menuEntries: []   // [{ text: "...", value: "..." }]
    signal menuSelected(string value)

    Material.background: "white"
    Material.foreground: "#424242"
    Material.elevation: 2

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ToolButton {
            objectName: "backButton"
            visible: bar.canGoBack
            text: "\u2190"
            font.pixelSize: 22
            onClicked: navigator.back()
        }
        Image {
            objectName: "titleLogo"
            source: "qrc:/assets/images/mainlogo.png"
            Layout.preferredHeight: 36
            Layout.preferredWidth: 36 * sourceSize.width / Math.max(1, sourceSize.height)
            Layout.leftMargin: bar.canGoBack ? 0 : 16
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
        Item { Layout.preferredWidth: 8 }
        Item { Layout.fillWidth: true }
        ToolButton {
            objectName: "menuButton"
            visible: bar.menuEntries.length > 0
            text: "\u22EE"
            font.pixelSize: 22
            onClicked: menu.open()

            Menu {
                id: menu
                objectName: "appMenu"
                y: parent.height
                Repeater {
                    model: bar.menuEntries
                    MenuItem {
                        required property var modelData
                        objectName: "menu_" + modelData.value
                        text: modelData.text
                        onTriggered: bar.menuSelected(modelData.value)
                    }
                }
            }
        }
    }
}
