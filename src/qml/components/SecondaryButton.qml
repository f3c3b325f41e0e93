import QtQuick

StyledButton {
    look: buttonStyles.secondary()
}
