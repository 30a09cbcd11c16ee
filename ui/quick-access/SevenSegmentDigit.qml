import QtQuick

// One 14 × 24 digit of the frame-rate readout, drawn from seven bars. `value` 0 … 9 shows a
// digit, 10 a capital E, 11 a lower-case r, 12 a dash; anything else shows nothing. Unlit bars
// are fully transparent.
Rectangle {
    id: digit

    property int value: -1
    property color lit_color: "black"

    // Values that light each bar, in the order a (top), b (upper right), c (lower right),
    // d (bottom), e (lower left), f (upper left), g (middle).
    readonly property var segment_values: [
        [0, 2, 3, 5, 6, 7, 8, 9, 10],
        [0, 1, 2, 3, 4, 7, 8, 9],
        [0, 1, 3, 4, 5, 6, 7, 8, 9],
        [0, 2, 3, 5, 6, 8, 9, 10],
        [0, 2, 6, 8, 10, 11],
        [0, 4, 5, 6, 8, 9, 10],
        [2, 3, 4, 5, 6, 8, 9, 10, 11, 12]
    ]

    function segment_lit(segment) {
        const shown = digit.value
        return digit.segment_values[segment].some(member => Math.abs(member - shown) < 1e-6)
    }

    implicitWidth: 14
    implicitHeight: 24
    color: "transparent"

    component Segment: Rectangle {
        required property int segment
        color: digit.segment_lit(segment) ? digit.lit_color : "transparent"
    }

    Segment { objectName: "segment_a"; segment: 0; x: 2; y: 0; width: 10; height: 2 }
    Segment { objectName: "segment_b"; segment: 1; x: 12; y: 2; width: 2; height: 9 }
    Segment { objectName: "segment_c"; segment: 2; x: 12; y: 13; width: 2; height: 9 }
    Segment { objectName: "segment_d"; segment: 3; x: 2; y: 22; width: 10; height: 2 }
    Segment { objectName: "segment_e"; segment: 4; x: 0; y: 13; width: 2; height: 9 }
    Segment { objectName: "segment_f"; segment: 5; x: 0; y: 2; width: 2; height: 9 }
    Segment { objectName: "segment_g"; segment: 6; x: 2; y: 11; width: 10; height: 2 }
}
