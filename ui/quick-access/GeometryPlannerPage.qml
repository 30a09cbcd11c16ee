import QtQuick

// The geometry planner page. It holds no state of its own: everything it shows and edits
// lives in the root window's properties.
FocusScope {
    id: page

    // The root window whose properties the page shows and whose callbacks it raises.
    required property var root

    width: 384
    height: 488
    focus: true
}
