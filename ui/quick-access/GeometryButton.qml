import QtQuick
import QtQuick.Layouts

// The 48 × 48 button at the end of the main page's choice row: a standard button without text
// with the calculator icon over it, or the tune icon while `manual` is true. `enabled` enables
// the button and dims the icon; a click raises `clicked` once.
Rectangle {
    id: geometry_button

    property bool manual: false

    signal clicked()

    implicitWidth: 48
    implicitHeight: 48
    // Never laid out smaller than 40 in either direction.
    Layout.minimumWidth: 40
    Layout.minimumHeight: 40
    color: "transparent"

    MainPageButton {
        objectName: "geometry_inner_button"
        x: 0
        y: 0
        width: 48
        height: 48
        text: ""
        Accessible.name: geometry_button.manual ? "Configure manual reference display"
                                                : "Calculate virtual display geometry"
        onClicked: geometry_button.clicked()
    }

    PathIconPair {
        objectName: "geometry_icons"
        x: 0
        y: 0
        width: 48
        height: 48
        manual: geometry_button.manual
    }
}
