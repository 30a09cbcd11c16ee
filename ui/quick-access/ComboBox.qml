import QtQuick
import Zarn.QuickAccess
import QtQuick.Shapes
import QtQuick.Controls.Basic as Controls

// The window's drop-down list: a 48 px high field that shows `current_value` with a chevron and
// opens a popup of the rows of `model`. Up and Down move the selection and Return opens the
// popup; in the popup, Up and Down move the selection, Return chooses the highlighted row as a
// click does and Escape closes it. Every choice of the user raises `selected` after
// `current_index` has changed.
DropDownBase {
    id: list

    // The popup that is open, or null.
    property Controls.Popup open_popup: null
    // How the background changes colour.
    readonly property ColorAnimation background_animation: background_animation

    implicitWidth: 144
    implicitHeight: 48
    opacity: list.enabled ? 1.0 : 0.38

    Accessible.role: Accessible.ComboBox
    Accessible.name: list.accessible_label
    Accessible.focusable: true

    // Where the popup goes for the current rows: x, y, width and height relative to the list.
    function popup_geometry() {
        const place = list.popup_rect()
        return { "x": place.x, "y": place.y, "width": place.width, "height": place.height }
    }

    onPopup_wanted: {
        if (list.open_popup)
            list.open_popup.close()
        const popup = popup_component.createObject(list, list.popup_geometry())
        list.open_popup = popup
        list.note_popup_open(true)
        popup.open()
    }
    onPopup_close_wanted: {
        if (list.open_popup)
            list.open_popup.close()
    }
    // New rows while the popup is open: it is sized and placed for them.
    onModelChanged: {
        if (!list.open_popup)
            return
        const geometry = list.popup_geometry()
        list.open_popup.y = geometry.y
        list.open_popup.height = geometry.height
    }

    Rectangle {
        id: frame
        objectName: "frame"
        anchors.fill: parent
        radius: 8
        color: pointer.pressed || pointer.containsMouse ? SurfaceColors.background
                                                        : SurfaceColors.window_background
        border.width: list.has_focus || list.popup_open ? 2 : 1
        border.color: list.has_focus || list.popup_open ? SurfaceColors.accent
                                                        : SurfaceColors.border

        Behavior on color {
            ColorAnimation {
                id: background_animation
                duration: 120
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
            }
        }
    }

    Text {
        id: value_text
        objectName: "value_text"
        x: 16
        width: Math.max(0, list.width - 52)
        height: 48
        text: list.current_value
        font.family: "Roboto"
        font.pixelSize: 16
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        color: SurfaceColors.control_foreground
    }

    Shape {
        id: chevron
        objectName: "chevron"
        x: list.width - 36
        y: 12
        width: 24
        height: 24

        ShapePath {
            strokeColor: SurfaceColors.control_foreground
            strokeWidth: 2.5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: 7
            startY: 9.5

            PathLine { x: 12; y: 14.5 }
            PathLine { x: 17; y: 9.5 }
        }
    }

    MouseArea {
        id: pointer
        objectName: "pointer_area"
        anchors.fill: parent
        enabled: list.enabled && list.model.length > 0
        hoverEnabled: true
        onClicked: list.click()
    }

    Component {
        id: popup_component

        Controls.Popup {
            id: popup

            padding: 0
            topPadding: 4
            bottomPadding: 4
            focus: true
            closePolicy: Controls.Popup.CloseOnPressOutside

            background: Rectangle {
                radius: 8
                color: SurfaceColors.window_background
                border.width: 1
                border.color: SurfaceColors.border
            }

            contentItem: ListView {
                id: rows
                objectName: "popup_rows"
                focus: true
                clip: true
                model: list.model
                boundsBehavior: Flickable.StopAtBounds
                interactive: rows.contentHeight > rows.height
                currentIndex: list.current_index

                // Where the popup is shorter than its rows, a bar shows that they scroll.
                Controls.ScrollBar.vertical: Controls.ScrollBar {
                    objectName: "popup_scroll_bar"
                    width: 8
                    padding: 0
                    policy: rows.interactive ? Controls.ScrollBar.AlwaysOn
                                             : Controls.ScrollBar.AlwaysOff
                    minimumSize: Math.min(1, 32 / Math.max(1, height))
                    Accessible.ignored: true
                }

                Keys.onPressed: event => {
                    event.accepted = list.popup_key(event.key)
                }
                // In a popup that scrolls, the row the arrows select stays in view.
                onCurrentIndexChanged: {
                    if (popup.opened && rows.currentIndex >= 0)
                        rows.positionViewAtIndex(rows.currentIndex, ListView.Contain)
                }

                delegate: Rectangle {
                    id: row

                    required property int index
                    required property string modelData

                    width: ListView.view.width
                    height: 48
                    color: row.index === list.current_index
                           ? (StylePalette.dark ? "#4F378B" : "#EADDFF")
                           : row_pointer.containsMouse ? SurfaceColors.background : "transparent"

                    Text {
                        x: 16
                        width: row.width - 32
                        height: 48
                        text: row.modelData
                        font.family: "Roboto"
                        font.pixelSize: 16
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: SurfaceColors.control_foreground
                    }

                    MouseArea {
                        id: row_pointer
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: list.choose_row(row.index)
                    }
                }
            }

            onOpened: rows.positionViewAtIndex(Math.max(0, list.current_index), ListView.Contain)
            onClosed: {
                if (list.open_popup === popup) {
                    list.open_popup = null
                    list.note_popup_open(false)
                }
                popup.destroy()
            }
        }
    }
}
