import QtQuick
import QtQuick.Controls.Basic as Controls
import Zarn.QuickAccess

// The window's single-line text field: 48 px high, its text 16 px from the left edge, in the
// window palette, with a Cut, Copy, Paste and Select All context menu (right click, the
// context-menu key or Shift+F10). Its `text` is meant to be bound to a window property: what
// the user enters (typing, Cut, Paste, assistive technology's set value) is handed out through
// `text_entered`, whose handler writes that property, and then `edited` is raised once. The
// field never assigns its own `text`, so the binding holds. It has no validator: every text
// reaches the owner unchanged.
Controls.TextField {
    id: field

    // What assistive technology reads as the field's label and description.
    property string accessible_label: ""
    property string accessible_description: ""
    // The context menu while it is open, or null.
    property Controls.Menu open_menu: null
    // The width a layout should give the field when it has room: its minimum, whatever the text.
    readonly property real preferred_width: 120

    // The user (or assistive technology) entered `value`: write it to the bound property.
    signal text_entered(string value)
    // Raised once after each edit, when the bound property already holds the new text.
    signal edited()

    // Assistive technology's set value: the text becomes `value`, one edit, also when the text
    // does not change. A disabled or read-only field takes nothing.
    function accessible_set_value(value) {
        if (!field.enabled || field.readOnly)
            return
        field.text_entered(String(value))
        field.edited()
    }

    // Opens the context menu at (x, y) in the field, inside the window.
    function open_context_menu(x, y) {
        if (field.open_menu)
            field.open_menu.close()
        if (!field.activeFocus)
            field.forceActiveFocus(Qt.PopupFocusReason)
        const menu = menu_component.createObject(field)
        field.open_menu = menu
        menu.popup(field, x, y)
    }

    implicitHeight: 48
    leftPadding: 16
    rightPadding: 16
    topPadding: 0
    bottomPadding: 0
    verticalAlignment: TextInput.AlignVCenter
    font.pixelSize: 16
    color: SurfaceColors.control_foreground
    placeholderTextColor: PlatformAppearance.with_alpha(SurfaceColors.foreground, 0.6)
    selectionColor: SurfaceColors.accent
    selectedTextColor: StylePalette.on_primary
    selectByMouse: true
    // The menu takes the keyboard focus while it is open; the selection it works on stays.
    persistentSelection: field.open_menu !== null
    opacity: field.enabled ? 1.0 : 0.38

    Accessible.role: Accessible.EditableText

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 48
        radius: 8
        color: SurfaceColors.window_background
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? SurfaceColors.accent : SurfaceColors.border
    }

    onTextEdited: {
        field.text_entered(field.text)
        field.edited()
    }

    Keys.onPressed: event => {
        const shift_f10 = event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)
        if (event.key === Qt.Key_Menu || shift_f10) {
            const caret = field.cursorRectangle
            field.open_context_menu(caret.x, caret.y + caret.height)
            event.accepted = true
        } else {
            event.accepted = false
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        cursorShape: Qt.IBeamCursor
        onClicked: mouse => field.open_context_menu(mouse.x, mouse.y)
    }

    Component {
        id: menu_component

        Controls.Menu {
            id: menu
            objectName: "text_field_menu"

            Controls.MenuItem {
                objectName: "cut_entry"
                text: "Cut"
                enabled: !field.readOnly && field.selectedText !== ""
                onTriggered: field.cut()
            }
            Controls.MenuItem {
                objectName: "copy_entry"
                text: "Copy"
                enabled: field.selectedText !== ""
                onTriggered: field.copy()
            }
            Controls.MenuItem {
                objectName: "paste_entry"
                text: "Paste"
                enabled: !field.readOnly && field.canPaste
                onTriggered: field.paste()
            }
            Controls.MenuItem {
                objectName: "select_all_entry"
                text: "Select All"
                enabled: field.text !== "" && field.selectedText.length < field.text.length
                onTriggered: field.selectAll()
            }

            onClosed: {
                if (field.open_menu === menu)
                    field.open_menu = null
                menu.destroy()
            }
        }
    }
}
