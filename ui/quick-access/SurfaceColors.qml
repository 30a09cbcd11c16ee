pragma Singleton
import QtQuick

// Colours of surfaces, texts and borders, chosen by the scheme of StylePalette.
QtObject {
    readonly property color accent: StylePalette.primary
    readonly property color background: StylePalette.dark ? "#1C1B1F" : "#FFFBFE"
    readonly property color foreground: StylePalette.dark ? "#E6E1E5" : "#1C1B1F"
    readonly property color window_background: StylePalette.dark ? "#2A282D" : "#F8F3F9"
    readonly property color border: StylePalette.dark ? "#938F99" : "#79747E"
    readonly property color control_foreground: StylePalette.dark ? "#E6E1E5" : "#1C1B1F"
}
