import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "components"

// The server selection screen: a random pick of recommended servers, every server by country
// with a search, and the menu. Rows come from the state's models; lists create only the
// cards in view.
Page {
    id: page
    property QtObject screen
    property bool canGoBack: false
    objectName: "dashboardScreen"

    header: Column {
        AppTitleBar {
            width: parent.width
            canGoBack: page.canGoBack
            menuEntries: page.screen ? page.screen.menuEntries : []
            onMenuSelected: function (value) { page.screen.onMenuSelected(value) }
        }
        TabBar {
            id: tabs
            objectName: "dashboardTabs"
            width: parent.width
            currentIndex: page.screen ? page.screen.currentTab : 0
            onCurrentIndexChanged: if (page.screen) page.screen.currentTab = currentIndex
            TabButton {
                objectName: "tabRecommended"
                text: "Recommended"
                font.capitalization: Font.MixedCase
            }
            TabButton {
                objectName: "tabAllLocations"
                text: "All Locations"
                font.capitalization: Font.MixedCase
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TextField {
            id: search
            objectName: "searchField"
            Layout.fillWidth: true
            Layout.margins: 16
            placeholderText: "Search servers..."
            leftPadding: 44
            topPadding: 14
            bottomPadding: 14
            onTextChanged: page.screen.onSearchChanged(text)
            background: Rectangle {
                implicitHeight: 52
                radius: 4
                color: "transparent"
                border.width: search.activeFocus ? 2 : 1
                border.color: search.activeFocus ? vpnApp.seedColor : "#9E9E9E"
            }
            // A magnifier drawn from two shapes: no icon font is needed.
            Item {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                Rectangle {
                    width: 13
                    height: 13
                    radius: 7
                    color: "transparent"
                    border.width: 2
                    border.color: "#616161"
                }
                Rectangle {
                    x: 11
                    y: 13
                    width: 8
                    height: 2
                    rotation: 45
                    color: "#616161"
                }
            }
        }

        Item {
            objectName: "tabArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "refreshIndicator"
                anchors.centerIn: parent
                visible: page.screen && page.screen.isRefreshing
                running: visible
            }

            StackLayout {
                anchors.fill: parent
                visible: page.screen && !page.screen.isRefreshing
                currentIndex: tabs.currentIndex

                // Recommended
                Item {
                    Column {
                        anchors.centerIn: parent
                        spacing: 16
                        visible: page.screen && page.screen.isLoadingRecommended
                        BusyIndicator {
                            objectName: "recommendedLoading"
                            anchors.horizontalCenter: parent.horizontalCenter
                            running: parent.visible
                        }
                        Label {
                            objectName: "recommendedLoadingText"
                            text: "Loading recommended servers..."
                        }
                    }
                    ListView {
                        objectName: "recommendedList"
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        visible: page.screen && !page.screen.isLoadingRecommended
                        clip: true
                        spacing: 8
                        model: page.screen ? page.screen.recommendedModel : null
                        delegate: Item {
                            id: pick
                            required property int index
                            required property string title
                            required property string subtitle
                            required property string flagUrl
                            required property string variant
                            required property string buttonText
                            width: ListView.view.width
                            height: pickCard.height
                            ServerCard {
                                id: pickCard
                                width: parent.width
                                title: pick.title
                                subtitle: pick.subtitle
                                flagUrl: pick.flagUrl
                                variant: pick.variant
                                buttonText: pick.buttonText
                                onButtonClicked: pick.ListView.view.model.press(pick.index)
                            }
                        }
                    }
                }

                // All Locations
                Item {
                    ListView {
                        id: allList
                        objectName: "allLocationsList"
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        visible: page.screen && page.screen.allLocationsView === "list"
                        clip: true
                        model: page.screen ? page.screen.allLocationsModel : null
                        delegate: Loader {
                            id: row
                            required property int index
                            required property string kind
                            required property string heading
                            required property string title
                            required property string subtitle
                            required property string flagUrl
                            required property string variant
                            required property string buttonText
                            width: allList.width
                            sourceComponent: kind === "heading" ? headingRow
                                           : kind === "divider" ? dividerRow : cardRow

                            Component {
                                id: headingRow
                                Label {
                                    objectName: "countryHeading"
                                    topPadding: 16
                                    bottomPadding: 8
                                    text: row.heading
                                    font.pixelSize: 18
                                    font.bold: true
                                }
                            }
                            Component {
                                id: dividerRow
                                Item {
                                    objectName: "countryDivider"
                                    height: 17
                                    Rectangle {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: parent.width
                                        height: 1
                                        color: "#E0E0E0"
                                    }
                                }
                            }
                            Component {
                                id: cardRow
                                Item {
                                    height: serverCard.height + 8
                                    ServerCard {
                                        id: serverCard
                                        width: parent.width
                                        title: row.title
                                        subtitle: row.subtitle
                                        flagUrl: row.flagUrl
                                        variant: row.variant
                                        buttonText: row.buttonText
                                        onButtonClicked: allList.model.press(row.index)
                                    }
                                }
                            }
                        }
                    }

                    Column {
                        objectName: "purchaseView"
                        anchors.centerIn: parent
                        width: parent.width - 48
                        spacing: 20
                        visible: page.screen && page.screen.allLocationsView === "purchase"
                        Label {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: "No servers available. Please buy a subscription."
                            font.pixelSize: 16
                        }
                        PrimaryButton {
                            objectName: "buyVpnButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "Buy VPN"
                            onClicked: page.screen.buyVpn()
                        }
                    }

                    Label {
                        objectName: "noResultsText"
                        anchors.centerIn: parent
                        visible: page.screen && page.screen.allLocationsView === "noResults"
                        text: "No search results found."
                        font.pixelSize: 16
                    }

                    BusyIndicator {
                        objectName: "allLocationsLoading"
                        anchors.centerIn: parent
                        visible: page.screen && page.screen.allLocationsView === "progress"
                        running: visible
                    }
                }
            }
        }
    }
}
