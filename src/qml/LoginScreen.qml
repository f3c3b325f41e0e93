import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "components"

// The sign-in form, or the busy view while a stored sign-in is forwarded. Every decision is
// the state's: the view forwards typing, Enter and the button, and shows what the state holds.
Page {
    id: view
    property QtObject screen
    property bool canGoBack: false
    objectName: "loginScreen"

    readonly property bool redirecting: screen !== null && screen.isRedirecting
    readonly property bool submitting: screen !== null && screen.isSubmitting
    readonly property color fieldColor: Qt.rgba(0, 0, 0, 0.54)
    readonly property color errorColor: "#BA1A1A"

    // An outlined text field with a floating label and the validator's message under it.
    component OutlinedField: ColumnLayout {
        id: outlined
        property alias input: input
        property string label
        property string message
        signal edited(string text)
        signal submitted()
        spacing: 0

        Item {
            Layout.fillWidth: true
            implicitHeight: 56

            TextField {
                id: input
                anchors.fill: parent
                leftPadding: 12
                rightPadding: 12
                topPadding: 16
                bottomPadding: 16
                font.pixelSize: 16
                color: view.fieldColor
                background: Rectangle {
                    color: "transparent"
                    radius: 4
                    border.width: 1
                    border.color: outlined.message !== "" ? view.errorColor : view.fieldColor
                }
                onTextEdited: outlined.edited(text)
                onAccepted: outlined.submitted()
            }

            // The label sits in the field while it is empty and moves onto the border once
            // the field has focus or text, on the page's colour so the border line breaks.
            Rectangle {
                readonly property bool floated: input.activeFocus || input.length > 0
                x: 8
                y: floated ? -height / 2 : (parent.height - height) / 2
                width: labelText.implicitWidth + 8
                height: labelText.implicitHeight
                color: floated ? view.Material.backgroundColor : "transparent"

                Label {
                    id: labelText
                    x: 4
                    text: outlined.label
                    color: outlined.message !== "" && parent.floated ? view.errorColor : view.fieldColor
                    font.pixelSize: parent.floated ? 12 : 16
                }
            }
        }

        Label {
            objectName: input.objectName + "Message"
            Layout.fillWidth: true
            Layout.topMargin: 4
            leftPadding: 12
            visible: outlined.message !== ""
            text: outlined.message
            color: view.errorColor
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }

    // The small white progress indicator the button shows in place of its label.
    component SmallSpinner: Item {
        id: spinner
        property real lineWidth: 2
        property color color: "white"
        width: 16
        height: 16

        Canvas {
            anchors.fill: parent
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = spinner.color
                ctx.lineWidth = spinner.lineWidth
                ctx.lineCap = "round"
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, (width - spinner.lineWidth) / 2, 0, Math.PI * 1.5)
                ctx.stroke()
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.visible
        }
    }

    BusyView {
        objectName: "loginBusyView"
        anchors.fill: parent
        visible: view.redirecting
    }

    Flickable {
        anchors.fill: parent
        visible: !view.redirecting
        contentWidth: width
        contentHeight: Math.max(height, form.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: form
            objectName: "loginForm"
            anchors.centerIn: parent
            width: Math.min(450, view.width - 48)
            spacing: 0

            Image {
                objectName: "loginLogo"
                Layout.alignment: Qt.AlignHCenter
                Layout.margins: 16
                Layout.preferredHeight: 100
                Layout.preferredWidth: 100 * implicitWidth / Math.max(1, implicitHeight)
                source: "qrc:/assets/images/mainlogo.png"
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
            }
            Item { Layout.preferredHeight: 10 }

            OutlinedField {
                Layout.fillWidth: true
                input.objectName: "emailField"
                label: "Email or Username"
                message: view.screen ? view.screen.emailMessage : ""
                onEdited: function (text) { view.screen.email = text }
                onSubmitted: view.screen.submit()
            }
            Item { Layout.preferredHeight: 16 }

            OutlinedField {
                Layout.fillWidth: true
                input.objectName: "passwordField"
                input.echoMode: TextInput.Password
                label: "Password"
                message: view.screen ? view.screen.passwordMessage : ""
                onEdited: function (text) { view.screen.password = text }
                onSubmitted: view.screen.submit()
            }
            Item { Layout.preferredHeight: 24 }

            Label {
                objectName: "loginError"
                Layout.fillWidth: true
                visible: view.screen !== null && view.screen.hasLoginError
                text: view.screen ? view.screen.loginError : ""
                color: "#F44336"
                wrapMode: Text.Wrap
            }
            Item { Layout.preferredHeight: 12 }

            SecondaryButton {
                id: loginButton
                objectName: "loginButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 50
                topInset: 0
                bottomInset: 0
                enabled: !view.submitting
                text: view.submitting ? "" : "Login"
                onClicked: view.screen.submit()

                SmallSpinner {
                    objectName: "loginSpinner"
                    anchors.centerIn: parent
                    visible: view.submitting
                }
            }
        }
    }
}
