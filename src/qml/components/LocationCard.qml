import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One of the connection screen's two cards: a titled server (flag, name, IP) or a grey note
// when there is none. The whole card takes taps, with a hand pointer.
Rectangle {
    id: card
    property string title
    property string iconName
    property bool hasServer: false
    property string serverName
    property string serverIp
    property string flagSource
    property string emptyText
    property bool flagWhenEmpty: false
    signal tapped()

    Layout.fillWidth: true
    Layout.preferredWidth: 1   // both cards share the row equally
    Layout.fillHeight: true
    implicitHeight: column.implicitHeight + 32
    radius: 8
    color: area.containsPress ? "#F5F5F5" : "white"
    border.color: "#E0E0E0"

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12

        RowLayout {
            spacing: 8
            LineIcon {
                implicitWidth: 20
                implicitHeight: 20
                name: card.iconName
                color: "#673AB7"
            }
            Label {
                text: card.title
                font.pixelSize: 15
                font.bold: true
                color: "#424242"
            }
        }
        // A positioner rather than a layout: the flag appears once a server is known, and a
        // RowLayout keeps the place it computed without it, drawing the text over the flag.
        Row {
            id: serverRow
            spacing: 10
            Layout.fillWidth: true
            FlagImage {
                id: flagImage
                visible: card.hasServer || card.flagWhenEmpty
                source: card.flagSource
            }
            Label {
                objectName: card.objectName + "Text"
                width: serverRow.width - (flagImage.visible ? flagImage.width + serverRow.spacing : 0)
                wrapMode: Text.Wrap
                text: card.hasServer ? card.serverName + "\n" + card.serverIp : card.emptyText
                color: card.hasServer ? "#424242" : "#9E9E9E"
                font.pixelSize: 14
            }
        }
    }

    MouseArea {
        id: area
        objectName: card.objectName + "Area"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tapped()
    }
}
