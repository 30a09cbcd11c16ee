/*
 * Tests refresh-rate rounding, single-display mode changes and the restoring of a saved topology,
 * using fakes for the display configuration and the display settings calls. FakeDisplaySettings
 * lists modes for each device and tags each mode with a marker byte. That marker shows up in
 * system_record[0] of the recorded change, so a test can tell which listed mode was chosen. The
 * saved-topology tests take records from enumerate_displays on the same fake configuration, edit
 * them, and check the staged changes, the final apply call and the error messages.
 */
#include "display/display_modes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "display/display_test_support.hpp"
#include "fakes/display_config_fake.hpp"
#include "fakes/display_settings_fake.hpp"

namespace zarn {
namespace {

using fakes::FakeDisplayConfig;
using fakes::FakeDisplaySettings;
using testing::add_screen;
using testing::FakeScreen;
using testing::monitor_id;

// Returns at once; these tests do not count pauses.
void no_sleep(std::chrono::milliseconds) {}

TEST(DisplayModes, WholeHertz) {
    struct Case {
        std::uint32_t numerator;
        std::uint32_t denominator;
        std::optional<std::uint64_t> hz;
    };
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    const Case cases[] = {
        {60000, 1001, 60}, {59940, 1000, 60},      {239, 2, 120},
        {240, 1, 240},     {143912, 1000, 144},    {1, 2, 1},
        {0, 1, 0},         {60, 0, std::nullopt},  {kMax, 1, kMax},
        {kMax, kMax, 1},   {kMax, 2, 2147483648u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(whole_hertz(c.numerator, c.denominator), c.hz)
            << c.numerator << "/" << c.denominator;
    }
}

class DisplaySetMode : public ::testing::Test {
protected:
    // The last argument of each mode is its marker. Modes 4 and 5 are identical, so the one chosen
    // shows which match wins. Mode 2 carries a position, to check that fields other than size and
    // rate are kept.
    DisplaySetMode() {
        display.device = "\\\\.\\DISPLAY2";
        auto moved = FakeDisplaySettings::mode(3840, 2160, 120, 2);
        moved.position_x = 1920;
        moved.position_y = -40;
        settings.modes[display.device] = {
            FakeDisplaySettings::mode(1920, 1080, 60, 1),
            moved,
            FakeDisplaySettings::mode(3840, 2160, 60, 3),
            FakeDisplaySettings::mode(3840, 2160, 240, 4),
            FakeDisplaySettings::mode(3840, 2160, 240, 5),
        };
    }

    FakeDisplaySettings settings;
    DisplayRecord display;
};

TEST_F(DisplaySetMode, ChangesToFirstListedMatch) {
    // 240/1 matches modes 4 and 5, and the first one listed, marker 4, is the one applied.
    ASSERT_TRUE(set_display_mode(settings, display, {3840, 2160, 240, 1}).has_value());
    ASSERT_EQ(settings.changes.size(), 1u);
    const auto& change = settings.changes[0];
    EXPECT_EQ(change.device, "\\\\.\\DISPLAY2");
    EXPECT_EQ(change.flags, 0x4u);  // CDS_FULLSCREEN
    ASSERT_TRUE(change.record.has_value());
    EXPECT_EQ(change.record->system_record[0], 4);
    EXPECT_EQ(change.record->fields, 0x5C0000u);
    EXPECT_EQ(change.record->width, 3840u);
    EXPECT_EQ(change.record->frequency, 240u);
}

TEST_F(DisplaySetMode, RoundsRefreshToWholeHertzAndKeepsOtherFields) {
    // 60000/1001 rounds to 60 and picks marker 1; 239/2 rounds to 120 and picks marker 2, whose
    // position 1920, -40 is passed on unchanged.
    ASSERT_TRUE(set_display_mode(settings, display, {1920, 1080, 60000, 1001}).has_value());
    ASSERT_TRUE(set_display_mode(settings, display, {3840, 2160, 239, 2}).has_value());
    ASSERT_EQ(settings.changes.size(), 2u);
    EXPECT_EQ(settings.changes[0].record->system_record[0], 1);
    EXPECT_EQ(settings.changes[1].record->system_record[0], 2);
    EXPECT_EQ(settings.changes[1].record->position_x, 1920);
    EXPECT_EQ(settings.changes[1].record->position_y, -40);
}

TEST_F(DisplaySetMode, RefusesWhatItCannotDo) {
    // No listed mode runs at 144 Hz, so the list is enumerated to its end before the request
    // fails.
    auto result = set_display_mode(settings, display, {3840, 2160, 144, 1});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message,
              "\\\\.\\DISPLAY2 does not expose requested mode 3840x2160@144");
    EXPECT_EQ(settings.enum_calls, 6);  // five modes and the end of the list

    settings.enum_calls = 0;
    // A zero denominator fails before any enumeration or change call.
    result = set_display_mode(settings, display, {3840, 2160, 240, 0});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "requested refresh rate is invalid");
    EXPECT_EQ(settings.enum_calls, 0);
    EXPECT_TRUE(settings.changes.empty());
}

TEST_F(DisplaySetMode, ReportsRefusedChangeWithSignedStatus) {
    // The scripted statuses -2 and 1 are both treated as refusals, and the status is printed as a
    // signed number.
    settings.change_results = {-2, 1};
    auto bad_mode = set_display_mode(settings, display, {3840, 2160, 60, 1});
    ASSERT_FALSE(bad_mode.has_value());
    EXPECT_EQ(bad_mode.error().message,
              "ChangeDisplaySettingsExW(\\\\.\\DISPLAY2) rejected 3840x2160@60 with status -2");
    auto restart = set_display_mode(settings, display, {3840, 2160, 60, 1});
    ASSERT_FALSE(restart.has_value());
    EXPECT_EQ(restart.error().message,
              "ChangeDisplaySettingsExW(\\\\.\\DISPLAY2) rejected 3840x2160@60 with status 1");
}

// Saved topology.

class DisplaySavedTopology : public ::testing::Test {
protected:
    // Three active displays, each listing 1920x1080 and 2560x1440 at 60 and 144 Hz.
    DisplaySavedTopology() {
        // The displays sit side by side at x = 0, 1920 and 3840. Each device lists its modes with
        // markers id*10 + 1 to 3: 2560x1440 at 60, 1920x1080 at 144 and 1920x1080 at 60, so
        // display 2 at 1920x1080 and 60 Hz is marker 23.
        for (std::uint32_t id = 1; id <= 3; ++id) {
            FakeScreen screen;
            screen.id = id;
            screen.x = static_cast<std::int32_t>((id - 1) * 1920);
            add_screen(config, screen);
            settings.modes[device(id)] = {
                FakeDisplaySettings::mode(2560, 1440, 60, static_cast<std::uint8_t>(id * 10 + 1)),
                FakeDisplaySettings::mode(1920, 1080, 144, static_cast<std::uint8_t>(id * 10 + 2)),
                FakeDisplaySettings::mode(1920, 1080, 60, static_cast<std::uint8_t>(id * 10 + 3)),
            };
        }
    }

    static std::string device(std::uint32_t id) { return "\\\\.\\DISPLAY" + std::to_string(id); }

    // The saved records as an enumeration now reports them.
    std::vector<DisplayRecord> current() {
        // A failed enumeration is recorded as a test failure, and the empty list keeps the caller
        // running.
        auto records = enumerate_displays(config, no_sleep);
        EXPECT_TRUE(records.has_value());
        return records.value_or(std::vector<DisplayRecord>{});
    }

    // Every restore in these tests goes through the same fakes and returns without pausing.
    std::expected<void, DisplayError> apply(const std::vector<DisplayRecord>& saved) {
        return apply_saved_topology(config, settings, saved, no_sleep);
    }

    FakeDisplayConfig config;
    FakeDisplaySettings settings;
};

TEST_F(DisplaySavedTopology, NothingChangedMakesNoCall) {
    // Records that match the current state need no change, and an empty saved list succeeds with
    // no calls.
    ASSERT_TRUE(apply(current()).has_value());
    EXPECT_TRUE(settings.changes.empty());
    EXPECT_TRUE(apply({}).has_value());
    EXPECT_TRUE(settings.changes.empty());
}

TEST_F(DisplaySavedTopology, StagesEachChangedDisplayThenAppliesOnce) {
    // Only displays 1 and 3 differ, so there are two staged changes, each for its own device,
    // followed by a single apply call with no device, no record and zero flags.
    auto saved = current();
    saved[0].rect = {-1920, 0, 0, 1080};  // moved away since
    // 144000/1000 rounds to 144 Hz, so display 3 gets marker 32 and keeps its current position of
    // 3840.
    saved[2].refresh_numerator = 144000;  // refresh changed since
    ASSERT_TRUE(apply(saved).has_value());

    ASSERT_EQ(settings.changes.size(), 3u);
    const auto& first = settings.changes[0];
    EXPECT_EQ(first.device, device(1));
    EXPECT_EQ(first.flags, 0x10000001u);
    ASSERT_TRUE(first.record.has_value());
    EXPECT_EQ(first.record->fields, 0x5C0020u);
    EXPECT_EQ(first.record->position_x, -1920);
    EXPECT_EQ(first.record->position_y, 0);
    // Display 1 enumerates at 1920x1080 and 60 Hz, so its staged mode is marker 13, placed at the
    // saved position.
    EXPECT_EQ(first.record->system_record[0], 13);

    const auto& third = settings.changes[1];
    EXPECT_EQ(third.device, device(3));
    EXPECT_EQ(third.record->system_record[0], 32);
    EXPECT_EQ(third.record->position_x, 3840);

    const auto& apply_all = settings.changes[2];
    EXPECT_FALSE(apply_all.device.has_value());
    EXPECT_FALSE(apply_all.record.has_value());
    EXPECT_EQ(apply_all.flags, 0u);
}

// The fractions are compared as they stand: 60/1 saved against 60000/1000 now is staged again,
// at the same whole-hertz rate.
TEST_F(DisplaySavedTopology, RefreshThatDiffersOnlyInItsDenominatorIsStaged) {
    auto saved = current();
    saved[1].refresh_numerator = 60;
    saved[1].refresh_denominator = 1;
    ASSERT_TRUE(apply(saved).has_value());
    ASSERT_EQ(settings.changes.size(), 2u);
    EXPECT_EQ(settings.changes[0].device, device(2));
    ASSERT_TRUE(settings.changes[0].record.has_value());
    EXPECT_EQ(settings.changes[0].record->system_record[0], 23);  // 1920x1080 at 60 Hz
    EXPECT_EQ(settings.changes[0].record->position_x, 1920);
    EXPECT_FALSE(settings.changes[1].device.has_value());
}

TEST_F(DisplaySavedTopology, PassesOverVirtualAndInactiveDisplays) {
    // Display 1 is virtual and display 2's id matches no current display, so both are passed over
    // even though their rectangles changed; only display 3 is staged before the apply call.
    auto saved = current();
    saved[0].rect = {-1920, 0, 0, 1080};
    saved[0].is_virtual = true;  // never restored, though active
    saved[1].rect = {0, -1080, 1920, 0};
    saved[1].id = "\\\\?\\DISPLAY#GONE";
    saved[2].rect = {0, 1080, 1920, 2160};
    ASSERT_TRUE(apply(saved).has_value());
    ASSERT_EQ(settings.changes.size(), 2u);
    EXPECT_EQ(settings.changes[0].device, device(3));
    EXPECT_FALSE(settings.changes[1].device.has_value());
}

TEST_F(DisplaySavedTopology, RestoresOnTheDeviceThatShowsTheDisplayNow) {
    // The saved device name is not used: the record is matched to a current display by an id
    // compared without regard to letter case, then staged on that display's current device.
    DisplayRecord saved = current()[1];
    saved.device = "\\\\.\\DISPLAY9";
    for (char& c : saved.id) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    saved.rect = {-1920, 0, 0, 1080};
    ASSERT_TRUE(apply({saved}).has_value());
    ASSERT_EQ(settings.changes.size(), 2u);
    EXPECT_EQ(settings.changes[0].device, device(2));
}

TEST_F(DisplaySavedTopology, FirstFailureEndsWithoutFinalApply) {
    auto saved = current();
    // Every display moves by 100 pixels, so all three need staging, in saved order.
    for (auto& record : saved) {
        record.rect.left -= 100;
        record.rect.right -= 100;
    }
    settings.modes[device(2)].pop_back();  // no 1920x1080 at 60 Hz any more
    // The failure ends the restore at display 2, and no apply call is made.
    auto result = apply(saved);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "\\\\.\\DISPLAY2 no longer exposes saved mode 1920x1080@60");
    ASSERT_EQ(settings.changes.size(), 1u);  // display 1 staged, display 3 not looked at
    EXPECT_EQ(settings.changes[0].device, device(1));
}

TEST_F(DisplaySavedTopology, RefusedStagingOrApply) {
    auto saved = current();
    saved[1].rect = {0, 1080, 1920, 2160};
    saved[2].rect = {0, 2160, 1920, 3240};
    // The first change call returns -1. It is recorded as one change, and the error names display
    // 2, the first display that needs staging.
    settings.change_results = {-1};
    auto staging = apply(saved);
    ASSERT_FALSE(staging.has_value());
    EXPECT_EQ(staging.error().message,
              "could not stage saved topology for \\\\.\\DISPLAY2: status -1");
    EXPECT_EQ(settings.changes.size(), 1u);

    settings.changes.clear();
    // Both stagings return 0 and the final apply returns -2, which is reported as an apply failure
    // after three calls.
    settings.change_results = {0, 0, -2};
    auto applying = apply(saved);
    ASSERT_FALSE(applying.has_value());
    EXPECT_EQ(applying.error().message, "could not apply saved physical topology: status -2");
    EXPECT_EQ(settings.changes.size(), 3u);
}

TEST_F(DisplaySavedTopology, RejectsInvalidSavedRecords) {
    struct Case {
        DisplayRect rect;
        std::uint32_t denominator;
        const char* message;
    };
    // Width is checked before height and refresh: right before left, or a width from INT_MIN to
    // INT_MAX that overflows 32 bits, is invalid. A zero denominator fails only once the rectangle
    // is valid. A zero width passes these checks and fails only because no 0x1080 mode is listed.
    // No case makes any change call.
    const Case cases[] = {
        {{100, 0, 99, 1080}, 1000, "saved display width is invalid"},
        {{0, 100, 1920, 99}, 1000, "saved display height is invalid"},
        {{100, 100, 99, 99}, 0, "saved display width is invalid"},
        {{-1920, 0, 0, 1080}, 0, "saved display refresh rate is invalid"},
        {{-2147483647 - 1, 0, 2147483647, 1080}, 1000, "saved display width is invalid"},
        {{5, 0, 5, 1080}, 1000, "\\\\.\\DISPLAY1 no longer exposes saved mode 0x1080@60"},
    };
    for (const auto& c : cases) {
        auto saved = current();
        saved[0].rect = c.rect;
        saved[0].refresh_denominator = c.denominator;
        settings.changes.clear();
        auto result = apply(saved);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_TRUE(settings.changes.empty());
    }
}

TEST_F(DisplaySavedTopology, EnumerationFailureIsReturnedUnchanged) {
    auto saved = current();
    // Setting the adapter failure after the saved records are taken makes the enumeration inside
    // apply fail; its message is returned as it is, and nothing is staged.
    config.adapter_name_result = 50;
    auto result = apply(saved);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message,
              "DisplayConfigGetDeviceInfo(adapter) failed with Win32 error 50");
    EXPECT_TRUE(settings.changes.empty());
}

}  // namespace
}  // namespace zarn
