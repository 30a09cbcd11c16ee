import QtQuick
import Qt.labs.platform as Platform

// The notification-area icon. Its tooltip follows `status`; activating it raises
// `icon_activated`, and its menu raises `open_requested` and `exit_requested`.
Platform.SystemTrayIcon {
    id: tray_icon

    property string status: "Stopped"
    readonly property string title: "ZARN"
    property bool icon_visible: true

    signal icon_activated()
    signal open_requested()
    signal exit_requested()

    visible: tray_icon.icon_visible
    tooltip: "ZARN · " + tray_icon.status
    icon.source: Qt.resolvedUrl("tray-icon.svg")
    menu: TrayMenu {
        tray_icon: tray_icon
    }

    onActivated: reason => {
        if (reason === Platform.SystemTrayIcon.Trigger)
            tray_icon.icon_activated()
    }
}
