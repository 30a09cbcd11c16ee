import QtQuick
import Qt.labs.platform as Platform

// The tray icon's menu. It reaches its icon through `tray_icon`, which turns null when the icon
// is gone; an entry chosen then does nothing.
Platform.Menu {
    id: tray_menu

    property QtObject tray_icon: null

    Platform.MenuItem {
        objectName: "open_entry"
        text: "Open ZARN"
        onTriggered: {
            if (tray_menu.tray_icon)
                tray_menu.tray_icon.open_requested()
        }
    }

    Platform.MenuSeparator {
        objectName: "separator_entry"
    }

    Platform.MenuItem {
        objectName: "exit_entry"
        text: "Exit"
        onTriggered: {
            if (tray_menu.tray_icon)
                tray_menu.tray_icon.exit_requested()
        }
    }
}
