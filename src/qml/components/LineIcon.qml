import QtQuick

// Small line icons drawn in place, so the views need no icon font: "power", "check",
// "support", "history", "place" and "flag".
Canvas {
    id: icon
    property string name: ""
    property color color: "#424242"
    property real lineWidth: Math.max(1.5, width / 12)
    implicitWidth: 24
    implicitHeight: 24
    onNameChanged: requestPaint()
    onColorChanged: requestPaint()

    onPaint: {
        const c = getContext("2d")
        const w = width, h = height, s = Math.min(w, h)
        c.reset()
        c.strokeStyle = icon.color
        c.fillStyle = icon.color
        c.lineWidth = icon.lineWidth
        c.lineCap = "round"
        c.lineJoin = "round"
        c.beginPath()
        if (name === "power") {
            c.arc(w / 2, h / 2 + s * 0.04, s * 0.34, -Math.PI / 2 + 0.7, 1.5 * Math.PI - 0.7)
            c.moveTo(w / 2, h / 2 - s * 0.42)
            c.lineTo(w / 2, h / 2 + s * 0.02)
            c.stroke()
        } else if (name === "check") {
            c.moveTo(w * 0.18, h * 0.52)
            c.lineTo(w * 0.42, h * 0.75)
            c.lineTo(w * 0.84, h * 0.28)
            c.stroke()
        } else if (name === "support") {
            c.arc(w / 2, h * 0.5, s * 0.34, Math.PI, 2 * Math.PI)
            c.stroke()
            c.fillRect(w * 0.1, h * 0.45, w * 0.16, h * 0.28)
            c.fillRect(w * 0.74, h * 0.45, w * 0.16, h * 0.28)
            c.beginPath()
            c.moveTo(w * 0.82, h * 0.73)
            c.quadraticCurveTo(w * 0.8, h * 0.9, w * 0.55, h * 0.9)
            c.stroke()
        } else if (name === "history") {
            c.arc(w / 2, h / 2, s * 0.38, 0, 2 * Math.PI)
            c.moveTo(w / 2, h * 0.28)
            c.lineTo(w / 2, h / 2)
            c.lineTo(w * 0.66, h * 0.62)
            c.stroke()
        } else if (name === "place") {
            c.arc(w / 2, h * 0.4, s * 0.28, Math.PI * 0.85, Math.PI * 2.15)
            c.lineTo(w / 2, h * 0.92)
            c.closePath()
            c.fill()
            c.beginPath()
            c.fillStyle = "white"
            c.arc(w / 2, h * 0.4, s * 0.1, 0, 2 * Math.PI)
            c.fill()
        } else if (name === "flag") {
            c.moveTo(w * 0.22, h * 0.9)
            c.lineTo(w * 0.22, h * 0.12)
            c.stroke()
            c.beginPath()
            c.moveTo(w * 0.22, h * 0.14)
            c.lineTo(w * 0.82, h * 0.14)
            c.lineTo(w * 0.7, h * 0.32)
            c.lineTo(w * 0.82, h * 0.5)
            c.lineTo(w * 0.22, h * 0.5)
            c.closePath()
            c.fill()
        }
    }
}
