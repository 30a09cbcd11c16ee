import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Zarn.QuickAccess as Z

// The main page of the Quick Access window: header with the frame-rate readout, status card,
// the physical target display with Refresh, the reference and sizing choices with the geometry
// button, the virtual display card, the start/stop button and the mouse-release hint. The page
// keeps no state: it reads everything from `root` and raises the root's callbacks. The page
// item itself takes the keyboard focus (a plain focusable item rather than a focus scope, so
// that the control that had the focus gives it up).
Item {
    id: page

    // The root window whose properties the page shows and whose callbacks it raises.
    required property var root

    // Colours of the window palette. The two text brushes have the same values in both schemes;
    // they are writable so that which of them a text follows can be checked by giving them apart.
    readonly property color accent: SurfaceColors.accent
    readonly property color background: SurfaceColors.background
    property color foreground: SurfaceColors.foreground
    readonly property color window_background: SurfaceColors.window_background
    readonly property color border: SurfaceColors.border
    property color control_foreground: SurfaceColors.control_foreground
    // The status card's fixed colours follow the scheme the platform reports itself; an unknown
    // scheme takes the light ones.
    readonly property bool scheme_dark: StylePalette.color_scheme === Z.PlatformAppearance.Dark
    readonly property color error_container: page.scheme_dark ? "#93000A" : "#FFDAD6"
    readonly property color on_error_container: page.scheme_dark ? "#FFDAD6" : "#410002"
    readonly property color primary_container: page.scheme_dark ? "#4F378B" : "#EADDFF"
    readonly property color on_primary_container: page.scheme_dark ? "#EADDFF" : "#21005D"

    readonly property bool idle: !page.root.running && !page.root.busy
    readonly property bool error_look: page.root.status_detail !== ""
    readonly property bool running_look: !page.error_look && page.root.running

    width: 384
    height: 488
    focus: true

    // Keys are recognised by their text: Escape is U+001B.
    Keys.onPressed: event => {
        if (event.text === "\u001b") {
            event.accepted = true
            page.root.hide_requested()
        } else {
            event.accepted = false
        }
    }

    // A single-line text in the window's font, elided when too long (a line break in it is
    // elided too, never wrapped), announced by its text.
    component PageText: Text {
        font.family: page.root.font.family
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // The caption above a choice.
    component Caption: PageText {
        font.pixelSize: 14
        font.weight: Font.Medium
        verticalAlignment: Text.AlignBottom
        color: page.foreground
    }

    // A click on an empty part of the page gives the page itself the keyboard focus.
    MouseArea {
        anchors.fill: parent
        onPressed: mouse => {
            page.forceActiveFocus(Qt.MouseFocusReason)
            mouse.accepted = false
        }
    }

    Rectangle {
        objectName: "page_background"
        anchors.fill: parent
        color: page.window_background

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 8

            RowLayout {
                objectName: "header_row"
                Layout.fillHeight: false
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                spacing: 8

                Item {
                    objectName: "title_column"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    Column {
                        width: parent.width
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        PageText {
                            objectName: "product_name"
                            width: parent.width
                            text: "ZARN"
                            font.pixelSize: 22
                            font.weight: Font.Medium
                            color: page.control_foreground
                        }
                        PageText {
                            objectName: "subtitle"
                            width: parent.width
                            text: "Display mapping"
                            font.pixelSize: 12
                            color: page.foreground
                        }
                    }
                }

                FrameRateReadout {
                    objectName: "frame_rate_readout"
                    Layout.preferredWidth: 76
                    Layout.minimumWidth: 68
                    Layout.preferredHeight: 36
                    Layout.alignment: Qt.AlignTop
                    has_error: page.root.has_error
                    frame_rate: page.root.frame_rate
                    running: page.root.running
                    frame_rate_known: page.root.frame_rate_known
                }
            }

            Rectangle {
                id: status_card
                objectName: "status_card"
                Layout.fillWidth: true
                Layout.preferredHeight: 64
                // The colour of the current look; the background follows it animated.
                readonly property color look_color: page.error_look ? page.error_container
                                                  : page.running_look ? page.primary_container
                                                                      : page.background

                radius: 12
                border.width: 0
                color: status_card.look_color

                Behavior on color {
                    objectName: "status_card_behaviour"
                    ColorAnimation {
                        id: status_card_animation
                        objectName: "status_card_animation"
                        duration: 150
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
                    }
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    anchors.topMargin: 16
                    anchors.bottomMargin: 16
                    spacing: 12

                    Item {
                        Layout.preferredWidth: 12
                        Layout.preferredHeight: 32

                        Rectangle {
                            objectName: "state_dot"
                            y: 10
                            width: 12
                            height: 12
                            radius: 6
                            color: page.error_look ? page.on_error_container
                                 : page.running_look ? page.accent : page.border
                        }
                    }

                    // The texts take the width the fixed cells leave (eliding what does not
                    // fit), so the busy indicator stays at the card's right padding.
                    Item {
                        objectName: "status_texts"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 32

                        Column {
                            width: parent.width
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3

                            PageText {
                                objectName: "state_text"
                                width: parent.width
                                text: page.error_look ? "Action failed" : page.root.state_label
                                font.pixelSize: 16
                                font.weight: Font.Medium
                                color: page.error_look ? page.on_error_container
                                     : page.running_look ? page.on_primary_container
                                                         : page.control_foreground
                            }
                            PageText {
                                objectName: "status_line"
                                width: parent.width
                                text: page.root.status_text
                                font.pixelSize: 12
                                color: page.error_look ? page.on_error_container
                                     : page.running_look ? page.on_primary_container
                                                         : page.foreground
                            }
                        }
                    }

                    Item {
                        objectName: "status_spacer"
                        Layout.preferredWidth: 0
                        Layout.preferredHeight: 32
                    }

                    Item {
                        objectName: "busy_holder"
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 32

                        // Shown only while busy; announced as an indeterminate progress
                        // indicator with the range 0 to 1.
                        Z.IndeterminateProgress {
                            objectName: "busy_switch"
                            anchors.fill: parent
                            visible: page.root.busy

                            Accessible.role: Accessible.ProgressBar
                            Accessible.name: ""

                            C.BusyIndicator {
                                objectName: "busy_indicator"
                                y: 4
                                width: 24
                                height: 24
                                padding: 0
                                running: page.root.busy
                                palette.dark: page.accent
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }

            Caption {
                objectName: "physical_caption"
                Layout.fillWidth: true
                Layout.preferredHeight: 20
                text: "Physical display"
            }

            RowLayout {
                objectName: "target_row"
                Layout.fillHeight: false
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                spacing: 8

                ComboBox {
                    objectName: "target_display_list"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    accessible_label: "Physical target display"
                    model: page.root.display_labels
                    value_source: page.root.display_names
                    current_index: page.root.selected_display_index
                    onCurrent_indexChanged: page.root.selected_display_index = current_index
                    enabled: page.idle && page.root.display_labels.length > 0
                    onSelected: page.root.target_display_changed()
                }

                MainPageButton {
                    objectName: "refresh_button"
                    Layout.preferredWidth: 88
                    Layout.preferredHeight: 48
                    text: "Refresh"
                    enabled: page.idle
                    Accessible.name: "Refresh physical displays"
                    onClicked: page.root.refresh_requested()
                }
            }

            ColumnLayout {
                objectName: "reference_block"
                Layout.fillHeight: false
                Layout.fillWidth: true
                Layout.preferredHeight: 72
                spacing: 4

                RowLayout {
                    objectName: "choice_labels_row"
                    Layout.fillHeight: false
                    Layout.fillWidth: true
                    Layout.preferredHeight: 20
                    spacing: 8

                    Caption {
                        objectName: "reference_caption"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 20
                        text: "Reference display"
                    }
                    Caption {
                        objectName: "sizing_caption"
                        Layout.preferredWidth: 144
                        Layout.preferredHeight: 20
                        text: "Sizing"
                    }
                    Item {
                        objectName: "caption_spacer"
                        Layout.preferredWidth: 48
                        Layout.preferredHeight: 20
                    }
                }

                RowLayout {
                    objectName: "choice_row"
                    Layout.fillHeight: false
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    spacing: 8

                    ComboBox {
                        objectName: "reference_display_list"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 48
                        accessible_label: "Reference display"
                        model: page.root.reference_labels
                        value_source: page.root.reference_names
                        current_index: page.root.reference_index
                        onCurrent_indexChanged: page.root.reference_index = current_index
                        enabled: page.idle && page.root.reference_labels.length > 0
                        onSelected: page.root.reference_display_changed()
                    }

                    ComboBox {
                        objectName: "sizing_strategy_list"
                        Layout.preferredWidth: 144
                        Layout.preferredHeight: 48
                        accessible_label: "Virtual display sizing strategy"
                        model: ["Physical", "Rounded", "Integer"]
                        current_index: page.root.sizing_strategy_index
                        onCurrent_indexChanged: page.root.sizing_strategy_index = current_index
                        enabled: page.idle
                        onSelected: page.root.sizing_strategy_changed()
                    }

                    GeometryButton {
                        objectName: "geometry_button"
                        Layout.preferredWidth: 48
                        Layout.preferredHeight: 48
                        enabled: page.root.geometry_ready && page.idle
                        manual: page.root.reference_is_manual
                        onClicked: {
                            if (page.root.reference_is_manual)
                                page.root.configure_reference_requested()
                            else
                                page.root.calculate_geometry_requested()
                        }
                    }
                }
            }

            Rectangle {
                objectName: "virtual_card"
                Layout.fillWidth: true
                Layout.preferredHeight: 64
                radius: 12
                border.width: 0
                color: page.background

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    anchors.topMargin: 16
                    anchors.bottomMargin: 16
                    spacing: 12

                    Item {
                        Layout.preferredWidth: 12
                        Layout.preferredHeight: 32

                        Rectangle {
                            objectName: "geometry_dot"
                            y: 10
                            width: 12
                            height: 12
                            radius: 6
                            color: page.root.has_saved_geometry ? page.accent : page.border
                        }
                    }

                    Item {
                        objectName: "card_text_column"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 32

                        Column {
                            width: parent.width
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3

                            PageText {
                                objectName: "card_title"
                                width: parent.width
                                text: "Virtual display"
                                font.pixelSize: 16
                                font.weight: Font.Medium
                                color: page.control_foreground
                            }
                            PageText {
                                objectName: "geometry_source_line"
                                width: parent.width
                                text: page.root.has_saved_geometry ? "Saved geometry"
                                                                   : "Using driver default"
                                font.pixelSize: 12
                                color: page.foreground
                            }
                        }
                    }

                    Item {
                        objectName: "card_value_column"
                        Layout.preferredWidth: 144
                        Layout.preferredHeight: 32

                        Column {
                            width: parent.width
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3

                            PageText {
                                objectName: "virtual_size"
                                width: parent.width
                                text: page.root.virtual_size_text
                                font.pixelSize: 16
                                font.weight: Font.Medium
                                horizontalAlignment: Text.AlignRight
                                color: page.control_foreground
                            }
                            PageText {
                                objectName: "virtual_refresh"
                                width: parent.width
                                text: page.root.virtual_refresh_text
                                font.pixelSize: 12
                                horizontalAlignment: Text.AlignRight
                                color: page.foreground
                            }
                        }
                    }
                }
            }

            Item {
                objectName: "filler"
                Layout.fillWidth: true
                Layout.fillHeight: true
            }

            MainPageButton {
                objectName: "start_stop_button"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                highlighted: true
                text: page.root.running ? "Stop and restore"
                    : page.root.busy ? page.root.state_label : "Start mapping"
                enabled: !page.root.busy
                         && (page.root.running || page.root.selected_display_index >= 0)
                Accessible.name: page.root.running ? "Stop mapping and restore windows"
                                                   : "Start mapping"
                onClicked: {
                    if (page.root.running)
                        page.root.stop_requested()
                    else
                        page.root.start_requested()
                }
            }

            PageText {
                objectName: "hint_line"
                Layout.fillWidth: true
                Layout.preferredHeight: 18
                text: page.root.running ? "Press F8 to release mouse capture" : ""
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: page.foreground
            }
        }
    }
}
