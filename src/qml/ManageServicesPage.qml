import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import "components"

// The services page: one card per active service, the selected one framed; a tap chooses it.
// Without an active service, a way to buy one.
Page {
    id: page
    property QtObject screen
    property bool canGoBack: false
    objectName: "manageServicesPage"

    readonly property color accentBlue: "#448AFF"
    readonly property color activeGreen: "#4CAF50"
    readonly property color otherRed: "#F44336"

    header: AppTitleBar {
        canGoBack: page.canGoBack
    }

    Label {
        id: heading
        objectName: "manageServicesHeading"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        horizontalAlignment: Text.AlignHCenter
        text: "Manage Your Services"
    }

    ListView {
        id: list
        objectName: "serviceList"
        visible: page.screen && page.screen.hasActiveServices
        anchors.top: heading.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: page.screen ? page.screen.cards : null
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: cardItem
            required property int index
            required property string title
            required property string billing
            required property string nextDue
            required property string status
            required property bool statusIsActive
            required property bool selected

            objectName: "serviceCard" + index
            width: list.width
            // 16 units below each card.
            height: card.implicitHeight + 16

            Pane {
                id: card
                x: 16
                width: parent.width - 32
                padding: 16
                background: Rectangle {
                    objectName: "serviceCardFrame" + cardItem.index
                    radius: 12
                    color: "white"
                    border.color: cardItem.selected ? page.accentBlue : "transparent"
                    border.width: cardItem.selected ? 1.5 : 0
                    layer.enabled: true
                    layer.effect: ElevationEffect { elevation: 4 }
                }

                RowLayout {
                    anchors.fill: parent
                    spacing: 16
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "serviceTitle" + cardItem.index
                            Layout.fillWidth: true
                            text: cardItem.title
                            font.bold: true
                            font.pixelSize: 16
                            wrapMode: Text.Wrap
                        }
                        Label {
                            objectName: "serviceBilling" + cardItem.index
                            Layout.fillWidth: true
                            text: cardItem.billing
                            color: "#616161"
                        }
                        Label {
                            objectName: "serviceNextDue" + cardItem.index
                            Layout.fillWidth: true
                            text: cardItem.nextDue
                            color: "#616161"
                        }
                    }
                    Label {
                        objectName: "serviceStatus" + cardItem.index
                        text: cardItem.status
                        font.bold: true
                        color: cardItem.statusIsActive ? page.activeGreen : page.otherRed
                    }
                }
            }

            MouseArea {
                objectName: "serviceCardTap" + cardItem.index
                anchors.fill: card
                cursorShape: Qt.PointingHandCursor
                onClicked: page.screen.chooseService(cardItem.index)
            }
        }
    }

    Column {
        objectName: "noServices"
        visible: page.screen && !page.screen.hasActiveServices
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 16

        Label {
            objectName: "noServicesText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "No servers available. Please buy a subscription."
        }
        Button {
            objectName: "buyVpnButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Buy VPN"
            onClicked: page.screen.openPurchasePage()
        }
    }
}
