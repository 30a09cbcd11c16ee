// The display operations for real on the Wine test server's three monitors, through the
// system's calls (the adapter-name request answered by the test wrapper, which Wine refuses).
// Each test starts from the default layout and puts it back.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "common/utf.hpp"
#include "display/display_enumeration.hpp"
#include "display/display_modes.hpp"
#include "display/display_win32.hpp"
#include "support/test_monitors_win32.hpp"
#include "support/wine_display_config_win32.hpp"

namespace zarn {
namespace {

using testing::kTestMonitors;

// With the real retry pause: Wine can fail a display query for a moment while other test
// programs run (QueryDisplayConfig, error 31), and the enumeration retries for such moments.
std::vector<DisplayRecord> enumerate(testing::WineDisplayConfig& config) {
    auto records = enumerate_displays(config, sleep_on_this_thread);
    EXPECT_TRUE(records.has_value()) << records.error().message;
    return records.value_or(std::vector<DisplayRecord>{});
}

const DisplayRecord* find_device(const std::vector<DisplayRecord>& records, const wchar_t* device) {
    const std::string name = utf16_to_utf8(std::u16string(device, device + wcslen(device)));
    const auto found = std::ranges::find(records, name, &DisplayRecord::device);
    return found == records.end() ? nullptr : &*found;
}

// The current mode of a device as EnumDisplaySettingsExW reports it.
DEVMODEW current_mode(const wchar_t* device) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    EXPECT_TRUE(::EnumDisplaySettingsExW(device, ENUM_CURRENT_SETTINGS, &mode, 0));
    return mode;
}

// The settings interface with every change call recorded on its way to the system.
class RecordingSettings final : public DisplaySettingsApi {
public:
    struct Change {
        std::optional<std::string> device;
        std::optional<DisplayModeRecord> record;
        std::uint32_t flags;
    };

    std::optional<DisplayModeRecord> enum_mode(std::string_view device,
                                               std::uint32_t index) override {
        return system_.enum_mode(device, index);
    }
    std::int32_t change(std::optional<std::string_view> device, const DisplayModeRecord* record,
                        std::uint32_t flags) override {
        changes.push_back({device ? std::optional<std::string>(*device) : std::nullopt,
                           record ? std::optional<DisplayModeRecord>(*record) : std::nullopt,
                           flags});
        return system_.change(device, record, flags);
    }

    std::vector<Change> changes;

private:
    Win32DisplaySettings system_;
};

TEST(RealDisplays, EnumerationGivesTheThreeMonitorsAsTheSystemReportsThem) {
    ZARN_REQUIRE_TEST_MONITORS();
    testing::TestMonitorLayoutGuard layout;
    testing::WineDisplayConfig config;
    const std::vector<DisplayRecord> records = enumerate(config);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(config.adapter_name_requests(), 3);

    std::set<std::string> ids;
    for (const DisplayRecord& record : records) {
        ids.insert(record.id);
    }
    EXPECT_EQ(ids.size(), 3u) << "ids are not distinct";

    for (const testing::MonitorState& monitor : testing::current_monitors()) {
        SCOPED_TRACE(utf16_to_utf8(std::u16string(monitor.device.begin(), monitor.device.end())));
        const DisplayRecord* record = find_device(records, monitor.device.c_str());
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->id.starts_with("\\\\?\\")) << record->id;
        EXPECT_FALSE(record->name.empty());
        EXPECT_EQ(record->rect, (DisplayRect{monitor.rect.left, monitor.rect.top,
                                             monitor.rect.right, monitor.rect.bottom}));
        EXPECT_EQ(record->is_primary, monitor.primary);
        EXPECT_EQ(record->native_width, monitor.width);
        EXPECT_EQ(record->native_height, monitor.height);
        EXPECT_EQ(whole_hertz(record->refresh_numerator, record->refresh_denominator),
                  monitor.frequency);
        EXPECT_EQ(record->rotation, Rotation::deg0);
        EXPECT_FALSE(record->is_virtual);
        EXPECT_FALSE(record->physical_width_mm.has_value()) << "Wine has no EDID";
    }

    // The monitor left of the primary, with its negative coordinates.
    const DisplayRecord* left = find_device(records, kTestMonitors[2].device);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->rect, (DisplayRect{-1280, 0, 0, 1024}));
    EXPECT_FALSE(left->is_primary);

    // All three share Wine's one adapter: marked as the virtual display's, every record is
    // virtual and the physical filter keeps none.
    EXPECT_EQ(physical_displays(records).size(), 3u);
    DisplayConfigQuery query = [&] {
        std::uint32_t paths = 0;
        std::uint32_t modes = 0;
        EXPECT_EQ(config.buffer_sizes(paths, modes), 0u);
        return config.query(paths, modes);
    }();
    ASSERT_FALSE(query.paths.empty());
    config.mark_virtual(query.paths.front().source.adapter_id);
    const std::vector<DisplayRecord> marked = enumerate(config);
    ASSERT_EQ(marked.size(), 3u);
    EXPECT_TRUE(std::ranges::all_of(marked, &DisplayRecord::is_virtual));
    EXPECT_TRUE(physical_displays(marked).empty());
    EXPECT_EQ(virtual_displays(marked).size(), 3u);
}

TEST(RealDisplays, ModeOfASecondaryMonitorChangesAndComesBack) {
    ZARN_REQUIRE_TEST_MONITORS();
    testing::TestMonitorLayoutGuard layout;
    testing::WineDisplayConfig config;
    const std::vector<DisplayRecord> records = enumerate(config);
    const DisplayRecord* secondary = find_device(records, kTestMonitors[1].device);
    ASSERT_NE(secondary, nullptr);
    ASSERT_FALSE(secondary->is_primary);
    Win32DisplaySettings settings;

    // Another mode the monitor lists.
    ASSERT_TRUE(set_display_mode(settings, *secondary, {1920, 1080, 60, 1}).has_value());
    ASSERT_TRUE(testing::wait_for_test_monitors());
    DEVMODEW mode = current_mode(kTestMonitors[1].device);
    EXPECT_EQ(mode.dmPelsWidth, 1920u);
    EXPECT_EQ(mode.dmPelsHeight, 1080u);
    EXPECT_EQ(mode.dmDisplayFrequency, 60u);
    const DisplayRecord* changed = find_device(enumerate(config), kTestMonitors[1].device);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->rect, (DisplayRect{1920, 0, 1920 + 1920, 1080}));

    // A rate it does not list at that size: refused, nothing changed.
    const auto refused = set_display_mode(settings, *secondary, {2560, 1440, 144, 1});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              secondary->device + " does not expose requested mode 2560x1440@144");
    EXPECT_EQ(current_mode(kTestMonitors[1].device).dmPelsWidth, 1920u);

    // And back, with a fraction that rounds to 60 Hz.
    ASSERT_TRUE(set_display_mode(settings, *secondary, {2560, 1440, 60000, 1001}).has_value());
    ASSERT_TRUE(testing::wait_for_test_monitors());
    mode = current_mode(kTestMonitors[1].device);
    EXPECT_EQ(mode.dmPelsWidth, 2560u);
    EXPECT_EQ(mode.dmPelsHeight, 1440u);
    EXPECT_EQ(testing::test_monitor_layout_difference(), "");
}

TEST(RealDisplays, SavedTopologyComesBackAfterMonitorsMovedAndResized) {
    ZARN_REQUIRE_TEST_MONITORS();
    testing::TestMonitorLayoutGuard layout;
    testing::WineDisplayConfig config;
    const std::vector<DisplayRecord> saved = physical_displays(enumerate(config));
    ASSERT_EQ(saved.size(), 3u);

    // Another program moves the left monitor further up and out and shrinks the right one.
    struct Move {
        const wchar_t* device;
        DWORD width, height;
        LONG x, y;
    };
    for (const Move& move : {Move{kTestMonitors[2].device, 1024, 768, -1024, 300},
                             Move{kTestMonitors[1].device, 1600, 900, 1920, 100}}) {
        ASSERT_EQ(testing::stage_monitor_mode(move.device, move.width, move.height, move.x, move.y),
                  DISP_CHANGE_SUCCESSFUL);
    }
    ASSERT_EQ(testing::apply_staged_monitor_modes(), DISP_CHANGE_SUCCESSFUL);
    const std::vector<DisplayRecord> moved = enumerate(config);
    const DisplayRecord* left = find_device(moved, kTestMonitors[2].device);
    ASSERT_NE(left, nullptr);
    ASSERT_EQ(left->rect, (DisplayRect{-1024, 300, 0, 300 + 768}));

    RecordingSettings settings;
    const auto restored = apply_saved_topology(config, settings, saved, sleep_on_this_thread);
    ASSERT_TRUE(restored.has_value()) << restored.error().message;
    ASSERT_TRUE(testing::wait_for_test_monitors());

    // The two changed monitors staged with their saved position and size, then one apply.
    ASSERT_EQ(settings.changes.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        const RecordingSettings::Change& change = settings.changes[i];
        ASSERT_TRUE(change.device && change.record);
        EXPECT_EQ(change.flags, kCdsUpdateRegistry | kCdsNoReset);
        const DisplayRecord* was = nullptr;
        for (const DisplayRecord& record : saved) {
            if (record.device == *change.device) {
                was = &record;
            }
        }
        ASSERT_NE(was, nullptr) << *change.device;
        EXPECT_NE(was->device, "\\\\.\\DISPLAY1") << "the primary did not change";
        EXPECT_EQ(change.record->position_x, was->rect.left);
        EXPECT_EQ(change.record->position_y, was->rect.top);
        EXPECT_EQ(change.record->width,
                  static_cast<std::uint32_t>(was->rect.right - was->rect.left));
        EXPECT_EQ(change.record->height,
                  static_cast<std::uint32_t>(was->rect.bottom - was->rect.top));
    }
    EXPECT_FALSE(settings.changes[2].device.has_value());
    EXPECT_FALSE(settings.changes[2].record.has_value());
    EXPECT_EQ(settings.changes[2].flags, 0u);

    EXPECT_EQ(physical_displays(enumerate(config)), saved);
    EXPECT_EQ(testing::test_monitor_layout_difference(), "");

    // Nothing differs now: no change call at all.
    settings.changes.clear();
    ASSERT_TRUE(apply_saved_topology(config, settings, saved, sleep_on_this_thread).has_value());
    EXPECT_TRUE(settings.changes.empty());
}

}  // namespace
}  // namespace zarn
