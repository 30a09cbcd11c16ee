#pragma once
// The geometry editor: the reference list and its flags, the reading of the window's inputs as
// a sizing request, completion hints, the plan preview, saving the planned geometry and the
// start-up fill from the configuration. Everything works on a WindowState and the current
// display rows; nothing here touches a toolkit.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "config/app_config.hpp"
#include "config/config_file.hpp"
#include "config/sizing.hpp"
#include "ui/display_rows.hpp"
#include "ui/window_state.hpp"

namespace zarn {

// Option tables; the row order is the order of the window's drop-down lists.
struct AspectRatioOption {
    std::string_view text;
    AspectRatio ratio;
};
inline constexpr std::array<AspectRatioOption, 6> aspect_ratio_options{{
    {"16:9", {16, 9}},
    {"16:10", {16, 10}},
    {"3:2", {3, 2}},
    {"4:3", {4, 3}},
    {"21:9", {21, 9}},
    {"32:9", {32, 9}},
}};

struct OrientationOption {
    std::string_view text;
    Rotation rotation;
};
inline constexpr std::array<OrientationOption, 4> orientation_options{{
    {"Landscape", Rotation::deg0},
    {"Landscape (flipped)", Rotation::deg180},
    {"Portrait (clockwise)", Rotation::deg90},
    {"Portrait (counter-clockwise)", Rotation::deg270},
}};

struct SizingStrategyOption {
    std::string_view text;
    SizingStrategy strategy;
};
inline constexpr std::array<SizingStrategyOption, 3> sizing_strategy_options{{
    {"Physical", SizingStrategy::match_physical_size},
    {"Rounded", SizingStrategy::rounded_scale},
    {"Integer", SizingStrategy::integer_scale},
}};

// Completion presets, in this order.
inline constexpr std::array<std::string_view, 9> width_presets{
    "1280", "1920", "2560", "3440", "3840", "4096", "5120", "6016", "7680"};
inline constexpr std::array<std::string_view, 8> height_presets{"720",  "1080", "1440", "1600",
                                                                "2160", "2880", "3384", "4320"};

// Every request the editor builds asks for alignment 2 and 240 Hz.
inline constexpr std::uint32_t kEditorAlignment = 2;
inline constexpr std::uint32_t kEditorRefreshMillihz = 240000;
inline constexpr double kMillimetresPerInch = 25.4;

// Index maps between the lists' rows and the geometry records.
[[nodiscard]] std::expected<AspectRatio, std::string> aspect_ratio_for_index(int index);
[[nodiscard]] std::expected<Rotation, std::string> rotation_for_orientation_index(int index);
[[nodiscard]] std::expected<SizingStrategy, std::string> sizing_strategy_for_index(int index);
[[nodiscard]] int orientation_index_for_rotation(Rotation rotation);
[[nodiscard]] int sizing_strategy_index_for(SizingStrategy strategy);
// The row whose ratio is nearest to width ÷ height; ties keep the earlier row.
[[nodiscard]] int nearest_aspect_ratio_index(double ratio);

// The sizing calculation the editor uses; calculate_sizing_plan outside tests.
using SizingCalculation =
    std::function<std::expected<SizingPlan, GeometryError>(const SizingRequest&)>;

// A field's completion hint: the one preset that extends the typed digits, and its untyped
// rest; both empty when there is none.
struct Completion {
    std::string_view suggestion;
    std::string_view completion;
    friend bool operator==(const Completion&, const Completion&) = default;
};
[[nodiscard]] Completion complete_field(std::string_view text,
                                        std::span<const std::string_view> presets);

// Preview texts.
[[nodiscard]] std::string plan_size_text(const SizingPlan& plan);       // "5120 × 2880"
void write_plan_scale_text(std::string& text, const SizingPlan& plan);  // "Scale 1.50× × 1.50×"

// The planner's inputs that show a saved sizing's reference and strategy.
struct PlannerInputs {
    std::string width_text;
    std::string height_text;
    std::string diagonal_text;
    int aspect_ratio_index = 0;
    int orientation_index = 0;
    int sizing_strategy_index = 0;
    friend bool operator==(const PlannerInputs&, const PlannerInputs&) = default;
};
[[nodiscard]] PlannerInputs planner_inputs_from_sizing(const SizingRequest& sizing);

// A saved manual reference as the planner shows it: the inputs written into the planner and the
// saved geometry behind them. While all of them still hold what was written, the request uses
// the saved reference itself; while the diagonal field still holds its text, the saved
// millimetres (the text has one decimal place, the saved value may have more).
struct ShownReference {
    PlannerInputs inputs;  // its sizing_strategy_index is not part of the reference
    DisplayGeometry reference;
    friend bool operator==(const ShownReference&, const ShownReference&) = default;
};
[[nodiscard]] ShownReference shown_reference_from_sizing(const SizingRequest& sizing);

// What the editor keeps besides the window's properties, on the UI thread: the configuration as
// the editor last read or wrote it, and how the window's inputs stand for it.
struct EditorMemory {
    std::optional<std::string> saved_target_id;
    // The saved reference choice; manual for a sizing saved without one.
    std::optional<ReferenceSource> saved_reference;
    // The saved sizing. The main page's summary is always its plan: what a mapping uses.
    std::optional<SizingRequest> saved_sizing;
    std::optional<ShownReference> shown_reference;
    // The user picked a row of the target list since the configuration was read or last
    // saved. Until then a saved target that is listed is selected whatever row was selected
    // before; a save makes the row saved the choice of record again.
    bool target_chosen = false;
    // The reference the user last picked (Manual or a display, by its id) since the
    // configuration was read or last saved; nothing until then. When the saved target is
    // selected again, this pick comes back with it where it is listed, else the saved
    // reference: a row that stood in for either while its display was unplugged or was the
    // target gives way again.
    std::optional<ReferenceSource> reference_pick;
    friend bool operator==(const EditorMemory&, const EditorMemory&) = default;
};

// The editor's reading of the window.
struct EditorRequest {
    struct Ready {
        SizingRequest request;
    };
    struct Incomplete {};  // manual reference with a blank field
    struct Invalid {
        std::string message;
    };
    std::variant<Ready, Incomplete, Invalid> value;
};

// The entry of display_ids at `index`; nothing for a negative index or a missing row.
[[nodiscard]] std::optional<std::string> selected_target_id(const WindowState& state, int index);

// The reference choice selected in the window: none, manual or a display id.
[[nodiscard]] std::optional<ReferenceSource> current_reference_choice(const WindowState& state);

// Rebuilds the reference list for the selected target, keeping `keep` selected where it can.
void rebuild_reference_list(WindowState& state, std::span<const DisplayRow> rows,
                            std::optional<ReferenceSource> keep);

// Sets reference_is_manual and geometry_ready from the choice and the rows.
void refresh_reference_state(WindowState& state, std::span<const DisplayRow> rows);

// The request of the window's inputs; a manual reference that still shows the saved one (see
// ShownReference) keeps the saved values.
[[nodiscard]] EditorRequest build_sizing_request(const WindowState& state,
                                                 std::span<const DisplayRow> rows,
                                                 const EditorMemory& memory = EditorMemory{});

// The editor's flows.

// Completions, then the plan box for the current inputs (every edit).
void refresh_plan_editor(WindowState& state, std::span<const DisplayRow> rows,
                         const EditorMemory& memory, const SizingCalculation& calculate);
// Shows a plan in the plan box; `publish` also makes it the main page's summary.
void show_sizing_preview(WindowState& state, const SizingPlan& plan, bool publish);
// The plan box and the main page summary back to their idle texts.
void reset_plan_preview(WindowState& state);
// The message in the plan box, and in the status line while the main page is shown.
void report_plan_problem(WindowState& state, std::string_view message);

// Saves the planned target, reference and sizing into the configuration file and remembers
// them. The target is the selected row, whose geometry the sizing holds; the saved target's own
// text is kept for the same display in other letter case. Gives true when the planner page was
// closed, so that the flyout must be placed again.
[[nodiscard]] bool save_planned_geometry(WindowState& state, std::span<const DisplayRow> rows,
                                         bool leave_planner, EditorMemory& memory,
                                         ConfigFileSystem& files,
                                         const SizingCalculation& calculate);

// Fills the editor from the configuration at start-up and gives what it keeps of it.
[[nodiscard]] EditorMemory fill_editor_from_config(WindowState& state, ConfigFileSystem& files,
                                                   const SizingCalculation& calculate);

// A new display list: the five display lists and the selected row (previous selection first,
// else the saved target).
void apply_display_models(WindowState& state, std::span<const DisplayRow> rows,
                          const std::optional<std::string>& previous_id,
                          const std::optional<std::string>& saved_target_id);

// Everything a new display list changes in the window, in order: display lists and selection,
// reference list and flags, status texts, and the saved sizing's plan as the main page's summary
// (its status line only in place of the idle text). A saved target that is listed is selected,
// also in place of a row that stood in for it, unless the user picked a target since the
// configuration was read or last saved; with it comes the reference the user picked since then
// where it is listed, else the saved reference. The caller then stores the rows in the display
// metadata.
void apply_displays(WindowState& state, std::span<const DisplayRow> rows, EditorMemory& memory,
                    const SizingCalculation& calculate);

}  // namespace zarn
