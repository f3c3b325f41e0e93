import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A modal confirmation dialog: Cancel answers no, the confirming button yes, a click outside
// dismisses it without an answer.
Item {
    id: root
    property QtObject dialog

    MouseArea {
        objectName: "dialogScrim"
        anchors.fill: parent
        onClicked: navigator.dismissDialog()
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.45)
        }
    }

    Pane {
        objectName: "dialogPane"
        anchors.centerIn: parent
        width: Math.min(root.width - 80, 420)
        padding: 24
        Material.elevation: 24
        Material.background: "white"

        background: Rectangle {
            radius: 4
            color: "white"
        }

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 16

            Label {
                objectName: "dialogTitle"
                text: root.dialog ? root.dialog.title : ""
                font.pixelSize: 20
                font.bold: true
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "dialogText"
                text: root.dialog ? root.dialog.text : ""
                font.pixelSize: 15
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8

                Loader {
                    sourceComponent: root.dialog && root.dialog.look === "disconnect" ? filledCancel : flatCancel
                }
                Loader {
                    sourceComponent: root.dialog && root.dialog.look === "disconnect" ? primaryConfirm
                                   : root.dialog && root.dialog.look === "logout" ? filledConfirm : flatConfirm
                }
            }
        }
    }

    Component {
        id: filledCancel
        SecondaryButton {
            objectName: "dialogCancel"
            text: root.dialog.cancelText
            onClicked: navigator.answerDialog(false)
        }
    }
    Component {
        id: flatCancel
        Button {
            objectName: "dialogCancel"
            flat: true
            text: root.dialog.cancelText
            font.capitalization: Font.MixedCase
            onClicked: navigator.answerDialog(false)
        }
    }
    Component {
        id: primaryConfirm
        PrimaryTextButton {
            objectName: "dialogConfirm"
            text: root.dialog.confirmText
            onClicked: navigator.answerDialog(true)
        }
    }
    Component {
        id: filledConfirm
        SecondaryButton {
            objectName: "dialogConfirm"
            text: root.dialog.confirmText
            onClicked: navigator.answerDialog(true)
        }
    }
    Component {
        id: flatConfirm
        Button {
            objectName: "dialogConfirm"
            flat: true
            text: root.dialog.confirmText
            font.capitalization: Font.MixedCase
            onClicked: navigator.answerDialog(true)
        }
    }
}
