/*
 * Checks display enumeration and EDID size parsing against a fake display configuration rather
 * than the system. Each test fills a FakeDisplayConfig through add_screen or by editing its paths,
 * names, EDIDs and scripted call results directly. It then runs enumerate_displays with a
 * SleepRecorder in place of a real sleep and checks the returned records, the error message and
 * the fake's call counters. The table-driven cases cover how one path becomes one record, and the
 * single tests cover path order, left-out paths, retry limits and failures of each call.
 * read_edid_physical_size is tested directly on byte vectors built by the helpers near the end.
 */
#include "display/display_enumeration.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "display/display_test_support.hpp"
#include "fakes/display_config_fake.hpp"

namespace zarn {
namespace {

using fakes::FakeDisplayConfig;
using testing::add_screen;
using ::testing::ElementsAre;
using testing::FakeScreen;
using testing::fixed_name;
using testing::monitor_id;

// Writing this value into a path's source mode index marks that path as having no source mode.
constexpr std::uint32_t kInvalidIndex = kPathModeIndexInvalid;

// Records each requested pause instead of waiting, so tests can count pauses and check their
// lengths without slowing down.
struct SleepRecorder {
    std::vector<std::chrono::milliseconds> pauses;
    // The function captures this recorder by pointer, so the recorder must live until the
    // enumerate_displays call that uses the function has returned.
    SleepFunction function() {
        return [this](std::chrono::milliseconds d) { pauses.push_back(d); };
    }
};

// One table row: the screen handed to the fake and the record fields expected back for it; the
// device name and refresh are checked against the screen itself.
struct RecordCase {
    const char* what;
    FakeScreen screen;
    DisplayRect rect;
    std::uint32_t native_width;
    std::uint32_t native_height;
    Rotation rotation;
    bool is_primary;
    bool is_virtual;
    std::string name;

    // Lets GoogleTest print a failing parameter by its description instead of as raw bytes.
    friend void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.what; }
};

class DisplayRecordBuilding : public ::testing::TestWithParam<RecordCase> {};

TEST_P(DisplayRecordBuilding, BuildsRecordFromPathAndModes) {
    const RecordCase& c = GetParam();
    FakeDisplayConfig config;
    add_screen(config, c.screen);
    SleepRecorder sleep;

    auto records = enumerate_displays(config, sleep.function());

    ASSERT_TRUE(records.has_value()) << records.error().message;
    ASSERT_EQ(records->size(), 1u);
    const DisplayRecord& r = records->front();
    EXPECT_EQ(r.id, monitor_id(c.screen.id));
    EXPECT_EQ(r.name, c.name);
    // The device name is built from the screen id, so id 1 gives \\.\DISPLAY1.
    EXPECT_EQ(r.device, "\\\\.\\DISPLAY" + std::to_string(c.screen.id));
    EXPECT_EQ(r.rect, c.rect);
    EXPECT_EQ(r.native_width, c.native_width);
    EXPECT_EQ(r.native_height, c.native_height);
    EXPECT_EQ(r.rotation, c.rotation);
    EXPECT_EQ(r.is_primary, c.is_primary);
    EXPECT_EQ(r.is_virtual, c.is_virtual);
    EXPECT_EQ(r.refresh_numerator, c.screen.refresh_numerator);
    EXPECT_EQ(r.refresh_denominator, c.screen.refresh_denominator);
    // No row configures an EDID, so no physical size may appear.
    EXPECT_FALSE(r.physical_width_mm.has_value());
    EXPECT_FALSE(r.physical_height_mm.has_value());
    // A single successful attempt must not pause at all.
    EXPECT_TRUE(sleep.pauses.empty());
}

// Builds a screen with id 1. active is the target mode's size and is absent for a path without a
// target mode. rotation is the raw value the table maps: 1, 2, 3 and 4 become deg0, deg90, deg180
// and deg270, while 0 and 7 both read as deg0.
FakeScreen screen(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h,
                  std::optional<std::pair<std::uint32_t, std::uint32_t>> active,
                  std::uint32_t rotation) {
    FakeScreen s;
    s.id = 1;
    s.x = x;
    s.y = y;
    s.width = w;
    s.height = h;
    s.active_size = active;
    s.rotation = rotation;
    return s;
}

// Returns a copy carrying a refresh fraction such as 143912/1000, which the record must keep
// unreduced.
FakeScreen with_refresh(FakeScreen s, std::uint32_t n, std::uint32_t d) {
    s.refresh_numerator = n;
    s.refresh_denominator = d;
    return s;
}

// Returns a copy with the adapter device path that decides whether the record is virtual.
FakeScreen with_adapter(FakeScreen s, std::u16string adapter) {
    s.adapter_path = std::move(adapter);
    return s;
}

FakeScreen with_name(FakeScreen s, std::u16string name) {
    s.friendly_name = std::move(name);
    return s;
}

// A bare screen with only an id; every other field keeps FakeScreen's defaults.
FakeScreen numbered_screen(std::uint32_t id) {
    FakeScreen s;
    s.id = id;
    return s;
}

// The 4K target mode size used by the rows that have a target mode.
const std::pair<std::uint32_t, std::uint32_t> k4k{3840, 2160};
// Exactly 64 UTF-16 units with no terminator, used to check that a completely full name field is
// read to its end.
const std::u16string k64Units = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-";

// rect is left, top, right, bottom, so a 1920x1080 screen at x = -1920 gives {-1920, 0, 0, 1080}.
// Only rows placed at the origin are expected to be primary. With a target mode, the native size
// is the target's active size even when rotated. Without one, or with a zero side, a deg90 or
// deg270 source is swapped back, so 1080x1920 gives 1920x1080, while deg180 keeps the source as it
// is. Only the VirtualDisplay-01 device counts as virtual, in any letter case and with either
// separator.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayRecordBuilding,
    ::testing::Values(
        RecordCase{"plain",
                   screen(0, 0, 3840, 2160, k4k, 1),
                   {0, 0, 3840, 2160},
                   3840,
                   2160,
                   Rotation::deg0,
                   true,
                   false,
                   "Monitor"},
        RecordCase{"odd refresh kept as reported",
                   with_refresh(screen(0, 0, 2560, 1440, std::nullopt, 1), 143912, 1000),
                   {0, 0, 2560, 1440},
                   2560,
                   1440,
                   Rotation::deg0,
                   true,
                   false,
                   "Monitor"},
        RecordCase{"left of primary",
                   screen(-1920, 0, 1920, 1080, std::nullopt, 1),
                   {-1920, 0, 0, 1080},
                   1920,
                   1080,
                   Rotation::deg0,
                   false,
                   false,
                   "Monitor"},
        RecordCase{"below, not primary",
                   screen(0, 1080, 1920, 1080, std::nullopt, 1),
                   {0, 1080, 1920, 2160},
                   1920,
                   1080,
                   Rotation::deg0,
                   false,
                   false,
                   "Monitor"},
        RecordCase{"deg90 with target mode stays unrotated",
                   screen(0, 0, 2160, 3840, k4k, 2),
                   {0, 0, 2160, 3840},
                   3840,
                   2160,
                   Rotation::deg90,
                   true,
                   false,
                   "Monitor"},
        RecordCase{"deg90 without target mode swaps source",
                   screen(0, 0, 1080, 1920, std::nullopt, 2),
                   {0, 0, 1080, 1920},
                   1920,
                   1080,
                   Rotation::deg90,
                   true,
                   false,
                   "Monitor"},
        RecordCase{"deg270 with zero active size swaps source",
                   screen(0, 0, 1080, 1920, std::pair<std::uint32_t, std::uint32_t>{0, 1920}, 4),
                   {0, 0, 1080, 1920},
                   1920,
                   1080,
                   Rotation::deg270,
                   true,
                   false,
                   "Monitor"},
        RecordCase{"deg180 without target mode keeps source",
                   screen(0, 0, 1920, 1080, std::nullopt, 3),
                   {0, 0, 1920, 1080},
                   1920,
                   1080,
                   Rotation::deg180,
                   true,
                   false,
                   "Monitor"},
        RecordCase{"unknown rotation reads as deg0",
                   screen(0, 0, 1920, 1080, std::nullopt, 7),
                   {0, 0, 1920, 1080},
                   1920,
                   1080,
                   Rotation::deg0,
                   true,
                   false,
                   "Monitor"},
        RecordCase{"rotation 0 reads as deg0",
                   screen(0, 0, 1920, 1080, std::nullopt, 0),
                   {0, 0, 1920, 1080},
                   1920,
                   1080,
                   Rotation::deg0,
                   true,
                   false,
                   "Monitor"},
        RecordCase{"virtual adapter in capitals",
                   with_adapter(screen(0, 0, 1920, 1080, std::nullopt, 1),
                                u"\\\\?\\SWD#ZARN#VIRTUALDISPLAY-01#{5b45201d-f2f2-4f3b-85bb}"),
                   {0, 0, 1920, 1080},
                   1920,
                   1080,
                   Rotation::deg0,
                   true,
                   true,
                   "Monitor"},
        RecordCase{"virtual adapter in mixed case, backslash form",
                   with_adapter(screen(0, 0, 1920, 1080, std::nullopt, 1),
                                u"ROOT\\Swd\\Zarn\\VirtualDisplay-01\\x"),
                   {0, 0, 1920, 1080},
                   1920,
                   1080,
                   Rotation::deg0,
                   true,
                   true,
                   "Monitor"},
        RecordCase{"another software device is physical",
                   with_adapter(screen(0, 0, 1920, 1080, std::nullopt, 1),
                                u"\\\\?\\SWD#ZARN#VirtualDisplay-02#{x}"),
                   {0, 0, 1920, 1080},
                   1920,
                   1080,
                   Rotation::deg0,
                   true,
                   false,
                   "Monitor"},
        RecordCase{"friendly name of 64 units without NUL taken whole",
                   with_name(screen(0, 0, 1920, 1080, std::nullopt, 1), k64Units),
                   {0, 0, 1920, 1080},
                   1920,
                   1080,
                   Rotation::deg0,
                   true,
                   false,
                   std::string(k64Units.begin(), k64Units.end())},
        RecordCase{"lone surrogate in name becomes U+FFFD",
                   with_name(screen(0, 0, 1920, 1080, std::nullopt, 1),
                             std::u16string(u"Dell ") + char16_t(0xD800) + u"U2720Q"),
                   {0, 0, 1920, 1080},
                   1920,
                   1080,
                   Rotation::deg0,
                   true,
                   false,
                   "Dell \xEF\xBF\xBDU2720Q"},
        RecordCase{"empty friendly name",
                   with_name(screen(0, 0, 1920, 1080, std::nullopt, 1), u""),
                   {0, 0, 1920, 1080},
                   1920,
                   1080,
                   Rotation::deg0,
                   true,
                   false,
                   ""}),
    [](const ::testing::TestParamInfo<RecordCase>& info) {
        // Parameter names must be plain identifiers and the descriptions contain spaces and
        // punctuation, so each case is named by its index.
        return "case" + std::to_string(info.index);
    });

// With no screens added the result is an empty list rather than an error, and one query is enough.
TEST(DisplayEnumeration, NoActivePathGivesEmptyList) {
    FakeDisplayConfig config;
    SleepRecorder sleep;
    auto records = enumerate_displays(config, sleep.function());
    ASSERT_TRUE(records.has_value());
    EXPECT_TRUE(records->empty());
    EXPECT_EQ(config.query_calls, 1);
}

// Records follow the order of the paths, not their positions: the screen at x = 1920 was added
// first and comes first.
TEST(DisplayEnumeration, KeepsPathOrderAndClones) {
    FakeDisplayConfig config;
    FakeScreen right;
    right.id = 2;
    right.x = 1920;
    add_screen(config, right);
    FakeScreen left;
    left.id = 1;
    add_screen(config, left);
    // A clone of display 1: a second path to the same source.
    DisplayPath clone = config.paths.back();
    // Only the target changes, so the clone shares the source and with it the device name and
    // rectangle, while its id and name come from the names registered for target 3.
    clone.target.id = 3;
    config.paths.push_back(clone);
    // The second name, the target's device path, becomes the clone record's id.
    config.target_names[3] =
        DisplayTargetNames{fixed_name(u"Clone", 64), fixed_name(u"\\\\?\\DISPLAY#CLONE", 128)};

    auto records = enumerate_displays(config, SleepRecorder{}.function());

    ASSERT_TRUE(records.has_value()) << records.error().message;
    ASSERT_EQ(records->size(), 3u);
    EXPECT_EQ((*records)[0].device, "\\\\.\\DISPLAY2");
    EXPECT_EQ((*records)[1].device, "\\\\.\\DISPLAY1");
    EXPECT_EQ((*records)[2].device, "\\\\.\\DISPLAY1");
    EXPECT_EQ((*records)[2].rect, (*records)[1].rect);
    EXPECT_EQ((*records)[2].id, "\\\\?\\DISPLAY#CLONE");
    EXPECT_EQ((*records)[2].name, "Clone");
}

// The adapter name is requested for every path, left out or not, giving three calls for three
// paths, while an EDID is read only for the path that is kept.
TEST(DisplayEnumeration, PathWithoutSourceModeIsLeftOutButItsNamesAreStillRequested) {
    FakeDisplayConfig config;
    FakeScreen a;
    a.id = 1;
    // add_screen returns the added path, so its source mode index can be cleared in place.
    add_screen(config, a).source.mode_index = kInvalidIndex;
    FakeScreen b;
    b.id = 2;
    b.active_size = std::pair<std::uint32_t, std::uint32_t>{1920, 1080};
    add_screen(config, b);
    FakeScreen c;
    c.id = 3;
    add_screen(config, c);
    // Path 2's source index names its target mode: left out as well.
    config.paths[1].source.mode_index = config.paths[1].target.mode_index;

    auto records = enumerate_displays(config, SleepRecorder{}.function());
    ASSERT_TRUE(records.has_value()) << records.error().message;
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->front().id, monitor_id(3));
    EXPECT_EQ(config.adapter_name_calls, 3);
    EXPECT_THAT(config.edid_reads, ElementsAre(monitor_id(3)));

    // The left-out path's failing name request still fails the attempt.
    config.target_names.erase(1);
    // Path 1 has no target names now, so its target name request fails with 87 even though that
    // path would be left out anyway.
    auto failed = enumerate_displays(config, SleepRecorder{}.function());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message,
              "DisplayConfigGetDeviceInfo(target) failed with Win32 error 87");
}

TEST(DisplayEnumeration, SourceModeIndexPastModeCountIsLeftOut) {
    FakeDisplayConfig config;
    FakeScreen a;
    a.id = 1;
    add_screen(config, a);
    FakeScreen b;
    b.id = 2;
    add_screen(config, b);
    // The system wrote back one mode only: the second path's source mode is beyond it.
    config.reported_mode_count = 1;
    // With only one mode counted, the first screen's source mode stays in range and the second
    // screen's does not, so only display 1 is kept.
    auto records = enumerate_displays(config, SleepRecorder{}.function());
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->front().id, monitor_id(1));

    // A written-back count above the array's length is limited to the array.
    config.reported_mode_count.reset();
    // 40 paths are written back for an array that holds two, and the result still contains exactly
    // the two real records.
    config.reported_path_count = 40;
    records = enumerate_displays(config, SleepRecorder{}.function());
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(records->size(), 2u);
}

// Physical size is looked up for each display separately: display 1 has no EDID and gets none, and
// display 2's EDID has only the centimetre fields.
TEST(DisplayEnumeration, PhysicalSizeComesFromEdid) {
    FakeDisplayConfig config;
    FakeScreen a;
    a.id = 1;
    add_screen(config, a);
    FakeScreen b;
    b.id = 2;
    b.x = 1920;
    add_screen(config, b);
    std::vector<std::uint8_t> edid(128, 0);
    const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), edid.begin());
    // EDID bytes 21 and 22 hold the maximum image size in centimetres, so 60 by 34 must come out
    // as 600 by 340 mm.
    edid[21] = 60;
    edid[22] = 34;
    config.edids[monitor_id(2)] = edid;

    auto records = enumerate_displays(config, SleepRecorder{}.function());
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 2u);
    EXPECT_FALSE((*records)[0].physical_width_mm.has_value());
    EXPECT_FALSE((*records)[0].physical_height_mm.has_value());
    EXPECT_EQ((*records)[1].physical_width_mm, 600.0);
    EXPECT_EQ((*records)[1].physical_height_mm, 340.0);
}

// The fake answers the first two queries with 122. Each time, the buffer sizes are fetched again
// and the query is repeated inside the same attempt, giving three calls of each and no pause.
TEST(DisplayEnumeration, InsufficientBufferRequeriesWithinOneAttempt) {
    FakeDisplayConfig config;
    add_screen(config, numbered_screen(1));
    config.query_results = {122, 122};
    SleepRecorder sleep;
    auto records = enumerate_displays(config, sleep.function());
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(records->size(), 1u);
    EXPECT_EQ(config.query_calls, 3);
    EXPECT_EQ(config.buffer_size_calls, 3);
    EXPECT_TRUE(sleep.pauses.empty());
}

// Fifteen results of 122 use up three queries in each of five attempts. A 20 ms pause follows
// every failed attempt, the fifth included, and the scripted success is never reached, which fixes
// the limit at five.
TEST(DisplayEnumeration, TopologyThatKeepsChangingFailsAfterFiveAttempts) {
    FakeDisplayConfig config;
    add_screen(config, numbered_screen(1));
    config.query_results.assign(15, 122);
    config.query_results.push_back(0);  // a sixth attempt would succeed
    SleepRecorder sleep;
    auto records = enumerate_displays(config, sleep.function());
    ASSERT_FALSE(records.has_value());
    EXPECT_EQ(records.error().message, "display topology kept changing while it was read");
    EXPECT_EQ(config.query_calls, 15);
    EXPECT_EQ(sleep.pauses,
              std::vector<std::chrono::milliseconds>(5, std::chrono::milliseconds(20)));
}

// A query result of 5 fails the first attempt without a repeated query; after one 20 ms pause the
// second attempt succeeds.
TEST(DisplayEnumeration, FailedAttemptIsRetriedAfterPause) {
    FakeDisplayConfig config;
    add_screen(config, numbered_screen(1));
    config.query_results = {5};
    SleepRecorder sleep;
    auto records = enumerate_displays(config, sleep.function());
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(records->size(), 1u);
    EXPECT_THAT(sleep.pauses, ElementsAre(std::chrono::milliseconds(20)));
}

// The first four attempts fail at the buffer-size call, so the single query result 87 is used by
// the fifth attempt. The error returned is that last one, not the first.
TEST(DisplayEnumeration, ReturnsErrorOfFifthAttempt) {
    FakeDisplayConfig config;
    add_screen(config, numbered_screen(1));
    config.buffer_size_results = {31, 31, 31, 31};
    config.query_results = {87};
    SleepRecorder sleep;
    auto records = enumerate_displays(config, sleep.function());
    ASSERT_FALSE(records.has_value());
    EXPECT_EQ(records.error().message, "QueryDisplayConfig failed with Win32 error 87");
    EXPECT_EQ(sleep.pauses.size(), 5u);
}

// Pointer to the fake's result field to set, the code to put there and the message expected.
struct CallFailureCase {
    std::uint32_t FakeDisplayConfig::*result;
    std::uint32_t code;
    const char* message;
};

TEST(DisplayEnumeration, EachFailingCallNamesItself) {
    // Codes are printed as unsigned numbers, so 0xFFFFFFFF appears as 4294967295.
    const CallFailureCase cases[] = {
        {&FakeDisplayConfig::source_name_result, 1610,
         "DisplayConfigGetDeviceInfo(source) failed with Win32 error 1610"},
        {&FakeDisplayConfig::target_name_result, 31,
         "DisplayConfigGetDeviceInfo(target) failed with Win32 error 31"},
        {&FakeDisplayConfig::adapter_name_result, 50,
         "DisplayConfigGetDeviceInfo(adapter) failed with Win32 error 50"},
        {&FakeDisplayConfig::adapter_name_result, 0xFFFFFFFF,
         "DisplayConfigGetDeviceInfo(adapter) failed with Win32 error 4294967295"},
    };
    // Every case uses up five attempts with five pauses, and none reads an EDID, because the
    // failing name request fails each attempt before any EDID read.
    for (const auto& c : cases) {
        FakeDisplayConfig config;
        add_screen(config, numbered_screen(1));
        // Sets the field selected by the member pointer on this fresh fake.
        config.*c.result = c.code;
        SleepRecorder sleep;
        auto records = enumerate_displays(config, sleep.function());
        ASSERT_FALSE(records.has_value());
        EXPECT_EQ(records.error().message, c.message);
        EXPECT_EQ(config.query_calls, 5);
        EXPECT_EQ(sleep.pauses.size(), 5u);
        EXPECT_TRUE(config.edid_reads.empty());
    }

    FakeDisplayConfig config;
    // The buffer-size call fails in all five attempts, so the query is never made.
    config.buffer_size_results.assign(5, 1168);
    auto records = enumerate_displays(config, SleepRecorder{}.function());
    ASSERT_FALSE(records.has_value());
    EXPECT_EQ(records.error().message, "GetDisplayConfigBufferSizes failed with Win32 error 1168");
    EXPECT_EQ(config.query_calls, 0);
}

// EDID fixtures.

std::vector<std::uint8_t> edid_base() {
    // 128 zero bytes that start with the standard eight-byte EDID header, giving a base block with
    // no size data anywhere.
    std::vector<std::uint8_t> edid(128, 0);
    const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), edid.begin());
    return edid;
}

// A detailed timing descriptor with a pixel clock and an image size.
void put_timing(std::vector<std::uint8_t>& edid, std::size_t offset, unsigned h_mm, unsigned v_mm) {
    // A non-zero pixel clock in bytes 0 and 1 marks these 18 bytes as a timing descriptor.
    edid[offset] = 0x56;  // 148.5 MHz
    edid[offset + 1] = 0x5E;
    // Bytes 12 and 13 hold the low eight bits of width and height in mm, and byte 14 holds the
    // high bits in its upper and lower nibble; 597 by 336 gives 0x55, 0x50 and 0x21.
    edid[offset + 12] = static_cast<std::uint8_t>(h_mm & 0xFF);
    edid[offset + 13] = static_cast<std::uint8_t>(v_mm & 0xFF);
    edid[offset + 14] = static_cast<std::uint8_t>(((h_mm >> 8) << 4) | (v_mm >> 8));
}

// A display descriptor (pixel clock 0), here a monitor name, whose size bytes must be ignored.
void put_descriptor(std::vector<std::uint8_t>& edid, std::size_t offset) {
    // Byte 3 gives the descriptor type. Bytes 5 to 17, which include the size positions 12 to 14,
    // are filled with non-zero text, so a parser that read them as a size would find one.
    edid[offset + 3] = 0xFC;
    for (std::size_t i = 5; i < 18; ++i) {
        edid[offset + i] = 0x41;
    }
}

// The four 18-byte slots at 54, 72, 90 and 108 are searched in order for a timing descriptor with
// both sides non-zero, and the first one found wins. Bytes 21 and 22 are used, times ten, only
// when no slot gives a size. Fewer than 128 bytes, a wrong header or no usable size gives no
// value, and bytes past the first block are ignored.
TEST(DisplayEdid, ReadsImageSize) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> edid;
        std::optional<PhysicalSizeMm> size;
    };
    std::vector<Case> cases;

    auto panel27 = edid_base();
    put_timing(panel27, 54, 597, 336);
    put_descriptor(panel27, 72);
    cases.push_back({"27-inch panel", panel27, PhysicalSizeMm{597, 336}});

    auto second = edid_base();
    put_timing(second, 54, 0, 0);
    put_timing(second, 72, 527, 296);
    // The centimetre fields are set as well, but the timing at 72 still takes precedence over
    // them.
    second[21] = 60;
    second[22] = 34;
    cases.push_back({"first block without size", second, PhysicalSizeMm{527, 296}});

    auto half = edid_base();
    put_timing(half, 54, 600, 0);
    put_descriptor(half, 72);
    put_timing(half, 90, 1210, 680);
    cases.push_back({"a block with one zero side is skipped", half, PhysicalSizeMm{1210, 680}});

    auto last = edid_base();
    // Display descriptors fill the first three slots, so the size must come from the last slot at
    // 108.
    for (std::size_t offset : {54u, 72u, 90u}) {
        put_descriptor(last, offset);
    }
    put_timing(last, 108, 344, 194);
    cases.push_back({"descriptor at 108", last, PhysicalSizeMm{344, 194}});

    auto centimetres = edid_base();
    put_descriptor(centimetres, 54);
    centimetres[21] = 60;
    centimetres[22] = 34;
    cases.push_back({"maximum image size", centimetres, PhysicalSizeMm{600, 340}});

    auto no_height = centimetres;
    // A zero height in the centimetre fields gives no size at all rather than a width alone.
    no_height[22] = 0;
    cases.push_back({"maximum image size without height", no_height, std::nullopt});

    auto zero = edid_base();
    put_timing(zero, 54, 0, 0);
    cases.push_back({"size 0 by 0 everywhere", zero, std::nullopt});

    auto short_block = panel27;
    // One byte short of a full block gives no size even though slot 54 is intact.
    short_block.resize(127);
    cases.push_back({"127 bytes", short_block, std::nullopt});

    auto corrupt = panel27;
    corrupt[7] = 0x01;
    cases.push_back({"bad header", corrupt, std::nullopt});

    auto with_extension = panel27;
    // A second block filled with 0xEE must not change the size taken from the base block.
    with_extension.resize(256, 0xEE);
    cases.push_back({"with extension block", with_extension, PhysicalSizeMm{597, 336}});

    cases.push_back({"empty", {}, std::nullopt});

    for (const auto& c : cases) {
        EXPECT_EQ(read_edid_physical_size(c.edid), c.size) << c.what;
    }
}

}  // namespace
}  // namespace zarn
