import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "components"

// The connection screen: the server, the control that connects and disconnects it, how long
// the tunnel has been up, support, and the Recent Connection and Smart Location cards.
Page {
    id: page
    property QtObject screen
    property bool canGoBack: false
    objectName: "connectPage"

    readonly property color red: "#F44336"
    readonly property color green: "#4CAF50"
    readonly property bool connected: screen ? screen.isConnected : false
    readonly property bool connecting: screen ? screen.isConnecting : false

    header: AppTitleBar {
        canGoBack: page.canGoBack
        menuEntries: page.screen ? page.screen.menuEntries : []
        onMenuSelected: value => page.screen.selectMenu(value)
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 0

            Label {
                objectName: "serverName"
                Layout.topMargin: 32
                Layout.alignment: Qt.AlignHCenter
                text: page.screen ? page.screen.serverName : ""
                font.pixelSize: 28
                font.bold: true
                color: "#616161"
            }
            Label {
                objectName: "serverIp"
                Layout.topMargin: 6
                Layout.alignment: Qt.AlignHCenter
                text: page.screen ? page.screen.serverIp : ""
                font.pixelSize: 16
                color: "#757575"
            }
            Label {
                objectName: "connectedFor"
                Layout.topMargin: 14
                Layout.alignment: Qt.AlignHCenter
                visible: page.connected
                text: "Connected for: " + (page.screen ? page.screen.elapsedText : "")
                font.pixelSize: 18
                font.bold: true
                color: page.green
            }

            // The control: the ripple and the progress ring are drawn around the 130-unit circle.
            Item {
                Layout.topMargin: 28
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 200
                implicitHeight: 200

                RippleView {
                    objectName: "rippleView"
                    anchors.fill: parent
                    rings: 3
                    cycleMs: 1800
                    delayMs: 300
                    minRadius: page.connected ? 60 : 0
                    maxRadius: page.connected ? 80 : 0
                    color: page.green
                }

                Rectangle {
                    id: glow
                    anchors.centerIn: parent
                    width: 150
                    height: 150
                    radius: 75
                    color: page.connected ? Qt.rgba(0.3, 0.69, 0.31, 0.18) : Qt.rgba(0.96, 0.26, 0.21, 0.10)
                }

                Rectangle {
                    objectName: "connectControl"
                    anchors.centerIn: parent
                    width: 130
                    height: 130
                    radius: 65
                    color: page.connected ? page.green : "white"
                    border.width: 4
                    border.color: page.connected ? page.green : page.red

                    LineIcon {
                        objectName: page.connected ? "checkIcon" : "powerIcon"
                        anchors.centerIn: parent
                        width: 56
                        height: 56
                        lineWidth: 6
                        name: page.connected ? "check" : "power"
                        color: page.connected ? "#424242" : page.red
                    }

                    MouseArea {
                        objectName: "connectControlArea"
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.screen.tapControl()
                    }
                }

                Canvas {
                    id: progressRing
                    objectName: "progressRing"
                    anchors.centerIn: parent
                    width: 160
                    height: 160
                    visible: page.connecting
                    onPaint: {
                        const c = getContext("2d")
                        c.reset()
                        c.strokeStyle = page.red
                        c.lineWidth = 6
                        c.lineCap = "round"
                        c.beginPath()
                        c.arc(80, 80, 77, 0, Math.PI * 1.4)
                        c.stroke()
                    }
                    RotationAnimator on rotation {
                        from: 0
                        to: 360
                        duration: 1200
                        loops: Animation.Infinite
                        running: progressRing.visible
                    }
                }
            }

            Label {
                objectName: "stateLine"
                Layout.topMargin: 24
                Layout.alignment: Qt.AlignHCenter
                text: page.screen ? page.screen.stateLine : ""
                font.pixelSize: 16
                font.bold: true
                font.letterSpacing: 1.2
                color: page.connected ? page.green : "#616161"
            }

            SimpleButton {
                objectName: "supportButton"
                Layout.topMargin: 24
                Layout.alignment: Qt.AlignHCenter
                text: "Get Support"
                leftPadding: 44
                onClicked: page.screen.openSupport()
                LineIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 16
                    width: 20
                    height: 20
                    name: "support"
                    color: parent.look.foreground
                }
            }

            RowLayout {
                Layout.topMargin: 28
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 24
                Layout.fillWidth: true
                spacing: 16

                LocationCard {
                    objectName: "recentCard"
                    title: "Recent Connection"
                    iconName: "history"
                    hasServer: page.screen ? page.screen.hasRecent : false
                    serverName: page.screen ? page.screen.recentName : ""
                    serverIp: page.screen ? page.screen.recentIp : ""
                    flagSource: page.screen ? page.screen.recentFlagSource : ""
                    emptyText: "No recent location available"
                    flagWhenEmpty: true
                    onTapped: page.screen.tapRecentConnection()
                }
                LocationCard {
                    objectName: "smartCard"
                    title: "Smart Location"
                    iconName: "place"
                    hasServer: page.screen ? page.screen.smartName !== "" : false
                    serverName: page.screen ? page.screen.smartName : ""
                    serverIp: page.screen ? page.screen.smartIp : ""
                    flagSource: page.screen ? page.screen.smartFlagSource : ""
                    emptyText: "No smart server selected."
                    onTapped: page.screen.tapSmartLocation()
                }
            }
        }
    }
}
