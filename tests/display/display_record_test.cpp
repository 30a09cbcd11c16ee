/*
 * Checks the display-record helpers: id comparison that ignores ASCII case, and the filters that
 * split records into physical and virtual ones. The whole-list filters must keep the input order.
 * The single-step forms return the next matching record and leave the caller's iterator past it.
 * They are driven both by a vector iterator and by an istream_iterator that reads records through
 * the stream operator defined here.
 */
#include "display/display_record.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <vector>

namespace zarn {

// Reads one record as its id; ids starting with 'v' are virtual. Lets a test step over records
// with a single-pass iterator, whose stored value changes on every increment.
std::istream& operator>>(std::istream& in, DisplayRecord& record) {
    // The virtual flag is set only after a successful read, so a failed read at the end of input
    // leaves the record unchanged.
    if (in >> record.id) {
        record.is_virtual = record.id.starts_with('v');
    }
    return in;
}

namespace {

// Builds a record with only the two fields that the filters and these checks look at.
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

    // Trace from the start: the virtual step passes "a" and stops on "v1", the physical step
    // continues after it and finds "b", and the last step passes "v2", finds nothing and leaves
    // the iterator at end.
    auto it = records.begin();
    EXPECT_EQ(next_virtual_display(it, records.end())->id, "v1");
    EXPECT_EQ(next_physical_display(it, records.end())->id, "b");
    EXPECT_EQ(next_physical_display(it, records.end()), std::nullopt);
    EXPECT_EQ(it, records.end());
    EXPECT_TRUE(physical_displays({}).empty());
}

// Each increment of an istream_iterator replaces its stored value, so the step must return a copy
// of the record it found.
TEST(DisplayRecords, FilterStepsCopyTheFoundRecordOfASinglePassIterator) {
    std::istringstream in("a v1 b v2");
    std::istream_iterator<DisplayRecord> it(in);
    const std::istream_iterator<DisplayRecord> end;
    EXPECT_EQ(next_virtual_display(it, end)->id, "v1");
    EXPECT_EQ(next_physical_display(it, end)->id, "b");
    EXPECT_EQ(next_virtual_display(it, end)->id, "v2");
    EXPECT_EQ(next_virtual_display(it, end), std::nullopt);
}

}  // namespace
}  // namespace zarn
