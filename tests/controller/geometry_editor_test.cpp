// The geometry editor on a plain window state: reference list and flags, the request, the
// completions, the preview texts, the start-up fill and saving.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_json.hpp"
#include "controller_test_support.hpp"
#include "fakes/config_file_system_fake.hpp"
#include "ui/geometry_editor.hpp"

namespace zarn {
namespace {

namespace fs = std::filesystem;
using test::row;

// The real planner is used wherever a test does not need to inject a failure. The editor functions
// take the calculation as a parameter so that one test can substitute a calculation that fails on
// its second call.
const SizingCalculation kCalculate = calculate_sizing_plan;

// A window whose target is row `target` of `rows`, its reference list built for it.
WindowState listed(const std::vector<DisplayRow>& rows, int target,
                   std::optional<ReferenceSource> reference) {
    WindowState state;
    apply_display_models(state, rows, std::nullopt, std::nullopt);
    state.selected_display_index = target;
    // The list is rebuilt only after the target is set, because the target row is left out of the
    // reference candidates.
    rebuild_reference_list(state, rows, std::move(reference));
    // Flags such as geometry_ready and reference_is_manual are derived from the list and the
    // index. The tests read them after this call, so it must follow the rebuild.
    refresh_reference_state(state, rows);
    return state;
}

// Manual reference 5120 × 2880 at 27", target 27" 3840 × 2160: plan 5120 × 2880.
WindowState manual_ready(const std::vector<DisplayRow>& rows) {
    // The tests change one or two fields from this baseline. With Manual chosen and the three
    // texts filled, build_sizing_request returns Ready.
    WindowState state = listed(rows, 0, ReferenceSource::manual());
    state.width_text = "5120";
    state.height_text = "2880";
    state.diagonal_text = "27";
    return state;
}

const SizingRequest& ready(const EditorRequest& request) {
    // std::get throws std::bad_variant_access when the request is Incomplete or Invalid. A test
    // that expects Ready therefore fails loudly instead of reading a wrong alternative.
    return std::get<EditorRequest::Ready>(request.value).request;
}

// A saved manual sizing on target row() (27" 3840 × 2160): the reference 3840 × 2160 at 27",
// planned 3840 × 2160.
SizingRequest saved_sizing(PhysicalMeasurement physical = DiagonalMm{685.8},
                           std::optional<AspectRatio> aspect = AspectRatio{16, 9}) {
    SizingRequest sizing;
    // 685.8 mm is 27 × 25.4, so the saved diagonal is exactly 27 inches.
    sizing.reference = {{3840, 2160}, physical, aspect, Rotation::deg0};
    // The target's sides give hypot(597.7, 336.2) ≈ 685.77 mm, about 27.0 inches, which matches
    // the row() display.
    sizing.target = {{3840, 2160}, DimensionsMm{597.7, 336.2}, std::nullopt, Rotation::deg0};
    sizing.strategy = SizingStrategy::match_physical_size;
    // The alignment and refresh constants are the values the editor's own request builder fills in
    // (2 and 240000 mHz, as ManualReference checks). A saved sizing therefore compares equal to a
    // freshly built one.
    sizing.alignment = kEditorAlignment;
    sizing.preferred_refresh_millihz = kEditorRefreshMillihz;
    return sizing;
}

std::string invalid_message(const EditorRequest& request) {
    const auto* bad = std::get_if<EditorRequest::Invalid>(&request.value);
    // A placeholder text rather than an exception means that a Ready or Incomplete result shows up
    // in the failure output as a mismatched message.
    return bad != nullptr ? bad->message : "(not invalid)";
}

// With a single row, that row is the target, so no display can be the reference. Manual is then
// the only entry, at index 0, which equals reference_ids.size().
TEST(ReferenceList, OnlyTheTargetListedGivesJustManual) {
    const std::vector<DisplayRow> rows{row("a")};
    const WindowState state = listed(rows, 0, std::nullopt);
    EXPECT_EQ(state.reference_names, std::vector<std::string>{"Manual"});
    EXPECT_EQ(state.reference_labels,
              std::vector<std::string>{"Manual \u00B7 Enter display geometry"});
    EXPECT_TRUE(state.reference_ids.empty());
    EXPECT_EQ(state.reference_index, 0);
    // The Manual entry always sits right after the display ids. Its index is therefore
    // reference_ids.size().
    EXPECT_EQ(current_reference_choice(state), ReferenceSource::manual());
    EXPECT_TRUE(state.reference_is_manual);
}

TEST(ReferenceList, TargetBecomesTheOldReference) {
    const std::vector<DisplayRow> rows{row("a", "A"), row("b", "B"), row("c", "C")};
    // Target "a" is left out, so the candidates are b and c. The chosen "c" is at index 1.
    WindowState state = listed(rows, 0, ReferenceSource::display("c"));
    EXPECT_EQ(state.reference_ids, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(state.reference_index, 1);

    state.selected_display_index = 2;  // the user picks the reference as target
    // Now "c" is the target, so it drops out of the list and the old target "a" returns. The
    // previous choice cannot be kept, so the index falls back to 0.
    rebuild_reference_list(state, rows, current_reference_choice(state));
    EXPECT_EQ(state.reference_ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(state.reference_index, 0);  // first remaining candidate

    const std::vector<DisplayRow> two{row("a"), row("b")};
    WindowState only = listed(two, 0, ReferenceSource::display("b"));
    only.selected_display_index = 1;
    // With two displays, swapping target and reference leaves a single candidate. That candidate
    // is the old target, at index 0.
    rebuild_reference_list(only, two, current_reference_choice(only));
    EXPECT_EQ(only.reference_index, 0);
    EXPECT_EQ(only.reference_ids, std::vector<std::string>{"a"});
}

TEST(ReferenceList, ManualStaysSelectedAfterARefresh) {
    std::vector<DisplayRow> rows{row("a"), row("b")};
    WindowState state = listed(rows, 0, ReferenceSource::manual());
    // Manual follows the two ids (a is the target, so only b is listed), putting it at index 1.
    EXPECT_EQ(state.reference_index, 1);
    rows.push_back(row("c"));
    EditorMemory memory;
    // The refresh rebuilds the list from the current choice rather than from the old index. Manual
    // therefore moves to index 2 once "c" joins the candidates.
    apply_displays(state, rows, memory, kCalculate);
    EXPECT_EQ(state.reference_index, 2);
    EXPECT_EQ(current_reference_choice(state), ReferenceSource::manual());
    EXPECT_TRUE(state.reference_is_manual);
}

TEST(ReferenceList, ChoiceReadBack) {
    WindowState state;
    // An empty default state resolves to no choice.
    EXPECT_EQ(current_reference_choice(state), std::nullopt);
    state.reference_ids = {"a", "b"};
    state.reference_labels = {"A", "B", "Manual"};
    state.reference_index = 1;
    // An index below reference_ids.size() names that display id.
    EXPECT_EQ(current_reference_choice(state), ReferenceSource::display("b"));
    state.reference_index = 2;
    // The index one past the ids is Manual, but only while a label exists at that position.
    EXPECT_EQ(current_reference_choice(state), ReferenceSource::manual());
    state.reference_labels.pop_back();  // no manual row
    EXPECT_EQ(current_reference_choice(state), std::nullopt);
    state.reference_index = -1;
    EXPECT_EQ(current_reference_choice(state), std::nullopt);
}

// A display reference needs physical sizes for both the target and the reference. Manual needs
// only a selected target, since its size comes from the typed fields. A sizeless target therefore
// still works with Manual.
TEST(ReferenceState, GeometryReadyGrid) {
    const std::vector<DisplayRow> rows{row("sized"), row("sizeless", "S", 100, 100, false),
                                       row("other")};
    struct Case {
        const char* what;
        int target;
        std::optional<ReferenceSource> reference;
        bool expected;
    };
    const Case cases[] = {
        {"display reference, both sized", 0, ReferenceSource::display("other"), true},
        {"target without size", 1, ReferenceSource::display("other"), false},
        {"reference without size", 0, ReferenceSource::display("sizeless"), false},
        {"manual with a sizeless target", 1, ReferenceSource::manual(), true},
        {"manual without a target", -1, ReferenceSource::manual(), false},
        {"no reference choice", 0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // The list is built with no choice, and the reference fields are then set by hand. Each
        // case thus controls exactly what refresh_reference_state sees.
        WindowState state = listed(rows, c.target, std::nullopt);
        if (c.reference && c.reference->is_manual()) {
            // An index equal to the id count selects the Manual entry.
            state.reference_index = static_cast<int>(state.reference_ids.size());
        } else if (c.reference) {
            state.reference_ids = {c.reference->display_id()};
            // A display label plus a Manual label lets index 0 resolve to the given display id.
            state.reference_labels = {"x", "Manual"};
            state.reference_index = 0;
        } else {
            state.reference_index = -1;
        }
        refresh_reference_state(state, rows);
        EXPECT_EQ(state.geometry_ready, c.expected) << c.what;
        EXPECT_EQ(state.reference_is_manual, c.reference && c.reference->is_manual()) << c.what;
    }
}

// Each case breaks the manual baseline and checks the first failing check. The order is: the
// target, the target's size, the reference's size, the reference's presence, then blank fields
// (Incomplete), width, height, diagonal, aspect, orientation and strategy.
TEST(SizingRequest, ChecksInOrder) {
    const std::vector<DisplayRow> rows{row("a"), row("b"), row("nosize", "N", 10, 10, false)};
    struct Case {
        const char* what;
        std::function<void(WindowState&)> change;
        std::string message;  // empty: Incomplete
    };
    const std::string manual_width = "Reference width must be a positive whole number";
    const Case cases[] = {
        {"no target", [](WindowState& s) { s.selected_display_index = -1; },
         "Target display is not selected"},
        {"target beyond the rows", [](WindowState& s) { s.selected_display_index = 3; },
         "Target display is not selected"},
        {"target and reference without size",
         [](WindowState& s) {
             // Target and reference both lack a size, and the target message wins because the
             // target is checked first.
             s.selected_display_index = 2;
             s.reference_is_manual = false;
             s.reference_ids = {"nosize"};
             s.reference_index = 0;
         },
         "Target display physical size is unavailable; choose Manual or reconnect it directly"},
        {"reference without size",
         [](WindowState& s) {
             s.reference_is_manual = false;
             s.reference_ids = {"nosize"};
             s.reference_index = 0;
         },
         "Reference display physical size is unavailable; choose Manual or reconnect it directly"},
        {"display reference unplugged",
         [](WindowState& s) {
             s.reference_is_manual = false;
             // An id that matches no row gives the same message as no selection.
             s.reference_ids = {"gone"};
             s.reference_index = 0;
         },
         "Reference display is not selected"},
        {"display reference but Manual chosen",
         [](WindowState& s) { s.reference_is_manual = false; },
         "Reference display is not selected"},
        {"blank before a bad diagonal",
         [](WindowState& s) {
             // Whitespace-only height makes the request Incomplete before the bad diagonal is
             // parsed. A blank field is checked ahead of every parse error.
             s.height_text = " ";
             s.diagonal_text = "abc";
         },
         ""},
        {"width with a point", [](WindowState& s) { s.width_text = "1.0"; }, manual_width},
        {"width before height",
         [](WindowState& s) {
             // Both fields are bad, and only the width's message appears, so width is parsed
             // before height.
             s.width_text = "-1";
             s.height_text = "x";
         },
         manual_width},
        {"height", [](WindowState& s) { s.height_text = "1 0"; },
         "Reference height must be a positive whole number"},
        {"diagonal with a comma", [](WindowState& s) { s.diagonal_text = "27,0"; },
         "Reference diagonal must be a number in inches"},
        {"aspect 6", [](WindowState& s) { s.aspect_ratio_index = 6; },
         "Choose a supported aspect ratio"},
        {"orientation 4", [](WindowState& s) { s.orientation_index = 4; },
         "Choose a supported display orientation"},
        {"strategy -1", [](WindowState& s) { s.sizing_strategy_index = -1; },
         "Choose a supported sizing strategy"},
        {"aspect before strategy",
         [](WindowState& s) {
             // Strategy 3 is also out of range, but the aspect ratio is reported first.
             s.aspect_ratio_index = -1;
             s.sizing_strategy_index = 3;
         },
         "Choose a supported aspect ratio"},
    };
    for (const Case& c : cases) {
        WindowState state = manual_ready(rows);
        c.change(state);
        const EditorRequest request = build_sizing_request(state, rows);
        if (c.message.empty()) {
            EXPECT_TRUE(std::holds_alternative<EditorRequest::Incomplete>(request.value)) << c.what;
        } else {
            EXPECT_EQ(invalid_message(request), c.message) << c.what;
        }
    }
}

TEST(SizingRequest, ManualReference) {
    const std::vector<DisplayRow> rows{row("a")};
    WindowState state = manual_ready(rows);
    // The texts go through the same grammar as parse_pixel_count and parse_diagonal_inches, so
    // "+1920" and " 27 " are accepted.
    state.width_text = "+1920";
    state.height_text = "1080";
    state.diagonal_text = " 27 ";
    state.aspect_ratio_index = 4;
    state.sizing_strategy_index = 2;
    // The orientation indices do not follow numeric order: 1 is 180° and 2 is 90°. This matches
    // planner_inputs_from_sizing, which maps 180° back to 1 and 90° back to 2.
    for (const auto& [index, rotation] : {std::pair{0, Rotation::deg0},
                                          {1, Rotation::deg180},
                                          {2, Rotation::deg90},
                                          {3, Rotation::deg270}}) {
        state.orientation_index = index;
        const SizingRequest request = ready(build_sizing_request(state, rows));
        EXPECT_EQ(request.reference.rotation, rotation);
        EXPECT_EQ(request.reference.native_pixels, (PixelSize{1920, 1080}));
        // 27 inches × 25.4 = 685.8 mm. DOUBLE_EQ allows for the last bits of the floating-point
        // product.
        EXPECT_DOUBLE_EQ(std::get<DiagonalMm>(request.reference.physical).diagonal_mm, 685.8);
        // Aspect index 4 is 21:9, and strategy index 2 is integer_scale.
        EXPECT_EQ(request.reference.aspect_ratio, (AspectRatio{21, 9}));
        EXPECT_EQ(request.target.native_pixels, (PixelSize{3840, 2160}));
        // The target's measurement comes from its display row as side lengths, and no aspect ratio
        // is set for it.
        EXPECT_EQ(request.target.physical, PhysicalMeasurement(DimensionsMm{597.7, 336.2}));
        EXPECT_EQ(request.target.aspect_ratio, std::nullopt);
        EXPECT_EQ(request.strategy, SizingStrategy::integer_scale);
        EXPECT_EQ(request.alignment, 2u);
        EXPECT_EQ(request.preferred_refresh_millihz, 240000u);
    }
    // Zero and out-of-range values pass here; the plan rejects them with its own message.
    state.width_text = "0";
    // "1e400" parses to infinity, and the builder does not range-check it.
    state.diagonal_text = "1e400";
    EXPECT_TRUE(
        std::holds_alternative<EditorRequest::Ready>(build_sizing_request(state, rows).value));
}

// Out-of-range diagonals parse (to infinity and zero) and the plan rejects them with its own
// message, which the plan box shows.
TEST(PlanBox, OutOfRangeDiagonalFailsInThePlan) {
    const std::vector<DisplayRow> rows{row("a")};
    // Each of these texts parses but makes calculate_sizing_plan fail: infinity, zero, negative
    // infinity and NaN.
    for (const char* diagonal : {"1e400", "1e-400", "-inf", "nan"}) {
        WindowState state = manual_ready(rows);
        state.diagonal_text = diagonal;
        const auto plan = calculate_sizing_plan(ready(build_sizing_request(state, rows)));
        ASSERT_FALSE(plan) << diagonal;
        // The braces pass an empty EditorMemory, so nothing saved overrides the typed fields.
        refresh_plan_editor(state, rows, {}, kCalculate);
        // A failed plan shows a fixed prompt, an empty scale and the planner's own error text, and
        // it cannot be saved.
        EXPECT_EQ(state.plan_size_text, "Check the values") << diagonal;
        EXPECT_EQ(state.plan_scale_text, "") << diagonal;
        EXPECT_EQ(state.plan_message, plan.error().message) << diagonal;
        EXPECT_FALSE(state.plan_savable) << diagonal;
    }
    WindowState incomplete = manual_ready(rows);
    // U+3000 trims to empty, so the request is Incomplete. The box then shows prompts and no error
    // message.
    incomplete.diagonal_text = "\u3000";
    refresh_plan_editor(incomplete, rows, {}, kCalculate);
    EXPECT_EQ(incomplete.plan_size_text, "Enter display measurements");
    EXPECT_EQ(incomplete.plan_scale_text, "Enter pixels, diagonal inches, and aspect ratio");
    EXPECT_EQ(incomplete.plan_message, "");
}

TEST(SizingRequest, DisplayReference) {
    std::vector<DisplayRow> rows{row("a"), row("b", "B", 2560, 1440)};
    // For a display reference, the rotation, pixels and side lengths are all read from that
    // display's row. No typed fields are involved.
    rows[1].rotation = Rotation::deg90;
    const WindowState state = listed(rows, 0, ReferenceSource::display("b"));
    const SizingRequest request = ready(build_sizing_request(state, rows));
    EXPECT_EQ(request.reference.native_pixels, (PixelSize{2560, 1440}));
    EXPECT_EQ(request.reference.rotation, Rotation::deg90);
    EXPECT_EQ(request.reference.physical, PhysicalMeasurement(DimensionsMm{597.7, 336.2}));
}

// complete_field trims the text, matches a plain digit prefix against the preset list, and returns
// the preset with the part still to be typed. "19" gives "1920" with "20" left. No suggestion
// comes back for signs, non-digits, empty text, an exact preset, or prefixes such as "1".
TEST(Completion, Presets) {
    struct Case {
        const char* text;
        bool width;
        const char* suggestion;
        const char* completion;
    };
    const Case cases[] = {
        {"19", true, "1920", "20"},  {"1", true, "", ""},          {"3", true, "", ""},
        {"3", false, "3384", "384"}, {"72", false, "720", "0"},    {"720", false, "", ""},
        {"1", false, "", ""},        {"  19", true, "1920", "20"}, {"19\u3000", true, "1920", "20"},
        {"19x", true, "", ""},       {"+19", true, "", ""},        {"", true, "", ""},
        {"7680", true, "", ""},      {"76", true, "7680", "80"},
    };
    for (const Case& c : cases) {
        const Completion found = c.width ? complete_field(c.text, width_presets)
                                         : complete_field(c.text, height_presets);
        EXPECT_EQ(found, (Completion{c.suggestion, c.completion})) << c.text;
    }
}

TEST(PreviewTexts, SizeAndScale) {
    SizingPlan plan;
    plan.virtual_width = 5120;
    plan.virtual_height = 2880;
    plan.scale_x = 1.5;
    plan.scale_y = 1.499;
    // Size and scale are formatted separately. The scale uses two decimals per axis, so 1.499
    // shows as "1.50".
    EXPECT_EQ(plan_size_text(plan), "5120 \u00D7 2880");
    std::string scale = "old";
    write_plan_scale_text(scale, plan);
    EXPECT_EQ(scale, "Scale 1.50\u00D7 \u00D7 1.50\u00D7");

    WindowState state;
    // A blocked config keeps plan_savable false even for a valid plan.
    state.config_blocked = true;
    state.plan_message = "old";
    // The third argument says whether the plan is the saved one. With false, only the plan box
    // changes and the main-page status stays idle. With true, the summary, the refresh text and
    // the status line take the plan.
    show_sizing_preview(state, plan, false);
    EXPECT_EQ(state.plan_size_text, "5120 \u00D7 2880");
    EXPECT_FALSE(state.plan_savable);  // blocked
    EXPECT_EQ(state.plan_message, "");
    EXPECT_FALSE(state.has_saved_geometry);
    EXPECT_EQ(state.status_text, kIdleStatusText);
    show_sizing_preview(state, plan, true);
    EXPECT_TRUE(state.has_saved_geometry);
    EXPECT_EQ(state.virtual_size_text, "5120 \u00D7 2880");
    EXPECT_EQ(state.virtual_refresh_text, "Planned \u00B7 240 Hz");
    EXPECT_EQ(state.status_text, "Planned 5120 \u00D7 2880 \u00B7 Preview only");
}

TEST(PlannerInputs, FromASavedSizing) {
    SizingRequest sizing;
    sizing.reference = {{3840, 2160}, DimensionsMm{597.7, 336.2}, std::nullopt, Rotation::deg180};
    sizing.strategy = SizingStrategy::rounded_scale;
    // The sides give hypot ≈ 685.77 mm ÷ 25.4 ≈ 27.0 inches. 180° maps to orientation 1 and
    // rounded_scale to strategy 1. With no stored aspect, 3840 / 2160 ≈ 1.78 picks index 0.
    EXPECT_EQ(planner_inputs_from_sizing(sizing), (PlannerInputs{"3840", "2160", "27.0", 0, 1, 1}));

    sizing.reference = {{2560, 1080}, DiagonalMm{863.6}, std::nullopt, Rotation::deg90};
    sizing.strategy = SizingStrategy::integer_scale;
    // 863.6 mm ÷ 25.4 = 34.0 inches. 2560 / 1080 ≈ 2.37 picks index 4, 90° maps to 2 and
    // integer_scale maps to 2.
    EXPECT_EQ(planner_inputs_from_sizing(sizing), (PlannerInputs{"2560", "1080", "34.0", 4, 2, 2}));

    // The stored aspect ratio wins over the pixels; (16:9 + 16:10) / 2 is a tie: the earlier row.
    sizing.reference.aspect_ratio = AspectRatio{4, 3};
    EXPECT_EQ(planner_inputs_from_sizing(sizing).aspect_ratio_index, 3);
    EXPECT_EQ(nearest_aspect_ratio_index((16.0 / 9.0 + 16.0 / 10.0) / 2.0), 0);
    // Ratios beyond either end fall to the outermost rows, 3 and 5.
    EXPECT_EQ(nearest_aspect_ratio_index(0.0), 3);
    EXPECT_EQ(nearest_aspect_ratio_index(100.0), 5);
}

// The editor's file flows against an in-memory file system.
class EditorFiles : public ::testing::Test {
protected:
    EditorFiles() {
        // Only the root exists at start. The config folder is added by write(), so the first save
        // in a test runs without it.
        files.folders.insert(root());
        files.environment["LOCALAPPDATA"] = root().native();
    }
    static fs::path root() {
        // A Windows-style path is used where backslash is the separator, so the paths match the
        // keys the fake file system stores.
        return fs::path::preferred_separator == '\\' ? fs::path(L"C:\\data") : fs::path("/data");
    }
    static fs::path file() { return root() / "ZARN" / "config-v1.json"; }
    void write(const AppConfig& config) {
        files.folders.insert(root() / "ZARN");
        // The file is placed straight into the fake's map as pretty JSON with a trailing newline,
        // the same text a load expects.
        files.files[file()] = config_to_pretty_json(config) + "\n";
    }
    AppConfig saved() {
        auto loaded = load_config(files, file());
        // The EXPECT makes any test that reads back its file also fail on a load error or warning.
        EXPECT_TRUE(loaded && !loaded->warning);
        return loaded ? loaded->config : AppConfig{};
    }

    fakes::FakeConfigFileSystem files;
    EditorMemory memory;
    std::vector<DisplayRow> rows{row("a", "A"), row("b", "B")};
};

TEST_F(EditorFiles, SaveWritesTargetReferenceAndSizing) {
    AppConfig before;
    before.target_id = "old";
    // The stale target "old" matches no row. The save must replace it with the target the window
    // shows.
    write(before);
    WindowState state = manual_ready(rows);
    state.planner_open = true;
    state.status_text = "untouched";
    refresh_plan_editor(state, rows, {}, kCalculate);
    // The summary and status are only rewritten after a successful save, which also closes the
    // planner.
    EXPECT_TRUE(save_planned_geometry(state, rows, true, memory, files, kCalculate));
    const AppConfig config = saved();
    EXPECT_EQ(config.version, 1u);
    EXPECT_EQ(config.target_id, "a");
    EXPECT_EQ(config.reference_source, ReferenceSource::manual());
    ASSERT_TRUE(config.sizing);
    EXPECT_EQ(config.sizing->alignment, 2u);
    EXPECT_EQ(config.sizing->preferred_refresh_millihz, 240000u);
    EXPECT_EQ(config.sizing->reference.native_pixels, (PixelSize{5120, 2880}));
    EXPECT_FALSE(state.planner_open);
    EXPECT_TRUE(state.has_saved_geometry);
    EXPECT_EQ(state.virtual_refresh_text, "Planned \u00B7 240 Hz");
    EXPECT_EQ(state.status_text, "Planned 5120 \u00D7 2880 \u00B7 Preview only");
}

TEST_F(EditorFiles, SaveFailures) {
    // Invalid input on the planner stays in the plan box; on the main page it reaches the status.
    WindowState planner = manual_ready(rows);
    planner.planner_open = true;
    planner.width_text = "x";
    // The bad width stops the save before any file access, and the message goes to the plan box.
    EXPECT_FALSE(save_planned_geometry(planner, rows, true, memory, files, kCalculate));
    EXPECT_EQ(planner.plan_message, "Reference width must be a positive whole number");
    EXPECT_EQ(planner.status_detail, "");
    WindowState main_page = planner;
    main_page.planner_open = false;
    // With the planner closed, the same message becomes the main page's status detail instead.
    EXPECT_FALSE(save_planned_geometry(main_page, rows, false, memory, files, kCalculate));
    EXPECT_EQ(main_page.status_detail, "Reference width must be a positive whole number");
    EXPECT_EQ(main_page.status_text, "Geometry calculation needs attention");
    // An empty log confirms that no file was read or written on either failed save.
    EXPECT_TRUE(files.log.empty());

    // No LOCALAPPDATA: blocked from now on.
    files.environment.clear();
    WindowState state = manual_ready(rows);
    // Without LOCALAPPDATA the save cannot find a folder. It sets config_blocked, which also turns
    // plan_savable off for later plans.
    EXPECT_FALSE(save_planned_geometry(state, rows, false, memory, files, kCalculate));
    EXPECT_TRUE(state.config_blocked);
    EXPECT_FALSE(state.plan_savable);
    EXPECT_EQ(state.status_detail, "LOCALAPPDATA is not available");
}

TEST_F(EditorFiles, SecondCalculationFailingIsReportedNotFatal) {
    int calls = 0;
    // This calculation fails only on its second call. Save calculates once to validate and again
    // after writing, so the failure lands between the write and the update of the shown summary.
    const SizingCalculation flaky =
        [&calls](const SizingRequest& request) -> std::expected<SizingPlan, GeometryError> {
        if (++calls == 2) {
            return std::unexpected(GeometryError{"something moved"});
        }
        return calculate_sizing_plan(request);
    };
    WindowState state = manual_ready(rows);
    state.planner_open = true;
    EXPECT_FALSE(save_planned_geometry(state, rows, true, memory, files, flaky));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(state.planner_open);
    // The planner stays open with a prefixed message, and the summary keeps the driver text. The
    // file on disk already holds the new sizing, as the last check shows.
    EXPECT_EQ(state.plan_message, "validated geometry request became invalid: something moved");
    EXPECT_FALSE(state.has_saved_geometry);
    EXPECT_EQ(state.virtual_size_text, kDriverSizeText);
    EXPECT_TRUE(saved().sizing);  // the file was written before
}

TEST_F(EditorFiles, FillFromConfig) {
    WindowState none;
    // With no file, the memory is empty, the plan box prompts for input and nothing is blocked.
    EXPECT_EQ(fill_editor_from_config(none, files, kCalculate), EditorMemory{});
    EXPECT_EQ(none.plan_scale_text, "Enter pixels, diagonal inches, and aspect ratio");
    EXPECT_FALSE(none.config_blocked);

    AppConfig config;
    config.target_id = "b";
    SizingRequest sizing;
    sizing.reference = {{3840, 2160}, DimensionsMm{597.7, 336.2}, std::nullopt, Rotation::deg0};
    sizing.target = {{2560, 1440}, DimensionsMm{597.7, 336.2}, std::nullopt, Rotation::deg0};
    config.sizing = sizing;
    write(config);
    WindowState state;
    const EditorMemory selection = fill_editor_from_config(state, files, kCalculate);
    EXPECT_EQ(selection.saved_target_id, "b");
    EXPECT_EQ(selection.saved_reference, ReferenceSource::manual());  // sizing without a source
    EXPECT_EQ(selection.saved_sizing, sizing);
    EXPECT_EQ(state.width_text, "3840");
    // The saved sides of 597.7 × 336.2 mm show as "27.0" inches.
    EXPECT_EQ(state.diagonal_text, "27.0");
    EXPECT_TRUE(state.has_saved_geometry);
    EXPECT_EQ(state.virtual_size_text, "3840 \u00D7 2160");

    // Unparsable JSON blocks saving, so the file is never overwritten. The message says it was
    // left unchanged.
    files.files[file()] = "{not json";
    WindowState rejected;
    EXPECT_EQ(fill_editor_from_config(rejected, files, kCalculate), EditorMemory{});
    EXPECT_TRUE(rejected.config_blocked);
    EXPECT_NE(rejected.plan_message.find(" and was left unchanged"), std::string::npos);
}

// The main page's summary is the saved sizing's plan, which a mapping uses: a display refresh
// leaves an unsaved edit in the plan box; after a save the summary follows.
TEST_F(EditorFiles, RefreshKeepsTheSavedPlanAsTheSummary) {
    AppConfig config;
    config.target_id = "a";
    config.reference_source = ReferenceSource::manual();
    config.sizing = saved_sizing();
    write(config);
    WindowState state;
    // The memory from the fill feeds the refresh, which selects the saved target and the Manual
    // reference.
    memory = fill_editor_from_config(state, files, kCalculate);
    apply_displays(state, rows, memory, kCalculate);
    EXPECT_EQ(state.virtual_size_text, "3840 \u00D7 2160");
    EXPECT_TRUE(state.reference_is_manual);

    state.planner_open = true;
    state.width_text = "5120";
    state.height_text = "2880";
    refresh_plan_editor(state, rows, memory, kCalculate);
    EXPECT_EQ(state.plan_size_text, "5120 \u00D7 2880");
    // The refresh recomputes the summary from the saved sizing in memory, not from the edited
    // fields. The plan box keeps the edit and stays savable.
    apply_displays(state, rows, memory, kCalculate);  // Refresh
    EXPECT_TRUE(state.has_saved_geometry);
    EXPECT_EQ(state.virtual_size_text, "3840 \u00D7 2160");
    EXPECT_EQ(state.status_text, "Planned 3840 \u00D7 2160 \u00B7 Preview only");
    EXPECT_EQ(state.plan_size_text, "5120 \u00D7 2880");  // the edit stays in the plan box
    EXPECT_TRUE(state.plan_savable);

    // The save updates memory, so the next refresh takes the new sizing as the summary and ignores
    // the later unsaved edit.
    EXPECT_TRUE(save_planned_geometry(state, rows, true, memory, files, kCalculate));
    state.width_text = "2560";  // another unsaved edit
    state.height_text = "1440";
    apply_displays(state, rows, memory, kCalculate);
    EXPECT_EQ(state.virtual_size_text, "5120 \u00D7 2880");
    EXPECT_EQ(state.status_text, "Planned 5120 \u00D7 2880 \u00B7 Preview only");
    EXPECT_EQ(saved().sizing->reference.native_pixels, (PixelSize{5120, 2880}));
}

// The diagonal field shows the saved diagonal with one decimal place; until it is edited, the
// plan and a save use the saved value itself, and a save that changed only the strategy leaves
// the saved reference as it was.
TEST_F(EditorFiles, SavedDiagonalSurvivesTheFieldsRounding) {
    struct Case {
        PhysicalMeasurement physical;
        std::optional<AspectRatio> aspect;
        const char* shown;
    };
    // The diagonal text is the millimetre value shown to one decimal. A value such as 15.75 inches
    // may show as "15.7", so the request must not be rebuilt from the field while it is unedited.
    const Case cases[] = {
        // Saved as the planner computes them: inches × 25.4.
        {DiagonalMm{15.75 * kMillimetresPerInch}, AspectRatio{16, 9}, "15.7"},
        {DiagonalMm{27.45 * kMillimetresPerInch}, AspectRatio{16, 9}, "27.4"},
        {DiagonalMm{17.35 * kMillimetresPerInch}, AspectRatio{16, 9}, "17.4"},
        {DiagonalMm{24.15 * kMillimetresPerInch}, AspectRatio{16, 9}, "24.1"},
        // Values that one decimal place represents.
        {DiagonalMm{27.0 * kMillimetresPerInch}, AspectRatio{16, 9}, "27.0"},
        {DiagonalMm{15.6 * kMillimetresPerInch}, AspectRatio{16, 9}, "15.6"},
        {DiagonalMm{24.5 * kMillimetresPerInch}, AspectRatio{16, 10}, "24.5"},
        // A display's sides and no aspect ratio, as a display reference saves them.
        {DimensionsMm{597.7, 336.2}, std::nullopt, "27.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        AppConfig config;
        config.target_id = "a";
        config.reference_source = ReferenceSource::manual();
        config.sizing = saved_sizing(c.physical, c.aspect);
        write(config);
        // This is a copy of the sizing as written, taken before the save below rewrites the file.
        const SizingRequest saved_request = *config.sizing;
        WindowState state;
        memory = fill_editor_from_config(state, files, kCalculate);
        EXPECT_EQ(state.diagonal_text, c.shown);
        apply_displays(state, rows, memory, kCalculate);
        const auto saved_plan = calculate_sizing_plan(saved_request);
        ASSERT_TRUE(saved_plan);
        EXPECT_EQ(state.virtual_size_text, plan_size_text(*saved_plan));

        // Unedited: the saved reference itself.
        EXPECT_EQ(ready(build_sizing_request(state, rows, memory)).reference,
                  saved_request.reference);
        state.planner_open = true;
        refresh_plan_editor(state, rows, memory, kCalculate);
        EXPECT_EQ(state.plan_size_text, plan_size_text(*saved_plan));

        // Only the strategy changes: the reference in the file stays as it was, bit for bit.
        state.sizing_strategy_index = 1;
        EXPECT_TRUE(save_planned_geometry(state, rows, true, memory, files, kCalculate));
        EXPECT_EQ(saved().sizing->reference, saved_request.reference);
        EXPECT_EQ(saved().sizing->strategy, SizingStrategy::rounded_scale);

        // Another field edited: the diagonal is still the saved one.
        state.width_text = "2560";
        state.height_text = "1440";
        // Once another field is edited, the reference is stored as a diagonal. Saved side lengths
        // are collapsed with hypot into DiagonalMm.
        const double saved_mm = std::holds_alternative<DiagonalMm>(c.physical)
                                    ? std::get<DiagonalMm>(c.physical).diagonal_mm
                                    : std::hypot(std::get<DimensionsMm>(c.physical).width,
                                                 std::get<DimensionsMm>(c.physical).height);
        const SizingRequest edited = ready(build_sizing_request(state, rows, memory));
        EXPECT_EQ(edited.reference.physical, PhysicalMeasurement(DiagonalMm{saved_mm}));
        EXPECT_EQ(edited.reference.native_pixels, (PixelSize{2560, 1440}));

        // The diagonal edited: what was typed.
        state.diagonal_text = "27.4";
        // The typed text has to differ from the shown one for the field to count as edited. In the
        // case that shows "27.4", "27.3" is used instead.
        if (state.diagonal_text == c.shown) {
            state.diagonal_text = "27.3";
        }
        const double typed = state.diagonal_text == "27.4" ? 27.4 : 27.3;
        EXPECT_EQ(ready(build_sizing_request(state, rows, memory)).reference.physical,
                  PhysicalMeasurement(DiagonalMm{typed * kMillimetresPerInch}));
    }
}

// A save writes the target the window shows, whose geometry the sizing holds; the same display
// listed in other letter case keeps the saved text.
TEST_F(EditorFiles, SaveWritesTheShownTargetAndKeepsTheSavedTextOfItsOtherCase) {
    struct Case {
        const char* what;
        const char* saved_target;
        bool user_chooses;  // the user picks row 1 before saving
        const char* written;
        int selected;
    };
    const Case cases[] = {
        {"saved target not listed", "\\\\?\\GONE", false, "a", 0},
        {"saved target not listed, then chosen", "\\\\?\\GONE", true, "b", 1},
        {"saved target in other letter case", "B", false, "B", 1},
        {"saved target listed, another chosen", "b", true, "b", 1},
        {"saved target listed, not touched", "a", false, "a", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppConfig config;
        config.target_id = c.saved_target;
        write(config);
        WindowState state;
        memory = fill_editor_from_config(state, files, kCalculate);
        apply_displays(state, rows, memory, kCalculate);
        // A second refresh must keep the selection and the memory's effect exactly as after the
        // first one.
        apply_displays(state, rows, memory, kCalculate);  // a second refresh changes nothing
        if (c.user_chooses) {
            state.selected_display_index = 1;
            memory.target_chosen = true;  // what the target list's handler does
        }
        EXPECT_EQ(state.selected_display_index, c.selected);
        // The index one past the ids selects Manual, and refresh_reference_state sets the flags to
        // match.
        state.reference_index = static_cast<int>(state.reference_ids.size());  // Manual
        refresh_reference_state(state, rows);
        state.width_text = "5120";
        state.height_text = "2880";
        state.diagonal_text = "27";
        // With false as the page flag, the call returns false here even though the file is
        // written, as the reads below confirm.
        EXPECT_FALSE(save_planned_geometry(state, rows, false, memory, files, kCalculate));
        EXPECT_EQ(saved().target_id, c.written);
        EXPECT_TRUE(saved().sizing.has_value());
    }

    // Nothing saved: the selected row is written, as the main page shows it.
    write(AppConfig{});
    WindowState state;
    memory = fill_editor_from_config(state, files, kCalculate);
    // With an empty saved config, the refresh selects the first row, and that row is what the save
    // writes.
    apply_displays(state, rows, memory, kCalculate);
    state.reference_index = static_cast<int>(state.reference_ids.size());
    refresh_reference_state(state, rows);
    state.width_text = "5120";
    state.height_text = "2880";
    state.diagonal_text = "27";
    EXPECT_FALSE(save_planned_geometry(state, rows, false, memory, files, kCalculate));
    EXPECT_EQ(saved().target_id, "a");
}

TEST(DisplaysUpdate, StatusTextsAndRevalidation) {
    const std::vector<DisplayRow> rows{row("a"), row("b")};
    WindowState state;
    state.status_detail = "old error";
    EditorMemory none;
    // An empty list clears the selection to -1 and shows the no-display texts. It leaves an
    // earlier status detail in place.
    apply_displays(state, {}, none, kCalculate);
    EXPECT_EQ(state.state_label, "No displays");
    EXPECT_EQ(state.status_text, "Connect or enable a physical display");
    EXPECT_EQ(state.status_detail, "old error");
    EXPECT_EQ(state.selected_display_index, -1);

    // The first non-empty list after start-up: the saved target and reference.
    state = WindowState{};
    state.status_detail = "old error";
    // This memory saves target "b", display "a" as the reference, and the sizing from
    // saved_sizing. target_chosen is false, so the saved target still decides the selection.
    EditorMemory saved{"b", ReferenceSource::display("a"), saved_sizing(), std::nullopt, false,
                       std::nullopt};
    // The first non-empty list selects the saved target and lists "a" as the only candidate. It
    // also clears the old detail and shows the saved plan on the status line.
    apply_displays(state, rows, saved, kCalculate);
    EXPECT_EQ(state.selected_display_index, 1);
    EXPECT_EQ(state.reference_ids, std::vector<std::string>{"a"});
    EXPECT_EQ(state.reference_index, 0);
    EXPECT_TRUE(state.geometry_ready);
    EXPECT_EQ(state.status_detail, "");
    EXPECT_EQ(state.state_label, "Stopped");
    EXPECT_EQ(state.status_text, "Planned 3840 \u00D7 2160 \u00B7 Preview only");

    state.running = true;
    state.status_text = "Running";
    // While running, a refresh with empty memory leaves the running status text alone.
    apply_displays(state, rows, none, kCalculate);
    EXPECT_EQ(state.status_text, "Running");

    // With a saved sizing the summary is its plan whatever the list, but the plan's status line
    // takes the place of the idle text only.
    struct Case {
        const char* what;
        std::vector<DisplayRow> rows;
        bool running;
        bool busy;
        const char* state_label;
        const char* status_text;
    };
    const Case cases[] = {
        {"empty list", {}, false, false, "No displays", "Connect or enable a physical display"},
        {"empty list while running",
         {},
         true,
         false,
         "No displays",
         "Connect or enable a physical display"},
        {"refresh while running", rows, true, false, "Running", "Mapping is active"},
        {"refresh while stopping", rows, true, true, "Stopping",
         "Restoring windows and display topology\u2026"},
        {"idle", rows, false, false, "Stopped", "Planned 3840 \u00D7 2160 \u00B7 Preview only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state = WindowState{};
        state.running = c.running;
        state.busy = c.busy;
        // The labels and texts are preset to running and stopping states. The refresh may then
        // only replace the idle text, while the saved plan's summary is always shown.
        state.state_label = c.running ? (c.busy ? "Stopping" : "Running") : "Stopped";
        state.status_text = c.running ? (c.busy ? "Restoring windows and display topology\u2026"
                                                : "Mapping is active")
                                      : "Choose a display to start";
        apply_displays(state, c.rows, saved, kCalculate);
        EXPECT_EQ(state.state_label, c.state_label);
        EXPECT_EQ(state.status_text, c.status_text);
        EXPECT_TRUE(state.has_saved_geometry);
        EXPECT_EQ(state.virtual_size_text, "3840 \u00D7 2160");
    }
}

}  // namespace
}  // namespace zarn
