import QtQuick
import Zarn.QuickAccess

// Three seven-segment digits in the page header: the frame rate while a mapping runs and has
// reported one, three dashes otherwise, and "Err" while the window reports an error.
Rectangle {
    id: readout

    property bool has_error: false
    property int frame_rate: 0
    property bool running: false
    property bool frame_rate_known: false
    // The error colour follows the scheme the platform reports itself (an unknown scheme
    // counts as light here); otherwise the digits take the accent.
    readonly property bool scheme_dark: StylePalette.color_scheme === PlatformAppearance.Dark

    readonly property int shown_rate: Math.max(0, Math.min(999, readout.frame_rate))
    readonly property bool rate_shown: readout.running && readout.frame_rate_known
    readonly property var digit_values: {
        if (readout.has_error)
            return [10, 11, 11]
        if (!readout.rate_shown)
            return [12, 12, 12]
        const n = readout.shown_rate
        return [Math.floor(n / 100), Math.floor(n / 10) % 10, n % 10]
    }
    readonly property color digit_color: readout.has_error
                                         ? (readout.scheme_dark ? "#FFB4AB" : "#BA1A1A")
                                         : SurfaceColors.accent
    readonly property string accessible_label: {
        if (readout.has_error)
            return "Mapping error"
        if (readout.rate_shown)
            return "Mapping frame rate " + readout.shown_rate + " frames per second"
        return "Mapping frame rate unavailable"
    }

    implicitWidth: 76
    implicitHeight: 36
    color: "transparent"

    Accessible.role: Accessible.StaticText
    Accessible.name: readout.accessible_label

    // Three 14 px cells, 4 apart, centred between 9 px of padding: x 13, 31 and 49.
    Row {
        x: (readout.width - width) / 2
        y: 6
        spacing: 4

        SevenSegmentDigit {
            objectName: "digit_hundreds"
            width: 14
            height: 24
            value: readout.digit_values[0]
            lit_color: readout.digit_color
        }
        SevenSegmentDigit {
            objectName: "digit_tens"
            width: 14
            height: 24
            value: readout.digit_values[1]
            lit_color: readout.digit_color
        }
        SevenSegmentDigit {
            objectName: "digit_ones"
            width: 14
            height: 24
            value: readout.digit_values[2]
            lit_color: readout.digit_color
        }
    }
}
