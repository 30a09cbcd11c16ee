import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Zarn.QuickAccess

// The geometry planner page ("Manual reference"): the reference display's width, height and
// diagonal, its aspect ratio and orientation, the sizing strategy, the plan the controller
// computes from them, and Save / Back. The page holds no state of its own: every input is
// linked to a root property (the root holds the new value before the callback is raised) and
// everything shown is bound to the root. While the root is gone the page shows empty values and
// raises nothing.
Item {
    id: page

    // The root window whose properties the page shows and whose callbacks it raises.
    required property var root

    // What the bindings read once the root is gone: the empty values. Each binding reads
    // `(page.root ?? page.absent_root)` afresh, so it follows the root's disappearance.
    readonly property var absent_root: ({
            "width_text": "",
            "height_text": "",
            "diagonal_text": "",
            "width_suggestion": "",
            "width_completion": "",
            "height_suggestion": "",
            "height_completion": "",
            "aspect_ratio_index": 0,
            "orientation_index": 0,
            "sizing_strategy_index": 0,
            "plan_size_text": "",
            "plan_scale_text": "",
            "plan_message": "",
            "plan_can_save": false
        })

    readonly property list<string> aspect_ratio_options: ["16:9", "16:10", "3:2", "4:3", "21:9",
                                                          "32:9"]
    readonly property list<string> orientation_options: ["Landscape", "Landscape (flipped)",
                                                         "Portrait (clockwise)",
                                                         "Portrait (counter-clockwise)"]
    readonly property list<string> sizing_strategy_options: ["Physical", "Rounded", "Integer"]

    // The plan box: hint or error look, fixed colour pairs that do not take the accent.
    readonly property bool error_look: (page.root ?? page.absent_root).plan_message !== ""
    readonly property color plan_background: StylePalette.dark
                                             ? (page.error_look ? "#93000A" : "#4F378B")
                                             : (page.error_look ? "#FFDAD6" : "#EADDFF")
    readonly property color plan_foreground: StylePalette.dark
                                             ? (page.error_look ? "#FFDAD6" : "#EADDFF")
                                             : (page.error_look ? "#410002" : "#21005D")

    // Width of each row of the reference card, and what the diagonal row shares out after the
    // field's preferred width and the 8 px between its cells.
    readonly property real row_width: scroll_pane.contentWidth - 24
    readonly property real diagonal_share: Math.max(0, (page.row_width - 8
                                                        - diagonal_field.preferred_width) / 2)

    width: 384
    height: 488

    // A single-line text of the page, announced by its text.
    component PageText: C.Label {
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        color: SurfaceColors.control_foreground
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Item {
        id: planner_root
        objectName: "planner_root"
        anchors.fill: parent
        focus: true

        // Escape, recognised by its text whatever the modifiers, goes back; other keys pass on.
        Keys.onPressed: event => {
            if (event.text === "\u001b") {
                event.accepted = true
                if (page.root)
                    page.root.back_requested()
            } else {
                event.accepted = false
            }
        }

        // A click on an empty part of the page gives the page the keyboard focus.
        MouseArea {
            anchors.fill: parent
            onPressed: mouse => {
                planner_root.forceActiveFocus(Qt.MouseFocusReason)
                mouse.accepted = false
            }
        }

        Rectangle {
            objectName: "planner_background"
            anchors.fill: parent
            color: SurfaceColors.window_background

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 16
                spacing: 8

                RowLayout {
                    objectName: "planner_header"
                    Layout.fillWidth: true
                    Layout.fillHeight: false
                    Layout.preferredHeight: 48
                    spacing: 8

                    MainPageButton {
                        objectName: "back_button"
                        Layout.preferredWidth: 72
                        Layout.preferredHeight: 48
                        text: "Back"
                        Accessible.name: "Back to quick access"
                        onClicked: {
                            if (page.root)
                                page.root.back_requested()
                        }
                    }

                    PageText {
                        objectName: "planner_title"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 48
                        text: "Manual reference"
                        font.pixelSize: 22
                        font.weight: Font.Medium
                        verticalAlignment: Text.AlignVCenter
                    }
                }

                // The scroll view: a 340 px wide pane with a 12 px lane at its right and bottom
                // edges for the bars, which show only while the content overflows.
                Item {
                    id: planner_scroll
                    objectName: "planner_scroll"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 50

                    Flickable {
                        id: scroll_pane
                        objectName: "planner_scroll_pane"
                        width: planner_scroll.width - 12
                        height: planner_scroll.height - 12
                        clip: true
                        contentWidth: scroll_pane.width
                        contentHeight: Math.max(scroll_pane.height, reference_card.height)
                        boundsBehavior: Flickable.StopAtBounds

                        C.ScrollBar.vertical: C.ScrollBar {
                            objectName: "planner_vertical_bar"
                            parent: planner_scroll
                            x: scroll_pane.width
                            y: 0
                            width: 8
                            height: scroll_pane.height
                            padding: 0
                            policy: C.ScrollBar.AsNeeded
                            visible: size < 1.0
                            minimumSize: Math.min(1, 32 / Math.max(1, height))
                            Accessible.ignored: true
                        }
                        C.ScrollBar.horizontal: C.ScrollBar {
                            objectName: "planner_horizontal_bar"
                            parent: planner_scroll
                            x: 0
                            y: scroll_pane.height
                            width: scroll_pane.width
                            height: 8
                            padding: 0
                            policy: C.ScrollBar.AsNeeded
                            visible: size < 1.0
                            minimumSize: Math.min(1, 32 / Math.max(1, width))
                            Accessible.ignored: true
                        }

                        Rectangle {
                            id: reference_card
                            objectName: "reference_card"
                            width: scroll_pane.contentWidth
                            height: 200
                            radius: 12
                            color: SurfaceColors.background

                            ColumnLayout {
                                anchors.fill: parent
                                anchors.margins: 12
                                spacing: 4

                                PageText {
                                    objectName: "reference_heading"
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 20
                                    text: "Reference display"
                                    font.pixelSize: 14
                                    font.weight: Font.Medium
                                    verticalAlignment: Text.AlignVCenter
                                }

                                RowLayout {
                                    objectName: "size_row"
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 48
                                    spacing: 8

                                    SuggestionField {
                                        objectName: "width_field"
                                        Layout.fillWidth: true
                                        Layout.minimumWidth: 120
                                        Layout.preferredHeight: 48
                                        label: "Reference display width in pixels"
                                        placeholder: "Width px"
                                        text: (page.root ?? page.absent_root).width_text
                                        suggestion: (page.root ?? page.absent_root).width_suggestion
                                        completion: (page.root ?? page.absent_root).width_completion
                                        onText_entered: value => {
                                            if (page.root)
                                                page.root.width_text = value
                                        }
                                        onEdited: {
                                            if (page.root)
                                                page.root.plan_input_edited()
                                        }
                                    }

                                    SuggestionField {
                                        objectName: "height_field"
                                        Layout.fillWidth: true
                                        Layout.minimumWidth: 120
                                        Layout.preferredHeight: 48
                                        label: "Reference display height in pixels"
                                        placeholder: "Height px"
                                        text: (page.root ?? page.absent_root).height_text
                                        suggestion: (page.root ?? page.absent_root).height_suggestion
                                        completion: (page.root ?? page.absent_root).height_completion
                                        onText_entered: value => {
                                            if (page.root)
                                                page.root.height_text = value
                                        }
                                        onEdited: {
                                            if (page.root)
                                                page.root.plan_input_edited()
                                        }
                                    }
                                }

                                RowLayout {
                                    objectName: "diagonal_row"
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 48
                                    spacing: 8

                                    // The field keeps its preferred width and the rest is shared
                                    // evenly with the list (the two widths fill the row).
                                    TextField {
                                        id: diagonal_field
                                        objectName: "diagonal_field"
                                        Layout.fillWidth: false
                                        Layout.minimumWidth: 120
                                        Layout.preferredWidth: diagonal_field.preferred_width + page.diagonal_share
                                        Layout.preferredHeight: 48
                                        accessible_label: "Reference display diagonal in inches"
                                        placeholderText: "Diagonal in"
                                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                                        text: (page.root ?? page.absent_root).diagonal_text
                                        onText_entered: value => {
                                            if (page.root)
                                                page.root.diagonal_text = value
                                        }
                                        onEdited: {
                                            if (page.root)
                                                page.root.plan_input_edited()
                                        }
                                    }

                                    ComboBox {
                                        objectName: "aspect_ratio_list"
                                        Layout.fillWidth: false
                                        Layout.preferredWidth: page.diagonal_share
                                        Layout.preferredHeight: 48
                                        accessible_label: "Reference display physical aspect ratio"
                                        model: page.aspect_ratio_options
                                        current_index: (page.root ?? page.absent_root).aspect_ratio_index
                                        onCurrent_indexChanged: {
                                            if (page.root)
                                                page.root.aspect_ratio_index = current_index
                                        }
                                        onSelected: {
                                            if (page.root)
                                                page.root.plan_input_edited()
                                        }
                                    }
                                }

                                RowLayout {
                                    objectName: "orientation_row"
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 48
                                    spacing: 8

                                    ComboBox {
                                        objectName: "orientation_list"
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 0
                                        Layout.preferredHeight: 48
                                        accessible_label: "Reference display orientation"
                                        model: page.orientation_options
                                        current_index: (page.root ?? page.absent_root).orientation_index
                                        onCurrent_indexChanged: {
                                            if (page.root)
                                                page.root.orientation_index = current_index
                                        }
                                        onSelected: {
                                            if (page.root)
                                                page.root.plan_input_edited()
                                        }
                                    }

                                    ComboBox {
                                        objectName: "planner_strategy_list"
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 0
                                        Layout.preferredHeight: 48
                                        accessible_label: "Virtual display sizing strategy"
                                        model: page.sizing_strategy_options
                                        current_index: (page.root ?? page.absent_root).sizing_strategy_index
                                        onCurrent_indexChanged: {
                                            if (page.root)
                                                page.root.sizing_strategy_index = current_index
                                        }
                                        // The strategy first; the root may be gone after it.
                                        onSelected: {
                                            if (page.root)
                                                page.root.sizing_strategy_changed()
                                            if (page.root)
                                                page.root.plan_input_edited()
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    id: plan_box
                    objectName: "plan_box"
                    Layout.fillWidth: true
                    Layout.preferredHeight: page.error_look ? 84 : 64
                    radius: 12
                    color: page.plan_background

                    // The two texts, centred as a pair. A message taller than the box (a
                    // configuration warning names the file, and quotes what it found there)
                    // scrolls inside it, clipped 3 px inside the box's edges, with a bar in the
                    // right margin; screen readers get the whole text.
                    Flickable {
                        id: plan_scroll
                        objectName: "plan_text_scroll"
                        x: 12
                        y: 3
                        width: 328
                        height: plan_box.height - 6
                        clip: true
                        contentWidth: plan_scroll.width
                        contentHeight: Math.max(plan_scroll.height, plan_texts.height)
                        boundsBehavior: Flickable.StopAtBounds
                        interactive: plan_texts.height > plan_scroll.height
                        Accessible.ignored: true

                        C.ScrollBar.vertical: C.ScrollBar {
                            objectName: "plan_text_bar"
                            parent: plan_box
                            x: plan_box.width - 10
                            y: plan_scroll.y
                            width: 6
                            height: plan_scroll.height
                            padding: 0
                            policy: plan_scroll.interactive ? C.ScrollBar.AlwaysOn
                                                            : C.ScrollBar.AlwaysOff
                            minimumSize: Math.min(1, 24 / Math.max(1, height))
                            Accessible.ignored: true
                        }

                        Column {
                            id: plan_texts
                            objectName: "plan_texts"
                            width: 328
                            y: Math.max(0, (plan_scroll.height - plan_texts.height) / 2)
                            spacing: 2

                            PageText {
                                objectName: "plan_headline_text"
                                width: 328
                                text: (page.root ?? page.absent_root).plan_size_text
                                font.pixelSize: 16
                                font.weight: Font.Medium
                                color: page.plan_foreground
                            }
                            // Wraps at the box's text width; the box keeps its height.
                            C.Label {
                                objectName: "plan_detail_text"
                                width: 328
                                text: page.error_look ? (page.root ?? page.absent_root).plan_message
                                                      : (page.root ?? page.absent_root).plan_scale_text
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                                color: page.plan_foreground
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                // A new text is read from its start.
                                onTextChanged: plan_scroll.contentY = 0
                            }
                        }
                    }
                }

                MainPageButton {
                    objectName: "save_plan_button"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    highlighted: true
                    text: "Save plan"
                    enabled: (page.root ?? page.absent_root).plan_can_save
                    Accessible.name: "Save planned virtual display geometry"
                    onClicked: {
                        if (page.root)
                            page.root.save_plan_requested()
                    }
                }
            }
        }
    }
}
