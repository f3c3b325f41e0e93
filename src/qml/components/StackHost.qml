import QtQuick

// One view per navigation entry. Views below the top screen stay alive (hidden) so that
// their fields, scroll positions and state survive until the entry leaves the stack.
Item {
    id: host
    objectName: "stackHost"

    Repeater {
        model: navigator
        delegate: Loader {
            id: entryLoader
            required property int index
            required property string kind
            required property string view
            required property QtObject screen
            required property QtObject dialog
            required property bool hasBelow

            objectName: "entry" + index
            width: host.width
            height: host.height
            z: index
            visible: index >= navigator.topScreenIndex
            enabled: index === navigator.depth - 1 || kind === "dialog" && index === navigator.depth - 1

            Component.onCompleted: {
                if (kind === "screen")
                    setSource(view, { "screen": screen, "canGoBack": hasBelow })
                else
                    setSource(view, { "dialog": dialog })
            }

            // Tells the state once its view's first frame is on screen. A screen replaced
            // before that frame never hears of it.
            property var frameListener: null
            property var frameWindow: null
            onLoaded: {
                if (kind !== "screen" || !item.Window.window)
                    return
                const s = screen
                frameWindow = item.Window.window
                frameListener = function () {
                    frameWindow.frameSwapped.disconnect(frameListener)
                    frameListener = null
                    s.firstFrameShown()
                }
                frameWindow.frameSwapped.connect(frameListener)
            }
            Component.onDestruction: {
                if (frameListener)
                    frameWindow.frameSwapped.disconnect(frameListener)
            }
        }
    }
}
