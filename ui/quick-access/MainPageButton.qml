import QtQuick
import QtQuick.Controls.Basic as C

// The standard button in the window's palette: a tonal button, or the accent-filled primary
// button while `highlighted` is true. Disabled, it is drawn at 0.38 opacity.
C.Button {
    opacity: enabled ? 1.0 : 0.38
    palette.button: StylePalette.secondary_container
    palette.buttonText: StylePalette.on_secondary_container
    palette.dark: StylePalette.primary
    palette.brightText: StylePalette.on_primary
    palette.mid: StylePalette.primary_faded
    palette.highlight: SurfaceColors.accent

    // Assistive technology's default action clicks the button as a pointer click does; a
    // disabled button delivers no click. The toolkit's button does not do this by itself.
    Accessible.onPressAction: {
        if (enabled)
            clicked()
    }
}
