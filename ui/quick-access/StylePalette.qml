pragma Singleton
import QtQuick
import Zarn.QuickAccess

// Colours that follow the system's colour scheme, the accent ones tinted with the system's
// accent colour. An unknown scheme counts as light.
QtObject {
    readonly property int color_scheme: PlatformAppearance.color_scheme
    readonly property bool dark: color_scheme === PlatformAppearance.Dark
    readonly property color primary: PlatformAppearance.tint(dark ? "#D0BCFF" : "#6750A4",
                                                             PlatformAppearance.accent_color)
    readonly property color on_primary: dark ? PlatformAppearance.tint("#371E73",
                                                                       PlatformAppearance.accent_color)
                                             : "#FFFFFF"
    readonly property color secondary_container: PlatformAppearance.tint(
        dark ? "#4A4458" : "#E8DEF8", PlatformAppearance.accent_color)
    readonly property color on_secondary_container: PlatformAppearance.tint(
        dark ? "#E8DEF8" : "#1E192B", PlatformAppearance.accent_color)
    readonly property color on_surface: dark ? "#E6E1E5" : "#1C1B1F"
    readonly property color primary_faded: PlatformAppearance.with_alpha(primary, 0.3)
    readonly property color control_text: dark ? "#E6E1E5" : "#1C1B1F"
}
