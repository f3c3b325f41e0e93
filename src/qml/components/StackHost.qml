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

            // Tells the state once its view's first frame is on screen. The connection is tied
            // to this loader, so a screen replaced before that frame never hears of it.
            onLoaded: {
                if (kind !== "screen" || !item.Window.window)
                    return
                const s = screen
                const w = item.Window.window
                const once = function () {
                    w.frameSwapped.disconnect(entryLoader, once)
                    s.firstFrameShown()
                }
                w.frameSwapped.connect(entryLoader, once)
            }
        }
    }
}
