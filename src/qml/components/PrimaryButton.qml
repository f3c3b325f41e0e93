import QtQuick

StyledButton {
    look: buttonStyles.primary()
}
