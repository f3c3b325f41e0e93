import QtQuick
import "components"

// The start view: the logo and an indeterminate progress indicator on the light purple tint.
// The sign-in screen shows the same view while it forwards a stored sign-in.
BusyView {
    property QtObject screen
    property bool canGoBack: false
    objectName: "splashScreen"
}
