import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl

// A button drawn from one of the shared looks (see buttonStyles).
Button {
    id: control
    property var look: ({})
    property int textSize: look.textSize > 0 ? look.textSize : 14

    flat: look.flat === true
    leftPadding: look.paddingHorizontal
    rightPadding: look.paddingHorizontal
    topPadding: look.paddingVertical
    bottomPadding: look.paddingVertical
    font.pixelSize: textSize
    font.capitalization: Font.MixedCase
    Material.foreground: look.foreground

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: control.Material.buttonHeight
        radius: control.flat ? 2 : control.look.radius
        color: control.flat
               ? (control.down ? Qt.rgba(0, 0, 0, 0.12) : control.hovered ? Qt.rgba(0, 0, 0, 0.04) : "transparent")
               : !control.enabled ? Qt.rgba(0, 0, 0, 0.12)
               : control.down ? Qt.darker(control.look.fill, 1.15) : control.look.fill
        layer.enabled: !control.flat && control.enabled
        layer.effect: ElevationEffect {
            elevation: control.down ? 8 : 2
        }
    }

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: !control.enabled ? Qt.rgba(0, 0, 0, 0.38) : control.look.foreground
    }
}
