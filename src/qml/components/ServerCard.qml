import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One server: its flag, name and address, and the button its variant calls for. The flag is
// loaded only when the record names one; a flag that fails to load gives way to the icon.
Pane {
    id: card
    property string title
    property string subtitle
    property string flagUrl
    property string variant: "free"     // "free", "connected" or "switch"
    property string buttonText: "Connect"
    signal buttonClicked()

    objectName: "serverCard"
    padding: 12
    Material.elevation: 1
    Material.background: "white"
    background: Rectangle {
        radius: 4
        color: "white"
        border.color: "#E0E0E0"
    }

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 16

        Item {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 28
            Image {
                id: flag
                objectName: "serverFlagImage"
                anchors.fill: parent
                source: card.flagUrl
                visible: card.flagUrl !== "" && status !== Image.Error
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                sourceSize.width: 80
            }
            Label {
                objectName: "serverFlagIcon"
                anchors.centerIn: parent
                visible: !flag.visible
                text: "\u2691"
                font.pixelSize: 24
                color: "#757575"
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "serverCardTitle"
                Layout.fillWidth: true
                text: card.title
                font.pixelSize: 16
                elide: Text.ElideRight
            }
            Label {
                objectName: "serverCardSubtitle"
                Layout.fillWidth: true
                text: card.subtitle
                font.pixelSize: 13
                color: "#757575"
                elide: Text.ElideRight
            }
        }
        Loader {
            sourceComponent: card.variant === "connected" ? disconnectButton : connectButton
        }
    }

    Component {
        id: connectButton
        PrimaryButton {
            objectName: "serverCardButton"
            text: card.buttonText
            onClicked: card.buttonClicked()
        }
    }
    Component {
        id: disconnectButton
        SecondaryButton {
            objectName: "serverCardButton"
            text: card.buttonText
            onClicked: card.buttonClicked()
        }
    }
}
