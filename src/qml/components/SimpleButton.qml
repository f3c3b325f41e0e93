import QtQuick

StyledButton {
    look: buttonStyles.simple()
}
