#pragma once
// The Quick Access window's properties that the controller reads and writes, as plain values
// (UTF-8 texts). The controller's logic works on this record; the Qt binding reads it from the
// window and writes back only what changed. Defaults are the window's values at creation.

#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

inline constexpr const char* kIdleStatusText = "Select a physical display to begin";
inline constexpr const char* kPlanHeadlineIdle = "Enter display measurements";
inline constexpr const char* kPlanDetailCreated = "All values use pixels or millimetres";
inline constexpr const char* kDriverSizeText = "3840 \u00D7 2160";
inline constexpr const char* kDriverDetailText = "Driver \u00B7 240 Hz";

struct WindowState {
    // Status.
    std::string state_label = "Stopped";
    std::string status_text = kIdleStatusText;
    std::string status_detail;
    bool running = false;
    bool busy = false;

    // Display lists, all in the order of the display rows.
    std::vector<std::string> display_names;
    std::vector<std::string> display_labels;
    std::vector<std::string> display_ids;
    std::vector<std::int32_t> display_widths;
    std::vector<std::int32_t> display_heights;
    int selected_display_index = -1;

    // Reference list: the candidates, then the manual entry (which has no id).
    std::vector<std::string> reference_names;
    std::vector<std::string> reference_labels;
    std::vector<std::string> reference_ids;
    int reference_index = -1;
    bool reference_is_manual = false;
    bool geometry_ready = false;  // the main page's geometry button may act

    // Planner inputs.
    std::string width_text;
    std::string height_text;
    std::string diagonal_text;
    int aspect_ratio_index = 0;
    int orientation_index = 0;
    int sizing_strategy_index = 0;
    std::string width_suggestion;
    std::string width_completion;
    std::string height_suggestion;
    std::string height_completion;

    // Plan box and main page summary.
    bool config_blocked = false;
    std::string plan_size_text = kPlanHeadlineIdle;
    std::string plan_scale_text = kPlanDetailCreated;
    bool plan_savable = false;
    std::string plan_message;
    bool has_saved_geometry = false;
    std::string virtual_size_text = kDriverSizeText;
    std::string virtual_refresh_text = kDriverDetailText;

    // Page.
    bool planner_open = false;

    friend bool operator==(const WindowState&, const WindowState&) = default;
};

}  // namespace zarn
