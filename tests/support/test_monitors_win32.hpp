#pragma once
// The three monitors of the Wine test server (scripts/ctest-wine starts Xorg with the dummy
// driver and sets ZARN_TEST_MONITORS=3) and the way back to them for tests that change the
// layout. Such tests, and tests that show windows or move the pointer, take the ctest lock
// `x-desktop` (zarn_add_gtest(... RESOURCE_LOCK x-desktop)).
//
//   TEST(..., ...) {
//       ZARN_REQUIRE_TEST_MONITORS();
//       zarn::testing::TestMonitorLayoutGuard layout;  // puts the layout back at scope exit
//       ...
//   }

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zarn::testing {

struct TestMonitor {
    const wchar_t* device;  // GDI device name
    LONG x;
    LONG y;
    DWORD width;
    DWORD height;
    bool primary;
};

// As a Windows program sees them; the third one lies left of the primary.
inline constexpr TestMonitor kTestMonitors[] = {
    {L"\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true},
    {L"\\\\.\\DISPLAY2", 1920, 0, 2560, 1440, false},
    {L"\\\\.\\DISPLAY3", -1280, 0, 1280, 1024, false},
};
inline constexpr DWORD kTestMonitorFrequency = 60;

// True when the run provides the test monitors (scripts/ctest-wine).
inline bool test_monitors_available() {
    const char* count = std::getenv("ZARN_TEST_MONITORS");
    return count != nullptr && std::string(count) == "3";
}

// Skips the test where the three monitors are not provided (a run outside scripts/ctest-wine,
// real Windows).
#define ZARN_REQUIRE_TEST_MONITORS()                                               \
    do {                                                                           \
        if (!::zarn::testing::test_monitors_available()) {                         \
            GTEST_SKIP() << "needs the three test monitors of scripts/ctest-wine"; \
        }                                                                          \
    } while (false)

struct MonitorState {
    std::wstring device;
    RECT rect{};
    bool primary = false;
    DWORD width = 0;  // current mode (EnumDisplaySettingsExW)
    DWORD height = 0;
    DWORD frequency = 0;
};

// The monitors as EnumDisplayMonitors lists them, with their current modes.
inline std::vector<MonitorState> current_monitors() {
    std::vector<MonitorState> monitors;
    ::EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM out) -> BOOL {
            MONITORINFOEXW info{};
            info.cbSize = sizeof info;
            if (!::GetMonitorInfoW(monitor, &info)) {
                return TRUE;
            }
            MonitorState state;
            state.device = info.szDevice;
            state.rect = info.rcMonitor;
            state.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
            DEVMODEW mode{};
            mode.dmSize = sizeof mode;
            if (::EnumDisplaySettingsExW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode, 0)) {
                state.width = mode.dmPelsWidth;
                state.height = mode.dmPelsHeight;
                state.frequency = mode.dmDisplayFrequency;
            }
            reinterpret_cast<std::vector<MonitorState>*>(out)->push_back(state);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

// What differs from the three-monitor default, empty when nothing does.
inline std::string test_monitor_layout_difference() {
    const std::vector<MonitorState> monitors = current_monitors();
    std::string difference;
    if (monitors.size() != std::size(kTestMonitors)) {
        difference += std::to_string(monitors.size()) + " monitors; ";
    }
    for (const TestMonitor& want : kTestMonitors) {
        bool found = false;
        for (const MonitorState& have : monitors) {
            if (have.device != want.device) {
                continue;
            }
            found = true;
            const RECT& r = have.rect;
            if (r.left != want.x || r.top != want.y ||
                r.right - r.left != static_cast<LONG>(want.width) ||
                r.bottom - r.top != static_cast<LONG>(want.height) ||
                have.primary != want.primary || have.frequency != kTestMonitorFrequency) {
                difference +=
                    "monitor at (" + std::to_string(r.left) + "," + std::to_string(r.top) + ") " +
                    std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) +
                    "@" + std::to_string(have.frequency) + (have.primary ? " primary" : "") + "; ";
            }
        }
        if (!found) {
            difference += "a default monitor is missing; ";
        }
    }
    return difference;
}

// The active paths that have a source mode, as QueryDisplayConfig reports them now.
inline std::size_t active_paths_with_source_mode() {
    UINT32 path_count = 0;
    UINT32 mode_count = 0;
    if (::GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count) !=
        ERROR_SUCCESS) {
        return 0;
    }
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(path_count + 1);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(mode_count + 1);
    if (::QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count,
                             modes.data(), nullptr) != ERROR_SUCCESS) {
        return 0;
    }
    std::size_t count = 0;
    for (UINT32 i = 0; i < path_count; ++i) {
        const UINT32 index = paths[i].sourceInfo.modeInfoIdx;
        count += index < mode_count && modes[index].infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
    }
    return count;
}

// Wine rebuilds its monitor list from the X server after every change; a query made meanwhile may
// find no monitor at all. Waits, up to five seconds, until the system lists the three monitors
// again, each with an active path and its source mode; false when it does not.
inline bool wait_for_test_monitors() {
    for (int round = 0; round < 250; ++round) {
        if (active_paths_with_source_mode() == std::size(kTestMonitors) &&
            current_monitors().size() == std::size(kTestMonitors)) {
            return true;
        }
        ::Sleep(20);
    }
    return false;
}

// Stages one monitor's mode (60 Hz, 32 bits) and position with CDS_UPDATEREGISTRY | CDS_NORESET,
// as a program that rearranges the monitors does; apply_staged_monitor_modes() applies everything
// staged at once. Returns the DISP_CHANGE result.
inline LONG stage_monitor_mode(const wchar_t* device, DWORD width, DWORD height, LONG x, LONG y,
                               DWORD extra_flags = 0) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields =
        DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY | DM_POSITION;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmBitsPerPel = 32;
    mode.dmDisplayFrequency = kTestMonitorFrequency;
    mode.dmPosition.x = x;
    mode.dmPosition.y = y;
    return ::ChangeDisplaySettingsExW(device, &mode, nullptr,
                                      CDS_UPDATEREGISTRY | CDS_NORESET | extra_flags, nullptr);
}

// Applies what was staged, then waits until the system lists the monitors again.
inline LONG apply_staged_monitor_modes() {
    const LONG applied = ::ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
    (void)wait_for_test_monitors();
    return applied;
}

// Puts modes and positions back through the system's own calls: every monitor staged, then one
// apply. Returns what failed, empty on success.
inline std::string restore_test_monitor_layout() {
    if (test_monitor_layout_difference().empty()) {
        return {};
    }
    for (const TestMonitor& monitor : kTestMonitors) {
        const LONG staged =
            stage_monitor_mode(monitor.device, monitor.width, monitor.height, monitor.x, monitor.y,
                               monitor.primary ? CDS_SET_PRIMARY : 0);
        if (staged != DISP_CHANGE_SUCCESSFUL) {
            return "staging the test layout failed with " + std::to_string(staged);
        }
    }
    const LONG applied = apply_staged_monitor_modes();
    if (applied != DISP_CHANGE_SUCCESSFUL) {
        return "applying the test layout failed with " + std::to_string(applied);
    }
    if (!wait_for_test_monitors()) {
        return "the monitors did not come back after restoring";
    }
    std::string difference = test_monitor_layout_difference();
    return difference.empty() ? std::string{} : "after restoring: " + difference;
}

// Starts from the default layout (putting it back if an earlier test left it changed) and puts it
// back when the scope ends; fails the test if it cannot.
class TestMonitorLayoutGuard {
public:
    TestMonitorLayoutGuard() {
        if (test_monitors_available()) {
            const std::string failure = restore_test_monitor_layout();
            if (!failure.empty()) {
                ADD_FAILURE() << "test monitor layout not in its default: " << failure;
            }
        }
    }
    TestMonitorLayoutGuard(const TestMonitorLayoutGuard&) = delete;
    TestMonitorLayoutGuard& operator=(const TestMonitorLayoutGuard&) = delete;
    ~TestMonitorLayoutGuard() {
        if (test_monitors_available()) {
            const std::string failure = restore_test_monitor_layout();
            if (!failure.empty()) {
                ADD_FAILURE() << "test monitor layout not restored: " << failure;
            }
        }
    }
};

}  // namespace zarn::testing
