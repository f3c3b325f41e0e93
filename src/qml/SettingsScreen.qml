import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import QtQuick.Shapes
import "components"

// The account information screen: e-mail, the selected service (the way into the services
// page), whether an active service exists, and its expiry date.
Page {
    id: page
    property QtObject screen
    property bool canGoBack: false
    objectName: "settingsScreen"

    // Line icons on a 24-unit grid, drawn here so that no icon font has to ship.
    component CardIcon: Shape {
        id: icon
        property string path
        property color color: "#616161"
        implicitWidth: 24
        implicitHeight: 24
        // Shapes are drawn without antialiasing unless multisampled.
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: icon.color
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: icon.path }
        }
    }

    component CardFrame: Pane {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        padding: 16
        background: Rectangle {
            radius: 12
            color: "white"
            layer.enabled: true
            layer.effect: ElevationEffect { elevation: 3 }
        }
    }

    component InfoCard: CardFrame {
        id: card
        property string title
        property string value
        property string iconPath
        RowLayout {
            anchors.fill: parent
            spacing: 16
            CardIcon { path: card.iconPath }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    text: card.title
                    font.bold: true
                    font.pixelSize: 16
                }
                Label {
                    objectName: card.objectName + "Value"
                    Layout.fillWidth: true
                    text: card.value
                    color: "#616161"
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    // Inline components do not see this file's ids: the cards get their icon from here.
    function iconFor(title) {
        return page.iconPaths[page.screen ? page.screen.infoCardIcon(title) : "info"] || ""
    }
    readonly property var iconPaths: ({
        "email": "M3 5h18v14H3z M3 6l9 7 9-7",
        "devices": "M2 5h13v10H2z M6 19h5 M8.5 15v4 M17 9h5v11h-5z M19 17.5h1",
        "calendar": "M3 6h18v15H3z M3 10h18 M8 3v5 M16 3v5 M7 14h2 M11 14h2 M15 14h2",
        "info": "M12 21a9 9 0 1 1 0-18a9 9 0 1 1 0 18z M12 11v6 M12 7.5v0.5"
    })
    readonly property string vpnLockIcon:
        "M10 21a8 8 0 1 1 0-16 M10 5a3.5 8 0 0 0 0 16 M10 5a3.5 8 0 0 1 0 16 M2.5 13h15 "
        + "M16 9h6v5h-6z M17.5 9v-2a1.5 1.5 0 0 1 3 0v2"
    readonly property string forwardIcon: "M5 12h14 M13 6l6 6-6 6"

    header: AppTitleBar {
        canGoBack: page.canGoBack
    }

    ScrollView {
        id: scroller
        objectName: "settingsScroll"
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth - 32
            x: 16
            spacing: 0

            Label {
                objectName: "accountInfoHeading"
                Layout.topMargin: 16
                Layout.bottomMargin: 16
                text: "Account Info"
                font.bold: true
                font.pixelSize: 20
            }

            InfoCard {
                objectName: "emailCard"
                title: "Email"
                iconPath: page.iconFor(title)
                value: page.screen ? page.screen.userEmail : ""
            }

            CardFrame {
                id: servicesRow
                objectName: "manageServicesRow"
                // Two children (the row and its tap area): a Pane sizes itself from one only.
                contentHeight: rowContent.implicitHeight
                RowLayout {
                    id: rowContent
                    anchors.fill: parent
                    spacing: 16
                    CardIcon { path: page.vpnLockIcon }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            text: "Manage Services"
                            font.bold: true
                            font.pixelSize: 16
                        }
                        Label {
                            objectName: "manageServicesRowValue"
                            Layout.fillWidth: true
                            Layout.topMargin: page.screen && page.screen.servicesRowHasSelection ? 4 : 0
                            text: page.screen ? page.screen.servicesRowText : ""
                            color: "#616161"
                            font.pixelSize: 14
                            wrapMode: Text.Wrap
                        }
                    }
                    CardIcon { path: page.forwardIcon }
                }
                MouseArea {
                    objectName: "manageServicesTap"
                    anchors.fill: parent
                    anchors.margins: -servicesRow.padding
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.screen.openManageServices()
                }
            }

            InfoCard {
                objectName: "activeDeviceCard"
                title: "Active Device"
                iconPath: page.iconFor(title)
                value: page.screen ? page.screen.activeDevice : ""
            }

            InfoCard {
                objectName: "expiryDateCard"
                title: "Expiry Date"
                iconPath: page.iconFor(title)
                value: page.screen ? page.screen.expiryDate : ""
            }

            Item { Layout.preferredHeight: 16 }
        }
    }
}
