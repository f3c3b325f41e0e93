import QtQuick
import QtQuick.Controls.Material

// A flat text button in the primary colour of the theme in force where it is built.
StyledButton {
    id: control
    look: buttonStyles.primaryText(control.Material.primary)
}
