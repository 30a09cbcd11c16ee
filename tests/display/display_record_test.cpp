#include "display/display_record.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zarn {
namespace {

DisplayRecord record(const char* id, bool is_virtual) {
    DisplayRecord r;
    r.id = id;
    r.is_virtual = is_virtual;
    return r;
}

TEST(DisplayRecords, IdsCompareWithoutAsciiCase) {
    EXPECT_TRUE(display_ids_equal("\\\\?\\DISPLAY#GSM5B7F#A", "\\\\?\\display#gsm5b7f#a"));
    EXPECT_FALSE(display_ids_equal("\\\\?\\DISPLAY#A", "\\\\?\\DISPLAY#B"));
    EXPECT_FALSE(display_ids_equal("abc", "abcd"));
    // Only ASCII letters fold: "Ä" and "ä" stay different.
    EXPECT_FALSE(display_ids_equal("\xC3\x84", "\xC3\xA4"));
    EXPECT_TRUE(display_ids_equal("", ""));
}

TEST(DisplayRecords, FilterStepsKeepListOrder) {
    const std::vector<DisplayRecord> records = {record("a", false), record("v1", true),
                                                record("b", false), record("v2", true)};
    auto physical = physical_displays(records);
    ASSERT_EQ(physical.size(), 2u);
    EXPECT_EQ(physical[0].id, "a");
    EXPECT_EQ(physical[1].id, "b");
    auto virtuals = virtual_displays(records);
    ASSERT_EQ(virtuals.size(), 2u);
    EXPECT_EQ(virtuals[0].id, "v1");
    EXPECT_EQ(virtuals[1].id, "v2");

    auto it = records.begin();
    EXPECT_EQ(next_virtual_display(it, records.end())->id, "v1");
    EXPECT_EQ(next_physical_display(it, records.end())->id, "b");
    EXPECT_EQ(next_physical_display(it, records.end()), std::nullopt);
    EXPECT_EQ(it, records.end());
    EXPECT_TRUE(physical_displays({}).empty());
}

}  // namespace
}  // namespace zarn
