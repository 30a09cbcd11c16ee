/*
 * Implements the geometry editor on a plain WindowState. It turns the selected target, the
 * reference and the typed fields into a sizing request and shows the calculated plan. It also
 * saves the plan to the configuration and fills the editor back from it. build_sizing_request is
 * the single validator: refresh_plan_editor runs it on every edit, and save_planned_geometry runs
 * it again before writing, both with the injected SizingCalculation. EditorMemory carries the
 * saved choices and the user's picks between calls, which apply_displays uses to restore a saved
 * target when its display returns.
 */
#include "ui/geometry_editor.hpp"

#include <cmath>
#include <utility>

#include "ui/editor_text.hpp"

namespace zarn {
namespace {

constexpr std::string_view kPlanDetailIncomplete =
    "Enter pixels, diagonal inches, and aspect ratio";
constexpr std::string_view kCheckTheValues = "Check the values";
constexpr std::string_view kPlannedDetail = "Planned \u00B7 240 Hz";
constexpr std::string_view kNeedsAttention = "Geometry calculation needs attention";
constexpr std::string_view kManualName = "Manual";
constexpr std::string_view kManualLabel = "Manual \u00B7 Enter display geometry";
constexpr std::string_view kReferenceNotSelected = "Reference display is not selected";

std::string size_unavailable(std::string_view label) {
    std::string message(label);
    message.append(" display physical size is unavailable; choose Manual or reconnect it directly");
    return message;
}

EditorRequest invalid(std::string message) {
    return EditorRequest{EditorRequest::Invalid{std::move(message)}};
}

// A listed display's geometry: its physical size, native pixels and rotation.
DisplayGeometry row_geometry(const DisplayRow& row) {
    DisplayGeometry geometry;
    // The physical sizes are dereferenced without a check, so callers test has_physical_size
    // first.
    geometry.physical = DimensionsMm{*row.physical_width_mm, *row.physical_height_mm};
    geometry.native_pixels = PixelSize{row.native_width, row.native_height};
    // A listed display gets no aspect ratio here; planner_inputs_from_sizing then matches one from
    // its native pixels.
    geometry.aspect_ratio = std::nullopt;
    geometry.rotation = row.rotation;
    return geometry;
}

bool index_in(int index, std::size_t size) {
    // Negative indices, such as no selection, fail before the unsigned comparison.
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

double diagonal_millimetres(const PhysicalMeasurement& physical) {
    if (const auto* diagonal = std::get_if<DiagonalMm>(&physical)) {
        return diagonal->diagonal_mm;
    }
    const auto& sides = std::get<DimensionsMm>(physical);
    // The sides give the diagonal by Pythagoras; 597.7 × 336.2 mm gives about 685.8 mm.
    return std::hypot(sides.width, sides.height);
}

// The inputs that show a saved reference are read as the saved values: all of them unchanged,
// the saved reference as stored; the diagonal field unchanged, its saved millimetres.
void keep_saved_reference(DisplayGeometry& reference, const WindowState& state,
                          const ShownReference& shown) {
    const PlannerInputs& written = shown.inputs;
    // The diagonal text is the gate: once it is edited, the typed inches count even if every other
    // field is unchanged.
    if (state.diagonal_text != written.diagonal_text) {
        return;
    }
    if (state.width_text == written.width_text && state.height_text == written.height_text &&
        state.aspect_ratio_index == written.aspect_ratio_index &&
        state.orientation_index == written.orientation_index) {
        // With every field untouched, the stored geometry replaces the one parsed from rounded
        // text. A diagonal shown as "27.0" thus keeps its exact saved millimetres.
        reference = shown.reference;
        return;
    }
    // With other fields edited but the diagonal untouched, only the saved millimetres are kept.
    // The one-decimal rounding of the shown text therefore does not enter the request.
    reference.physical = DiagonalMm{diagonal_millimetres(shown.reference.physical)};
}

// The main page's summary: the plan a mapping uses, and with `status_line` its status line.
void publish_plan(WindowState& state, const std::string& size, bool status_line) {
    state.has_saved_geometry = true;
    state.virtual_refresh_text.assign(kPlannedDetail);
    if (status_line) {
        state.status_text.assign("Planned ");
        state.status_text.append(size);
        state.status_text.append(" \u00B7 Preview only");
    }
    state.virtual_size_text = size;
}

void set_completion(std::string& suggestion, std::string& completion, std::string_view text,
                    std::span<const std::string_view> presets) {
    const Completion found = complete_field(text, presets);
    suggestion.assign(found.suggestion);
    completion.assign(found.completion);
}

void show_problem(WindowState& state, std::string_view message) {
    state.plan_size_text.assign(kCheckTheValues);
    state.plan_scale_text.clear();
    state.plan_message.assign(message);
}

struct EditorConfig {
    std::filesystem::path path;
    AppConfig config;
};

// The configuration file and its record; its path failure, load failure or load warning as one
// message (each blocks saving for the rest of the run).
std::expected<EditorConfig, std::string> load_editor_config(ConfigFileSystem& files) {
    auto path = config_path(files);
    if (!path) {
        return std::unexpected(std::move(path.error().message));
    }
    auto loaded = load_config(files, *path);
    if (!loaded) {
        return std::unexpected(std::move(loaded.error().message));
    }
    // A warning counts as a failure, so a file that loaded with a warning is never written over.
    if (loaded->warning) {
        return std::unexpected(std::move(*loaded->warning));
    }
    return EditorConfig{std::move(*path), std::move(loaded->config)};
}

}  // namespace

std::expected<AspectRatio, std::string> aspect_ratio_for_index(int index) {
    // Out-of-range indices, including -1 for no selection, give a message instead of a value; the
    // two lookups below work the same way.
    if (!index_in(index, aspect_ratio_options.size())) {
        return std::unexpected(std::string("Choose a supported aspect ratio"));
    }
    return aspect_ratio_options[static_cast<std::size_t>(index)].ratio;
}

std::expected<Rotation, std::string> rotation_for_orientation_index(int index) {
    if (!index_in(index, orientation_options.size())) {
        return std::unexpected(std::string("Choose a supported display orientation"));
    }
    return orientation_options[static_cast<std::size_t>(index)].rotation;
}

std::expected<SizingStrategy, std::string> sizing_strategy_for_index(int index) {
    if (!index_in(index, sizing_strategy_options.size())) {
        return std::unexpected(std::string("Choose a supported sizing strategy"));
    }
    return sizing_strategy_options[static_cast<std::size_t>(index)].strategy;
}

int orientation_index_for_rotation(Rotation rotation) {
    for (std::size_t i = 0; i < orientation_options.size(); ++i) {
        if (orientation_options[i].rotation == rotation) {
            return static_cast<int>(i);
        }
    }
    // A rotation not among the options falls back to the first option instead of failing; the
    // strategy lookup below does the same.
    return 0;
}

int sizing_strategy_index_for(SizingStrategy strategy) {
    for (std::size_t i = 0; i < sizing_strategy_options.size(); ++i) {
        if (sizing_strategy_options[i].strategy == strategy) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

int nearest_aspect_ratio_index(double ratio) {
    int best = 0;
    double best_difference =
        std::abs(ratio - static_cast<double>(aspect_ratio_options[0].ratio.width) /
                             aspect_ratio_options[0].ratio.height);
    for (std::size_t i = 1; i < aspect_ratio_options.size(); ++i) {
        const AspectRatio row = aspect_ratio_options[i].ratio;
        const double difference =
            std::abs(ratio - static_cast<double>(row.width) / static_cast<double>(row.height));
        // Only a strictly smaller difference replaces the best, so on a tie the earlier option is
        // kept.
        if (difference < best_difference) {
            best = static_cast<int>(i);
            best_difference = difference;
        }
    }
    return best;
}

std::optional<std::string> selected_target_id(const WindowState& state, int index) {
    if (!index_in(index, state.display_ids.size())) {
        return std::nullopt;
    }
    return state.display_ids[static_cast<std::size_t>(index)];
}

std::optional<ReferenceSource> current_reference_choice(const WindowState& state) {
    const int index = state.reference_index;
    const std::size_t ids = state.reference_ids.size();
    // The index just past the ids means Manual only when the labels hold exactly one extra entry,
    // as rebuild_reference_list leaves them. Any other out-of-range index means no choice.
    if (index >= 0 && static_cast<std::size_t>(index) == ids &&
        state.reference_labels.size() == ids + 1) {
        return ReferenceSource::manual();
    }
    if (index_in(index, ids)) {
        return ReferenceSource::display(state.reference_ids[static_cast<std::size_t>(index)]);
    }
    return std::nullopt;
}

void rebuild_reference_list(WindowState& state, std::span<const DisplayRow> rows,
                            std::optional<ReferenceSource> keep) {
    const std::optional<std::string> target_id =
        selected_target_id(state, state.selected_display_index);
    // The candidates are built for the selected target, whose id may be empty when nothing is
    // selected.
    ReferenceCandidates candidates = reference_candidates(rows, target_id);
    const std::size_t count = candidates.ids.size();
    // With no keep, or a kept display not among the candidates, the first entry is selected. With
    // no candidates at all, that first entry is Manual.
    std::size_t index = 0;
    if (keep && keep->is_manual()) {
        index = count;
    } else if (keep) {
        for (std::size_t i = 0; i < count; ++i) {
            if (display_ids_equal(candidates.ids[i], keep->display_id())) {
                index = i;
                break;
            }
        }
    }
    candidates.names.emplace_back(kManualName);
    candidates.labels.emplace_back(kManualLabel);
    state.reference_names = std::move(candidates.names);
    state.reference_labels = std::move(candidates.labels);
    state.reference_ids = std::move(candidates.ids);
    state.reference_index = static_cast<int>(index);
}

void refresh_reference_state(WindowState& state, std::span<const DisplayRow> rows) {
    const std::optional<ReferenceSource> choice = current_reference_choice(state);
    const bool manual = choice && choice->is_manual();
    state.reference_is_manual = manual;
    const int target = state.selected_display_index;
    // Without a valid target the geometry is never ready, whatever the reference.
    if (!index_in(target, rows.size())) {
        state.geometry_ready = false;
        return;
    }
    if (manual) {
        state.geometry_ready = true;
        return;
    }
    bool ready = false;
    // A listed reference is ready only when both it and the target have a physical size. A
    // reference id no longer in rows is not ready.
    if (choice && rows[static_cast<std::size_t>(target)].has_physical_size()) {
        const auto reference = find_display_row(rows, choice->display_id());
        ready = reference && rows[*reference].has_physical_size();
    }
    state.geometry_ready = ready;
}

EditorRequest build_sizing_request(const WindowState& state, std::span<const DisplayRow> rows,
                                   const EditorMemory& memory) {
    // Checks run in a fixed order and the first failure is returned. The order is target, target
    // size and reference; for Manual it is width, height, diagonal, aspect ratio and orientation;
    // the strategy comes last.
    const int target_index = state.selected_display_index;
    if (!index_in(target_index, rows.size())) {
        return invalid("Target display is not selected");
    }
    const DisplayRow& target_row = rows[static_cast<std::size_t>(target_index)];
    if (!target_row.has_physical_size()) {
        return invalid(size_unavailable("Target"));
    }
    SizingRequest request;
    request.target = row_geometry(target_row);

    // This uses the reference_is_manual flag that refresh_reference_state last stored, rather than
    // the list index. A listed reference is found in rows by its id.
    if (!state.reference_is_manual) {
        const std::optional<ReferenceSource> choice = current_reference_choice(state);
        if (!choice || choice->is_manual()) {
            return invalid(std::string(kReferenceNotSelected));
        }
        const auto found = find_display_row(rows, choice->display_id());
        if (!found) {
            return invalid(std::string(kReferenceNotSelected));
        }
        if (!rows[*found].has_physical_size()) {
            return invalid(size_unavailable("Reference"));
        }
        request.reference = row_geometry(rows[*found]);
    } else {
        // Any empty field makes the request Incomplete rather than Invalid, so a half-typed form
        // shows the idle prompt instead of an error.
        if (trim_white_space(state.width_text).empty() ||
            trim_white_space(state.height_text).empty() ||
            trim_white_space(state.diagonal_text).empty()) {
            return EditorRequest{EditorRequest::Incomplete{}};
        }
        const auto width = parse_pixel_count(state.width_text, "Reference width");
        if (!width) {
            return invalid(width.error());
        }
        const auto height = parse_pixel_count(state.height_text, "Reference height");
        if (!height) {
            return invalid(height.error());
        }
        const auto inches = parse_diagonal_inches(state.diagonal_text);
        if (!inches) {
            return invalid(inches.error());
        }
        const auto aspect = aspect_ratio_for_index(state.aspect_ratio_index);
        if (!aspect) {
            return invalid(aspect.error());
        }
        const auto rotation = rotation_for_orientation_index(state.orientation_index);
        if (!rotation) {
            return invalid(rotation.error());
        }
        request.reference.physical = DiagonalMm{*inches * kMillimetresPerInch};
        request.reference.native_pixels = PixelSize{*width, *height};
        request.reference.aspect_ratio = *aspect;
        request.reference.rotation = *rotation;
        // Only a Manual reference is pulled toward the saved geometry; a listed reference always
        // comes from its live row.
        if (const auto& shown = memory.shown_reference) {
            keep_saved_reference(request.reference, state, *shown);
        }
    }

    const auto strategy = sizing_strategy_for_index(state.sizing_strategy_index);
    if (!strategy) {
        return invalid(strategy.error());
    }
    request.strategy = *strategy;
    request.alignment = kEditorAlignment;
    request.preferred_refresh_millihz = kEditorRefreshMillihz;
    return EditorRequest{EditorRequest::Ready{request}};
}

Completion complete_field(std::string_view text, std::span<const std::string_view> presets) {
    const std::string_view typed = trim_white_space(text);
    // Empty or non-digit input gives no completion.
    if (typed.empty()) {
        return {};
    }
    for (const char c : typed) {
        if (c < '0' || c > '9') {
            return {};
        }
    }
    std::string_view found;
    for (const std::string_view preset : presets) {
        // A preset is offered only when it is strictly longer than the typed digits and no other
        // preset matches. With presets 1920 and 1080, typing "19" suggests 1920 with completion
        // "20". Typing "1" matches both and gives nothing.
        if (preset.size() > typed.size() && preset.starts_with(typed)) {
            if (!found.empty()) {
                return {};
            }
            found = preset;
        }
    }
    if (found.empty()) {
        return {};
    }
    return {found, found.substr(typed.size())};
}

std::string plan_size_text(const SizingPlan& plan) {
    std::string text;
    append_decimal(text, plan.virtual_width);
    text.append(" \u00D7 ");
    append_decimal(text, plan.virtual_height);
    return text;
}

void write_plan_scale_text(std::string& text, const SizingPlan& plan) {
    text.assign("Scale ");
    append_fixed(text, plan.scale_x, 2);
    // The text reads "Scale 1.50× × 1.25×".
    text.append("\u00D7 \u00D7 ");
    append_fixed(text, plan.scale_y, 2);
    text.append("\u00D7");
}

PlannerInputs planner_inputs_from_sizing(const SizingRequest& sizing) {
    const DisplayGeometry& reference = sizing.reference;
    PlannerInputs inputs;
    append_decimal(inputs.width_text, reference.native_pixels.width);
    append_decimal(inputs.height_text, reference.native_pixels.height);
    append_fixed(inputs.diagonal_text,
                 diagonal_millimetres(reference.physical) / kMillimetresPerInch, 1);
    // A stored aspect ratio wins; otherwise the native pixel ratio is matched, so 2560 × 1440
    // gives 1.777… before the nearest option is chosen.
    const auto [ratio_width, ratio_height] =
        reference.aspect_ratio
            ? std::pair{reference.aspect_ratio->width, reference.aspect_ratio->height}
            : std::pair{reference.native_pixels.width, reference.native_pixels.height};
    inputs.aspect_ratio_index =
        nearest_aspect_ratio_index(static_cast<double>(ratio_width) / ratio_height);
    inputs.orientation_index = orientation_index_for_rotation(reference.rotation);
    inputs.sizing_strategy_index = sizing_strategy_index_for(sizing.strategy);
    return inputs;
}

ShownReference shown_reference_from_sizing(const SizingRequest& sizing) {
    return ShownReference{planner_inputs_from_sizing(sizing), sizing.reference};
}

void refresh_plan_editor(WindowState& state, std::span<const DisplayRow> rows,
                         const EditorMemory& memory, const SizingCalculation& calculate) {
    set_completion(state.width_suggestion, state.width_completion, state.width_text, width_presets);
    set_completion(state.height_suggestion, state.height_completion, state.height_text,
                   height_presets);
    state.plan_message.clear();
    // The savable flag is cleared first, so only a successful preview sets it again.
    state.plan_savable = false;
    const EditorRequest request = build_sizing_request(state, rows, memory);
    if (std::holds_alternative<EditorRequest::Incomplete>(request.value)) {
        state.plan_size_text.assign(kPlanHeadlineIdle);
        state.plan_scale_text.assign(kPlanDetailIncomplete);
    } else if (const auto* bad = std::get_if<EditorRequest::Invalid>(&request.value)) {
        show_problem(state, bad->message);
    } else {
        // The calculation's error message reaches the plan box the same way a validation error
        // does.
        const auto plan = calculate(std::get<EditorRequest::Ready>(request.value).request);
        if (!plan) {
            show_problem(state, plan.error().message);
        } else {
            show_sizing_preview(state, *plan, false);
        }
    }
}

void show_sizing_preview(WindowState& state, const SizingPlan& plan, bool publish) {
    const std::string size = plan_size_text(plan);
    state.plan_size_text.assign(size);
    write_plan_scale_text(state.plan_scale_text, plan);
    // A blocked configuration still shows the preview but cannot be saved.
    state.plan_savable = !state.config_blocked;
    state.plan_message.clear();
    if (publish) {
        publish_plan(state, size, true);
    }
}

void reset_plan_preview(WindowState& state) {
    state.plan_savable = false;
    state.has_saved_geometry = false;
    state.virtual_size_text.assign(kDriverSizeText);
    state.virtual_refresh_text.assign(kDriverDetailText);
    state.plan_size_text.assign(kPlanHeadlineIdle);
    state.plan_scale_text.assign(kPlanDetailIncomplete);
}

void report_plan_problem(WindowState& state, std::string_view message) {
    // The message may be the plan box's own text.
    std::string text(message);
    // With the planner open the message shows only in the plan box; on the main page it also
    // becomes the status.
    if (!state.planner_open) {
        state.status_detail = text;
        state.status_text.assign(kNeedsAttention);
    }
    state.plan_message = std::move(text);
}

bool save_planned_geometry(WindowState& state, std::span<const DisplayRow> rows, bool leave_planner,
                           EditorMemory& memory, ConfigFileSystem& files,
                           const SizingCalculation& calculate) {
    // Refreshing first validates the current inputs and sets plan_savable, so a save only writes a
    // plan the box is showing.
    refresh_plan_editor(state, rows, memory, calculate);
    if (!state.plan_savable) {
        // On the main page the plan box's message is also raised to the status line; in the
        // planner it is already shown.
        if (!state.planner_open && !state.plan_message.empty()) {
            report_plan_problem(state, state.plan_message);
        }
        return false;
    }
    // Built again to obtain the request itself; its checks repeat those the refresh just passed.
    EditorRequest request = build_sizing_request(state, rows, memory);
    if (const auto* bad = std::get_if<EditorRequest::Invalid>(&request.value)) {
        report_plan_problem(state, bad->message);
        return false;
    }
    if (std::holds_alternative<EditorRequest::Incomplete>(request.value)) {
        return false;
    }
    const SizingRequest sizing = std::get<EditorRequest::Ready>(request.value).request;

    // A file that was rejected on loading is never overwritten from here.
    auto loaded = load_editor_config(files);
    if (!loaded) {
        // The block stays until fill_editor_from_config loads the file with no failure or warning.
        state.config_blocked = true;
        state.plan_savable = false;
        report_plan_problem(state, loaded.error());
        return false;
    }

    AppConfig config = std::move(loaded->config);
    // The target shown, whose geometry the sizing holds; the saved text stays for the same
    // display in other letter case.
    if (!index_in(state.selected_display_index, rows.size())) {
        config.target_id.reset();
    } else if (const std::string& chosen =
                   rows[static_cast<std::size_t>(state.selected_display_index)].id;
               !config.target_id || !display_ids_equal(*config.target_id, chosen)) {
        config.target_id = chosen;
    }
    config.reference_source = current_reference_choice(state);
    config.sizing = sizing;
    if (const auto saved = save_config(files, loaded->path, config); !saved) {
        report_plan_problem(state, saved.error().message);
        return false;
    }
    // Memory changes only after the file is written, so a failed save leaves the earlier saved
    // choices in place.
    memory.saved_target_id = config.target_id;
    memory.saved_reference = config.reference_source;
    memory.saved_sizing = sizing;
    // What was saved is the choice of record until the user picks another row.
    memory.target_chosen = false;
    memory.reference_pick.reset();
    if (state.reference_is_manual) {
        // The inputs as they stand now show the reference just saved.
        memory.shown_reference =
            ShownReference{PlannerInputs{state.width_text, state.height_text, state.diagonal_text,
                                         state.aspect_ratio_index, state.orientation_index, 0},
                           sizing.reference};
    }

    const auto plan = calculate(sizing);
    if (!plan) {
        // The file is written already; the plan box says what went wrong and nothing else
        // changes.
        report_plan_problem(state,
                            "validated geometry request became invalid: " + plan.error().message);
        return false;
    }
    show_sizing_preview(state, *plan, true);
    // Without leaving the planner the page stays, so the flyout needs no new place and false is
    // returned even though the save succeeded.
    if (!leave_planner) {
        return false;
    }
    state.planner_open = false;
    return true;
}

EditorMemory fill_editor_from_config(WindowState& state, ConfigFileSystem& files,
                                     const SizingCalculation& calculate) {
    auto loaded = load_editor_config(files);
    if (!loaded) {
        reset_plan_preview(state);
        state.config_blocked = true;
        state.plan_message = std::move(loaded.error());
        return EditorMemory{};
    }

    AppConfig& config = loaded->config;
    EditorMemory memory;
    memory.saved_target_id = std::move(config.target_id);
    // A saved sizing without a stored reference source is taken to come from Manual.
    if (config.reference_source) {
        memory.saved_reference = std::move(config.reference_source);
    } else if (config.sizing) {
        memory.saved_reference = ReferenceSource::manual();
    }
    // Saving is allowed again after a load with no failure or warning.
    state.config_blocked = false;

    if (!config.sizing) {
        reset_plan_preview(state);
        return memory;
    }
    ShownReference shown = shown_reference_from_sizing(*config.sizing);
    // The fields now match shown_reference exactly, so keep_saved_reference treats them as
    // unchanged until the user edits one.
    state.width_text = shown.inputs.width_text;
    state.height_text = shown.inputs.height_text;
    state.diagonal_text = shown.inputs.diagonal_text;
    state.aspect_ratio_index = shown.inputs.aspect_ratio_index;
    state.orientation_index = shown.inputs.orientation_index;
    state.sizing_strategy_index = shown.inputs.sizing_strategy_index;
    memory.shown_reference = std::move(shown);
    memory.saved_sizing = config.sizing;

    const auto plan = calculate(*config.sizing);
    if (!plan) {
        reset_plan_preview(state);
        // The filled fields stay as they are; only the previews are reset and the calculation
        // error is shown.
        state.plan_message = plan.error().message;
    } else {
        show_sizing_preview(state, *plan, true);
    }
    return memory;
}

void apply_display_models(WindowState& state, std::span<const DisplayRow> rows,
                          const std::optional<std::string>& previous_id,
                          const std::optional<std::string>& saved_target_id) {
    DisplayModels models = build_display_models(rows);
    state.display_names = std::move(models.names);
    state.display_labels = std::move(models.labels);
    state.display_ids = std::move(models.ids);
    state.display_widths = std::move(models.widths);
    state.display_heights = std::move(models.heights);
    state.selected_display_index = choose_display_index(rows, previous_id, saved_target_id);
}

void apply_displays(WindowState& state, std::span<const DisplayRow> rows, EditorMemory& memory,
                    const SizingCalculation& calculate) {
    // Taken before the lists are replaced, while the old indices still match the old ids.
    std::optional<std::string> previous_id =
        selected_target_id(state, state.selected_display_index);
    std::optional<ReferenceSource> choice = current_reference_choice(state);
    // Until the user picks a target, the row selected in place of a saved target that was not
    // listed gives way to it once it is listed again. With it comes the reference the user
    // picked where that is listed, else the saved reference: the one selected meanwhile may only
    // have stood in for them (a target's own row is left out of the reference list).
    if (!memory.target_chosen && memory.saved_target_id &&
        find_display_row(rows, *memory.saved_target_id)) {
        previous_id.reset();
        const auto& pick = memory.reference_pick;
        if (pick && (pick->is_manual() || find_display_row(rows, pick->display_id()))) {
            choice = pick;
        } else if (memory.saved_reference) {
            choice = memory.saved_reference;
        }
    }
    apply_display_models(state, rows, previous_id, memory.saved_target_id);
    // With no current or restored choice, the saved reference is offered to the rebuild and kept
    // if it is a candidate.
    rebuild_reference_list(state, rows, choice ? std::move(choice) : memory.saved_reference);
    refresh_reference_state(state, rows);

    // Idle needs listed displays and a window neither running nor busy. Otherwise, with displays
    // present, the state label and status text are left as they are.
    const bool idle = !rows.empty() && !state.running && !state.busy;
    if (rows.empty()) {
        state.state_label = "No displays";
        state.status_text = "Connect or enable a physical display";
    } else {
        // An earlier problem detail is cleared once any display is listed.
        state.status_detail.clear();
        if (idle) {
            state.state_label = "Stopped";
            state.status_text = "Choose a display to start";
        }
    }

    // The summary stays the saved sizing's plan; unsaved edits stay in the plan box. Its status
    // line replaces only the idle text.
    if (memory.saved_sizing) {
        // A saved sizing that no longer calculates leaves the summary untouched.
        if (const auto plan = calculate(*memory.saved_sizing)) {
            publish_plan(state, plan_size_text(*plan), idle);
        }
    }
}

}  // namespace zarn
