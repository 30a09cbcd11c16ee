// The display calls against the system itself. Under Wine the adapter-name request is not
// supported (error 50), so the enumeration fails there by design (display_monitors_win32_test.cpp
// runs it with that request answered by the test), and no EDID can be read.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/utf.hpp"
#include "display/display_enumeration.hpp"
#include "display/display_modes.hpp"
#include "display/display_win32.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;

// Wine's ntdll exports wine_get_version and the Windows one does not, so finding that export tells
// the two apart.
bool running_under_wine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

struct FirstPath {
    DisplayPath path;
    std::vector<DisplayModeInfo> modes;
};

// Sizes the buffers first and then queries. On an empty result it records a failure and returns a
// default FirstPath rather than reading front() of an empty vector.
FirstPath first_path(Win32DisplayConfig& api) {
    std::uint32_t path_count = 0;
    std::uint32_t mode_count = 0;
    EXPECT_EQ(api.buffer_sizes(path_count, mode_count), 0u);
    DisplayConfigQuery query = api.query(path_count, mode_count);
    EXPECT_EQ(query.result, 0u);
    EXPECT_GE(query.path_count, 1u);
    if (query.paths.empty()) {
        ADD_FAILURE() << "no active display path";
        return {};
    }
    return {query.paths.front(), query.modes};
}

// Source names arrive as fixed 32-unit arrays, and the padding after the NUL is cut before
// conversion to UTF-8.
std::string gdi_device(Win32DisplayConfig& api, const DisplayPath& path) {
    std::u16string name;
    EXPECT_EQ(api.source_name(path.source, name), 0u);
    EXPECT_EQ(name.size(), 32u);
    return utf16_to_utf8(until_nul(name));
}

TEST(DisplayWin32, ReadsTheActivePathAndItsNames) {
    Win32DisplayConfig api;
    const FirstPath first = first_path(api);
    // mode_index comes from the system, so it is checked against the mode list before indexing.
    ASSERT_LT(first.path.source.mode_index, first.modes.size());
    const DisplayModeInfo& source = first.modes[first.path.source.mode_index];
    EXPECT_EQ(source.info_type, kDisplayModeInfoSource);
    EXPECT_GT(source.source_width, 0u);
    EXPECT_GT(source.source_height, 0u);

    // rfind starting at position 0 can only match at the start, which makes this a prefix check.
    EXPECT_EQ(gdi_device(api, first.path).rfind("\\\\.\\DISPLAY", 0), 0u);

    DisplayTargetNames names;
    ASSERT_EQ(api.target_name(first.path.target, names), 0u);
    EXPECT_EQ(names.friendly_name.size(), 64u);
    EXPECT_EQ(names.monitor_device_path.size(), 128u);
    // The array is NUL-padded, so a non-NUL first unit shows the path was actually filled.
    EXPECT_NE(names.monitor_device_path[0], u'\0');

    if (running_under_wine()) {
        std::u16string adapter;
        // Wine answers the adapter-name request with error 50, and it has no EDID for read_edid to
        // find.
        EXPECT_EQ(api.adapter_name(first.path.source.adapter_id, adapter), 50u);
        EXPECT_FALSE(api.read_edid(utf16_to_utf8(until_nul(names.monitor_device_path))));
    }
}

TEST(DisplayWin32, EnumerationThroughTheRealCalls) {
    Win32DisplayConfig api;
    // The injected pause records each retry wait instead of sleeping.
    std::vector<std::chrono::milliseconds> pauses;
    auto records =
        enumerate_displays(api, [&](std::chrono::milliseconds d) { pauses.push_back(d); });
    if (running_under_wine()) {
        ASSERT_FALSE(records.has_value());
        EXPECT_EQ(records.error().message,
                  "DisplayConfigGetDeviceInfo(adapter) failed with Win32 error 50");
        // Five retries of 20 ms each happen before the enumeration gives up with the adapter
        // error.
        EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(5, 20ms));

        // The default form sleeps for real: five pauses of 20 ms.
        const auto start = std::chrono::steady_clock::now();
        // The overload without arguments sleeps for real, so at least 5 × 20 ms = 100 ms must
        // pass.
        auto again = enumerate_displays();
        EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
        ASSERT_FALSE(again.has_value());
        EXPECT_EQ(again.error(), records.error());

        // Restoring even an empty saved list enumerates first, so it fails with the same error.
        auto restored = apply_saved_topology(std::span<const DisplayRecord>{});
        ASSERT_FALSE(restored.has_value());
        EXPECT_EQ(restored.error(), records.error());
    } else {
        ASSERT_TRUE(records.has_value()) << records.error().message;
        for (const DisplayRecord& record : *records) {
            EXPECT_FALSE(record.id.empty());
            EXPECT_FALSE(record.device.empty());
        }
    }
}

TEST(DisplayWin32, ListsTheScreensModes) {
    Win32DisplayConfig api;
    const std::string device = gdi_device(api, first_path(api).path);
    Win32DisplaySettings settings;

    const auto screen_width = static_cast<std::uint32_t>(::GetSystemMetrics(SM_CXSCREEN));
    const auto screen_height = static_cast<std::uint32_t>(::GetSystemMetrics(SM_CYSCREEN));
    bool found_screen_size = false;
    std::uint32_t count = 0;
    // The 10000 cap ends the loop if the index never runs out.
    for (; count < 10000; ++count) {
        auto mode = settings.enum_mode(device, count);
        if (!mode) {
            break;
        }
        EXPECT_GT(mode->width, 0u);
        EXPECT_GT(mode->height, 0u);
        // The current screen size reported by GetSystemMetrics must be one of the listed modes.
        found_screen_size |= mode->width == screen_width && mode->height == screen_height;
    }
    EXPECT_GE(count, 1u);
    EXPECT_TRUE(found_screen_size) << screen_width << "x" << screen_height;
    // A device that does not exist lists no modes.
    EXPECT_FALSE(settings.enum_mode("\\\\.\\DISPLAY99", 0).has_value());

    DisplayRecord display;
    display.device = device;
    // 12345x777 is a size the device does not list, so set_display_mode refuses it with a message
    // naming the device and the mode.
    auto result = set_display_mode(settings, display, {12345, 777, 60, 1});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, device + " does not expose requested mode 12345x777@60");
}

}  // namespace
}  // namespace zarn
