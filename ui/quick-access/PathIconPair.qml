import QtQuick
import QtQuick.Shapes

// The two alternative icons of the geometry button, exactly one of which exists at a time: the
// calculator while `manual` is false, the tune sliders while it is true. Each is a 24 × 24
// glyph centred in the 48 × 48 button, filled with the palette's control foreground and dimmed
// to 0.38 while the item is disabled. The icons take no input: clicks go to the button beneath.
Item {
    id: pair

    property bool manual: false

    // The calculator: a body with rounded corners (the inner square, running the other way,
    // cuts the hole), the display and six keys.
    readonly property string calculator_path: "M19 3 L5 3 C3.9 3 3 3.9 3 5 L3 19 C3 20.1 3.9 21 5 21 "
        + "L19 21 C20.1 21 21 20.1 21 19 L21 5 C21 3.9 20.1 3 19 3 Z "
        + "M19 19 L5 19 L5 5 L19 5 L19 19 Z "
        + "M7 7 L17 7 L17 11 L7 11 L7 7 Z "
        + "M7 13 L9 13 L9 15 L7 15 L7 13 Z "
        + "M11 13 L13 13 L13 15 L11 15 L11 13 Z "
        + "M15 13 L17 13 L17 15 L15 15 L15 13 Z "
        + "M7 17 L9 17 L9 19 L7 19 L7 17 Z "
        + "M11 17 L13 17 L13 19 L11 19 L11 17 Z "
        + "M15 17 L17 17 L17 19 L15 19 L15 17 Z"
    // The tune icon: three sliders, each a bar broken by its knob.
    readonly property string tune_path: "M3 17 L3 19 L9 19 L9 17 L3 17 Z "
        + "M3 5 L3 7 L13 7 L13 5 L3 5 Z "
        + "M13 21 L13 19 L21 19 L21 17 L13 17 L13 15 L11 15 L11 21 L13 21 Z "
        + "M7 9 L7 11 L3 11 L3 13 L7 13 L7 15 L9 15 L9 9 L7 9 Z "
        + "M21 13 L21 11 L11 11 L11 13 L21 13 Z "
        + "M15 9 L17 9 L17 7 L21 7 L21 5 L17 5 L17 3 L15 3 L15 9 Z"

    implicitWidth: 48
    implicitHeight: 48

    component Icon: Item {
        id: icon
        required property string path_data
        x: 12
        y: 12
        width: 24
        height: 24
        opacity: pair.enabled ? 1.0 : 0.38

        Shape {
            anchors.fill: parent
            ShapePath {
                fillColor: SurfaceColors.control_foreground
                fillRule: ShapePath.OddEvenFill
                strokeWidth: -1
                strokeColor: "transparent"
                PathSvg { path: icon.path_data }
            }
        }
    }

    Loader {
        objectName: "calculator_slot"
        active: !pair.manual
        sourceComponent: Icon {
            objectName: "calculator_icon"
            path_data: pair.calculator_path
        }
    }

    Loader {
        objectName: "tune_slot"
        active: pair.manual
        sourceComponent: Icon {
            objectName: "tune_icon"
            path_data: pair.tune_path
        }
    }
}
