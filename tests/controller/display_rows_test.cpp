// Display rows, the window's display lists, the selection across refreshes and the reference
// candidates.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "controller_test_support.hpp"
#include "ui/display_rows.hpp"

namespace zarn {
namespace {

using test::record;
using test::row;

// Virtual displays get no row at all.
TEST(DisplayRow, VirtualDisplayGivesNoRow) {
    DisplayRecord virtual_display = record("virt", "ZARN Virtual Display");
    virtual_display.is_virtual = true;
    EXPECT_EQ(build_display_row(virtual_display), std::nullopt);
}

// The row's width and height come from the desktop rectangle, 0 - (-3840) by 2060 - (-100), while
// the native size and rotation are copied as stored, and the primary display gets a third label
// part.
TEST(DisplayRow, CarriesTheRecordAndLabelsIt) {
    DisplayRecord primary = record("\\\\?\\DISPLAY#A", "DELL U2720Q");
    primary.rect = {-3840, -100, 0, 2060};
    primary.native_width = 2160;
    primary.native_height = 3840;
    primary.rotation = Rotation::deg270;
    primary.is_primary = true;
    primary.physical_width_mm = 596.0;
    primary.physical_height_mm = 335.0;
    const auto built = build_display_row(primary);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->id, "\\\\?\\DISPLAY#A");
    EXPECT_EQ(built->name, "DELL U2720Q");
    EXPECT_EQ(built->label, "DELL U2720Q \u00B7 3840\u00D72160 \u00B7 Primary");
    EXPECT_EQ(built->width, 3840);
    EXPECT_EQ(built->height, 2160);
    EXPECT_EQ(built->desktop, (DisplayRect{-3840, -100, 0, 2060}));
    EXPECT_EQ(built->native_width, 2160u);
    EXPECT_EQ(built->native_height, 3840u);
    EXPECT_EQ(built->rotation, Rotation::deg270);
    EXPECT_EQ(built->physical_width_mm, 596.0);
    EXPECT_EQ(built->physical_height_mm, 335.0);
}

TEST(DisplayRow, LabelRules) {
    // An empty name still leaves the separator in front of the size.
    DisplayRecord unnamed = record("b", "");
    unnamed.rect = {0, 0, 3840, 2160};
    EXPECT_EQ(build_display_row(unnamed)->label, " \u00B7 3840\u00D72160");

    DisplayRecord sizeless = record("c", "TV");
    sizeless.rect = {0, 0, 1920, 1080};
    sizeless.physical_width_mm = std::nullopt;
    sizeless.physical_height_mm = std::nullopt;
    const DisplayRow row_without_size = *build_display_row(sizeless);
    EXPECT_EQ(row_without_size.label, "TV \u00B7 1920\u00D71080");
    // The row's own label never mentions size; the list label adds "Size unavailable" when either
    // physical side is missing.
    EXPECT_EQ(display_list_label(row_without_size),
              "TV \u00B7 1920\u00D71080 \u00B7 Size unavailable");
    sizeless.physical_width_mm = 500.0;  // one side is not enough
    EXPECT_EQ(display_list_label(*build_display_row(sizeless)),
              "TV \u00B7 1920\u00D71080 \u00B7 Size unavailable");
}

// Sides are right minus left and bottom minus top with 32-bit wrap-around: kMax - kMin is 2^32 -
// 1, read as -1, and kMin - kMax wraps to 1.
TEST(DisplayRow, ExtremeRectangleWrapsInsteadOfOverflowing) {
    DisplayRecord extreme = record("x", "X");
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    extreme.rect = {kMin, kMax, kMax, kMin};
    const DisplayRow built = *build_display_row(extreme);
    EXPECT_EQ(built.width, -1);  // 2^32 − 1 wrapped
    EXPECT_EQ(built.height, 1);
    EXPECT_EQ(built.label, "X \u00B7 -1\u00D71");
}

// The models are parallel lists in row order, and their labels are list labels, so the sizeless
// row carries the suffix.
TEST(DisplayModels, OneEntryPerRowInOrder) {
    const std::vector<DisplayRow> rows{row("a", "A", 100, 50), row("b", "B", 30, 20, false)};
    const DisplayModels models = build_display_models(rows);
    EXPECT_EQ(models.names, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(models.labels,
              (std::vector<std::string>{"A \u00B7 100\u00D750",
                                        "B \u00B7 30\u00D720 \u00B7 Size unavailable"}));
    EXPECT_EQ(models.ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(models.widths, (std::vector<std::int32_t>{100, 30}));
    EXPECT_EQ(models.heights, (std::vector<std::int32_t>{50, 20}));
}

// When there was a previous selection only it is looked up, and if it is gone the first row is
// chosen even though the saved id is listed; the saved id is used only when nothing was selected
// before, and an empty list gives -1.
TEST(DisplayModels, IndexChoice) {
    const std::vector<DisplayRow> rows{row("a"), row("b"), row("c")};
    const std::optional<std::string> none;
    struct Case {
        const char* what;
        std::optional<std::string> previous;
        std::optional<std::string> saved;
        std::vector<DisplayRow> rows;
        int expected;
    };
    const Case cases[] = {
        {"previous display at a new position", "c", "a", rows, 2},
        {"previous display gone, saved id present", "gone", "b", rows, 0},
        {"first refresh picks the saved id", none, "b", rows, 1},
        // Ids are matched as a mapping matches them: ASCII letters in either case.
        {"saved id in other letter case", none, "B", rows, 1},
        {"previous id in other letter case", "C", "a", rows, 2},
        {"saved id differing beyond ASCII case", none, "b\u0307", rows, 0},
        {"nothing selected, nothing saved", none, none, rows, 0},
        {"empty list", "a", "a", {}, -1},
    };
    // Each case reports its description on failure.
    for (const Case& c : cases) {
        EXPECT_EQ(choose_display_index(c.rows, c.previous, c.saved), c.expected) << c.what;
    }
}

// The target is dropped, matched ignoring ASCII case; names and labels follow the remaining ids.
TEST(ReferenceCandidates, AllRowsButTheTarget) {
    const std::vector<DisplayRow> rows{row("a", "A"), row("b", "B", 10, 10, false), row("c", "C")};
    const ReferenceCandidates all = reference_candidates(rows, std::nullopt);
    EXPECT_EQ(all.ids, (std::vector<std::string>{"a", "b", "c"}));
    const ReferenceCandidates without_b = reference_candidates(rows, std::string("b"));
    EXPECT_EQ(without_b.ids, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(without_b.names, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(reference_candidates(rows, std::string("B")).ids,
              (std::vector<std::string>{"a", "c"}));  // the target in other letter case
    // find_display_row also ignores ASCII case and returns the row's index.
    EXPECT_EQ(find_display_row(rows, "C"), std::optional<std::size_t>(2));
    EXPECT_EQ(find_display_row(rows, "d"), std::nullopt);
    EXPECT_EQ(all.labels[1], "B \u00B7 10\u00D710 \u00B7 Size unavailable");
    EXPECT_EQ(reference_candidates(rows, std::string("a")).labels[0],
              "B \u00B7 10\u00D710 \u00B7 Size unavailable");
}

// try_lock gives a guard or nothing; while a guard lives a second attempt fails, and leaving the
// scope releases it with the rows it set kept.
TEST(DisplayMetadata, OneHolderAtATime) {
    DisplayMetadata metadata;
    {
        auto guard = metadata.try_lock();
        ASSERT_TRUE(guard);
        guard->replace({row("a")});
        EXPECT_FALSE(metadata.try_lock());
    }
    auto again = metadata.try_lock();
    ASSERT_TRUE(again);
    ASSERT_EQ(again->rows().size(), 1u);
    EXPECT_EQ(again->rows()[0].id, "a");
}

}  // namespace
}  // namespace zarn
