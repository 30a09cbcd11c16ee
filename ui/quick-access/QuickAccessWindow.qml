import QtQuick
import QtQuick.Controls.Basic

// The Quick Access flyout: one borderless, always-on-top window of fixed size that shows the
// main page or the geometry planner page. Every value the controller writes or reads lives in a
// property here; the pages bind to these properties and raise the callbacks below.
ApplicationWindow {
    id: quick_access_window

    // Status of the mapping worker.
    property bool busy: false
    property bool running: false
    property bool has_error: false
    property string state_label: "Stopped"
    property string status_text: "Select a physical display to begin"
    property string status_detail: ""
    property bool frame_rate_known: false
    property int frame_rate: 0

    // Display rows, all in the same order.
    property list<int> display_heights: []
    property list<string> display_ids: []
    property list<string> display_labels: []
    property list<string> display_names: []
    property list<int> display_widths: []
    property int selected_display_index: -1

    // Reference choices.
    property list<string> reference_ids: []
    property list<string> reference_labels: []
    property list<string> reference_names: []
    property int reference_index: -1
    property bool reference_is_manual: false
    property bool geometry_ready: false

    // Summary of the virtual display.
    property bool has_saved_geometry: false
    property string virtual_size_text: "3840 × 2160"
    property string virtual_refresh_text: "Driver · 240 Hz"

    // Geometry planner.
    property bool planner_open: false
    property string plan_message: ""
    property string plan_size_text: "Enter display measurements"
    property string plan_scale_text: "All values use pixels or millimetres"
    property bool plan_saved: false
    property bool plan_savable: false
    property bool config_blocked: false
    readonly property bool plan_can_save: quick_access_window.plan_savable && !quick_access_window.config_blocked
    property int aspect_ratio_index: 0
    property int orientation_index: 0
    property int sizing_strategy_index: 0
    property string width_text: ""
    property string height_text: ""
    property string diagonal_text: ""
    property string width_suggestion: ""
    property string width_completion: ""
    property string height_suggestion: ""
    property string height_completion: ""

    signal calculate_geometry_requested()
    signal back_requested()
    signal hide_requested()
    signal target_display_changed()
    signal plan_input_edited()
    signal configure_reference_requested()
    signal reference_display_changed()
    signal refresh_requested()
    signal save_plan_requested()
    signal start_requested()
    signal stop_requested()
    signal sizing_strategy_changed()

    title: "ZARN Quick Access"
    width: 384
    height: 488
    minimumWidth: 384
    maximumWidth: 384
    minimumHeight: 488
    maximumHeight: 488
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    font.family: "Roboto"
    color: SurfaceColors.window_background
    visible: false

    // The main page's slot; a page is built afresh each time its slot becomes active and
    // dropped when it becomes inactive, so at most one page exists at a time.
    Loader {
        id: main_page_slot
        objectName: "main_page_slot"
        anchors.fill: parent
        active: !quick_access_window.planner_open
        focus: active
        sourceComponent: Component {
            MainPage {
                objectName: "main_page"
                root: quick_access_window
            }
        }
    }

    Loader {
        id: planner_page_slot
        objectName: "planner_page_slot"
        anchors.fill: parent
        active: quick_access_window.planner_open
        focus: active
        sourceComponent: Component {
            GeometryPlannerPage {
                objectName: "planner_page"
                root: quick_access_window
            }
        }
    }
}
