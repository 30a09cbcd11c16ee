import QtQuick

// A text field for a whole number of pixels with an inline completion. While the field has the
// keyboard focus, the not yet typed rest of the suggested value (`completion`) is drawn faintly
// right after the typed text; Tab takes `suggestion` into the field. Like TextField, the field
// never assigns its own `text`: what the user enters comes out through `text_entered` (write it
// to the property `text` is bound to), followed by one `edited`.
Rectangle {
    id: suggestion_field

    property string text: ""
    property string placeholder: ""
    // The accessible label of the field.
    property string label: ""
    // The whole suggested value, and the part of it not typed yet; empty when there is none.
    property string suggestion: ""
    property string completion: ""
    // The accessible description.
    readonly property string hint: suggestion_field.suggestion !== ""
                                   ? "Suggested " + suggestion_field.suggestion
                                     + ". Press Tab to accept."
                                   : ""
    // Where the typed text ends, measured from where it starts (16 px into the field).
    readonly property real typed_width: typed_text_probe.width

    signal text_entered(string value)
    signal edited()

    color: "transparent"
    implicitWidth: suggestion_input.preferred_width
    implicitHeight: 48

    Item {
        objectName: "suggestion_clip"
        width: suggestion_field.width
        height: 48
        clip: true

        TextField {
            id: suggestion_input
            objectName: "suggestion_input"
            width: parent.width
            height: 48
            text: suggestion_field.text
            placeholderText: suggestion_field.placeholder
            inputMethodHints: Qt.ImhDigitsOnly
            accessible_label: suggestion_field.label
            accessible_description: suggestion_field.hint
            onText_entered: value => suggestion_field.text_entered(value)
            onEdited: suggestion_field.edited()

            // Tab, whatever the modifiers, takes the suggestion; the key goes on either way,
            // so the focus still moves to the next field.
            Keys.onPressed: event => {
                if (event.text === "\t" && suggestion_field.suggestion !== "") {
                    suggestion_field.text_entered(suggestion_field.suggestion)
                    suggestion_field.edited()
                }
                event.accepted = false
            }
        }

        // Measures the typed text as it stands, trailing blanks included; never visible.
        Text {
            id: typed_text_probe
            objectName: "typed_text_probe"
            x: 16
            width: probe_metrics.advanceWidth
            height: 48
            text: suggestion_field.text
            textFormat: Text.PlainText
            font: suggestion_input.font
            color: "transparent"
            verticalAlignment: Text.AlignVCenter

            TextMetrics {
                id: probe_metrics
                font: suggestion_input.font
                text: suggestion_field.text
            }
        }

        // The faint completion, present only while it can be useful; 40 px at the right edge
        // stay free and nothing of it is drawn outside its own width.
        Loader {
            objectName: "completion_ghost_slot"
            x: 16 + suggestion_field.typed_width
            width: Math.max(0, suggestion_field.width - suggestion_field.typed_width - 56)
            height: 48
            active: suggestion_input.activeFocus && suggestion_field.completion !== ""
            sourceComponent: Item {
                objectName: "completion_ghost"
                opacity: 0.55
                clip: true

                Text {
                    width: parent.width
                    height: 48
                    text: suggestion_field.completion
                    textFormat: Text.PlainText
                    font: suggestion_input.font
                    color: SurfaceColors.control_foreground
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
