// The real window calls under the test's own windows: the adapters one by one, then the whole
// migration on the test server's monitors with windows pumped by a second thread.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/thread_name.hpp"
#include "common/unique_handle_win32.hpp"
#include "window_migration/window_migration.hpp"
#include "window_migration/window_system_win32.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;

constexpr wchar_t kClassName[] = L"ZarnMigrationTestWindow";

WindowHandle handle_of(HWND window) {
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}

void register_test_class() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kClassName;
        return ::RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
}

void pump_for(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (std::chrono::steady_clock::now() < end);
}

HWND create_window(const RECT& r, DWORD ex_style = 0) {
    return ::CreateWindowExW(ex_style, kClassName, L"zarn test", WS_OVERLAPPEDWINDOW, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

DisplayRect display_rect(const RECT& r) {
    return DisplayRect{r.left, r.top, r.right, r.bottom};
}

std::vector<DisplayRect> monitor_rects() {
    std::vector<DisplayRect> rects;
    ::EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM param) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof(info);
            if (::GetMonitorInfoW(monitor, &info)) {
                reinterpret_cast<std::vector<DisplayRect>*>(param)->push_back(
                    display_rect(info.rcMonitor));
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&rects));
    return rects;
}

// The real calls, with the enumeration narrowed to the test's own windows, which count as
// another process's. Remembers the thread names seen by seam calls off the test's thread.
class TestWindowSystem final : public Win32WindowSystem {
public:
    // `own_windows_foreign`: the test's own windows count as another process's.
    explicit TestWindowSystem(std::thread::id test_thread, bool own_windows_foreign = true)
        : test_thread_(test_thread), own_windows_foreign_(own_windows_foreign) {}

    void allow(HWND window) {
        const std::lock_guard lock(mutex_);
        allowed_.insert(handle_of(window));
    }
    std::set<std::string> thread_names() {
        const std::lock_guard lock(mutex_);
        return thread_names_;
    }

    CallResult enum_windows(const std::function<bool(WindowHandle)>& callback) override {
        if (std::this_thread::get_id() != test_thread_) {
            const std::lock_guard lock(mutex_);
            thread_names_.insert(current_thread_name());
        }
        return Win32WindowSystem::enum_windows([&](WindowHandle window) {
            bool allowed = false;
            {
                const std::lock_guard lock(mutex_);
                allowed = allowed_.contains(window);
            }
            return !allowed || callback(window);
        });
    }
    std::uint32_t current_process_id() override {
        return ::GetCurrentProcessId() + (own_windows_foreign_ ? 4 : 0);
    }

private:
    std::thread::id test_thread_;
    bool own_windows_foreign_;
    std::mutex mutex_;
    std::set<WindowHandle> allowed_;
    std::set<std::string> thread_names_;
};

TEST(WindowSystemWin32, ReadsAndMovesAWindowAndReportsDeadHandles) {
    register_test_class();
    Win32WindowSystem system;
    HWND window = create_window(RECT{100, 100, 500, 400}, WS_EX_TOOLWINDOW);
    ASSERT_NE(window, nullptr);
    ::ShowWindow(window, SW_SHOWNOACTIVATE);
    pump_for(50ms);
    const WindowHandle h = handle_of(window);

    EXPECT_TRUE(system.is_window(h));
    EXPECT_TRUE(system.is_window_visible(h));
    EXPECT_FALSE(system.is_iconic(h));
    EXPECT_FALSE(system.is_zoomed(h));
    const WindowThreadProcess owner = system.window_thread_process_id(h);
    EXPECT_EQ(owner.thread_id, ::GetCurrentThreadId());
    EXPECT_EQ(owner.process_id, ::GetCurrentProcessId());
    EXPECT_EQ(system.current_process_id(), ::GetCurrentProcessId());
    const auto name = system.class_name(h);
    ASSERT_TRUE(name.ok);
    EXPECT_EQ(name.value, u"ZarnMigrationTestWindow");
    const auto style = system.extended_style(h);
    EXPECT_TRUE(style.ok);
    EXPECT_NE(style.value & kWsExToolWindow, 0u);
    const auto rect = system.window_rect(h);
    ASSERT_TRUE(rect.ok);
    EXPECT_EQ(rect.value, (DisplayRect{100, 100, 500, 400}));
    EXPECT_NE(system.monitor_from_window(h), MonitorHandle::none);
    EXPECT_EQ(system.monitor_from_window(h), system.monitor_from_rect(rect.value));
    EXPECT_EQ(system.monitor_from_rect({-100000, -100000, -99000, -99000}), MonitorHandle::none);
    const auto areas = system.monitor_areas(system.monitor_from_window(h));
    ASSERT_TRUE(areas.ok);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONULL), &info));
    EXPECT_EQ(areas.value.monitor, display_rect(info.rcMonitor));
    EXPECT_EQ(areas.value.work, display_rect(info.rcWork));
    EXPECT_FALSE(system.monitor_areas(MonitorHandle::none).ok);

    auto placement = system.window_placement(h);
    ASSERT_TRUE(placement.ok);
    EXPECT_EQ(placement.value.length, 44u);
    EXPECT_EQ(placement.value.show_cmd, kSwShowNormal);
    placement.value.normal_position = {150, 120, 450, 420};
    EXPECT_TRUE(system.set_window_placement(h, placement.value).ok);
    EXPECT_EQ(system.window_rect(h).value, (DisplayRect{150, 120, 450, 420}));
    // The show command went along: the window is still shown.
    EXPECT_TRUE(system.is_window_visible(h));
    EXPECT_TRUE(system.set_window_pos(h, 60, 70, 200, 100, kWindowMoveFlags).ok);
    pump_for(50ms);
    EXPECT_EQ(system.window_rect(h).value, (DisplayRect{60, 70, 260, 170}));
    EXPECT_TRUE(system.show_window_async(h, kSwShowMaximized).ok);
    pump_for(50ms);
    EXPECT_TRUE(system.is_zoomed(h));

    ::DestroyWindow(window);
    EXPECT_FALSE(system.is_window(h));
    const WindowThreadProcess dead_owner = system.window_thread_process_id(h);
    EXPECT_EQ(dead_owner.thread_id, 0u);
    EXPECT_EQ(dead_owner.process_id, 0u);
    EXPECT_FALSE(system.class_name(h).ok);
    const auto dead_rect = system.window_rect(h);
    EXPECT_FALSE(dead_rect.ok);
    EXPECT_EQ(dead_rect.last_error, kErrorInvalidWindowHandle);
    EXPECT_EQ(system.window_placement(h).last_error, kErrorInvalidWindowHandle);
    const CallResult dead_move = system.set_window_pos(h, 0, 0, 10, 10, kWindowMoveFlags);
    EXPECT_FALSE(dead_move.ok);
    EXPECT_EQ(dead_move.last_error, kErrorInvalidWindowHandle);
    EXPECT_EQ(system.set_window_placement(h, placement.value).last_error,
              kErrorInvalidWindowHandle);
    EXPECT_FALSE(system.show_window_async(h, kSwRestore).ok);
    EXPECT_EQ(system.system_error(5).hresult, static_cast<std::int32_t>(0x80070005u));
}

TEST(WindowSystemWin32, EnumerationStopsAndRethrows) {
    register_test_class();
    Win32WindowSystem system;
    HWND window = create_window(RECT{0, 0, 100, 100});
    ASSERT_NE(window, nullptr);
    bool seen = false;
    const CallResult all = system.enum_windows([&](WindowHandle h) {
        seen = seen || h == handle_of(window);
        return true;
    });
    EXPECT_TRUE(all.ok);
    EXPECT_TRUE(seen);
    int calls = 0;
    const CallResult stopped = system.enum_windows([&](WindowHandle) {
        ++calls;
        return false;
    });
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(calls, 1);
    calls = 0;
    EXPECT_THROW((void)system.enum_windows([&](WindowHandle) -> bool {
        ++calls;
        throw std::runtime_error("callback fails");
    }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
    ::DestroyWindow(window);
}

// IsWindowArranged is looked up in user32 when the adapter is made: where the system lacks it
// (Wine, Windows before 10 1903) the adapter reports no answer, and the migration falls back to
// comparing the normal and outer rectangles, which must hold an ordinary window for not snapped on
// every monitor. The call path itself runs through IsZoomed, an export of the same shape.
TEST(WindowSystemWin32, ArrangedStateComesFromTheLookedUpCallOrTheRectangles) {
    register_test_class();
    const bool exported =
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "IsWindowArranged") != nullptr;
    Win32WindowSystem system;
    Win32WindowSystem missing("NoSuchExport");
    Win32WindowSystem zoomed("IsZoomed");
    // One window on each monitor, shown and pumped together.
    const std::vector<DisplayRect> monitors = monitor_rects();
    std::vector<HWND> windows;
    for (const DisplayRect& m : monitors) {
        windows.push_back(create_window(RECT{m.left + 100, m.top + 80, m.left + 500, m.top + 380}));
        ASSERT_NE(windows.back(), nullptr);
        ::ShowWindow(windows.back(), SW_SHOWNOACTIVATE);
    }
    pump_for(50ms);
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const DisplayRect& m = monitors[i];
        SCOPED_TRACE(::testing::Message() << "monitor at " << m.left << "," << m.top);
        const WindowHandle h = handle_of(windows[i]);
        const std::optional<bool> arranged = system.is_window_arranged(h);
        EXPECT_EQ(arranged.has_value(), exported);
        EXPECT_FALSE(arranged.value_or(false));
        EXPECT_EQ(missing.is_window_arranged(h), std::nullopt);
        EXPECT_EQ(zoomed.is_window_arranged(h), std::optional<bool>(false));

        MigratedWindow record;
        record.hwnd = h;
        record.outer_rect = missing.window_rect(h).value;
        record.placement = missing.window_placement(h).value;
        EXPECT_EQ(record.outer_rect,
                  (DisplayRect{m.left + 100, m.top + 80, m.left + 500, m.top + 380}));
        EXPECT_FALSE(is_arranged(missing, record, missing.monitor_from_window(h)));
        EXPECT_FALSE(is_arranged(system, record, system.monitor_from_window(h)));
        ::ShowWindow(windows[i], SW_SHOWMAXIMIZED);
    }
    pump_for(50ms);
    for (HWND window : windows) {
        EXPECT_EQ(zoomed.is_window_arranged(handle_of(window)), std::optional<bool>(true));
        ::DestroyWindow(window);
    }
}

TEST(WindowSystemWin32, ThreadNameReadsBack) {
    std::string name;
    std::thread([&] {
        EXPECT_TRUE(set_current_thread_name("zarn-test-thread").has_value());
        name = current_thread_name();
    }).join();
    EXPECT_EQ(name, "zarn-test-thread");
}

// Windows of a second thread of the test, pumped until the test ends.
class PumpedWindows {
public:
    struct Plan {
        RECT rect;
        bool maximized = false;
        bool shown = true;
    };

    explicit PumpedWindows(std::vector<Plan> plans) {
        std::promise<std::vector<HWND>> ready;
        auto created = ready.get_future();
        thread_ = std::thread([this, plans, &ready] {
            std::vector<HWND> windows;
            for (const Plan& plan : plans) {
                HWND w = create_window(plan.rect);
                if (plan.shown) {
                    ::ShowWindow(w, SW_SHOWNORMAL);
                    pump_for(30ms);
                }
                if (plan.maximized) {
                    // A maximise right after the first show may be undone: pump in between and
                    // check before reporting ready.
                    for (int i = 0; i < 20 && !::IsZoomed(w); ++i) {
                        ::ShowWindow(w, SW_MAXIMIZE);
                        pump_for(30ms);
                    }
                }
                windows.push_back(w);
            }
            ready.set_value(windows);
            while (!stop_.load()) {
                pump_for(10ms);
            }
            for (HWND w : windows) {
                ::DestroyWindow(w);
            }
        });
        windows_ = created.get();
    }
    ~PumpedWindows() {
        stop_.store(true);
        thread_.join();
    }

    HWND operator[](std::size_t i) const { return windows_[i]; }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<HWND> windows_;
};

DisplayRect window_rect_of(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return display_rect(r);
}

bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(WindowMigrationWin32, WholeLifecycleOnTheTestMonitors) {
    register_test_class();
    const std::vector<DisplayRect> monitors = monitor_rects();
    std::optional<DisplayRect> target;
    std::optional<DisplayRect> virtual_display;
    for (const DisplayRect& r : monitors) {
        if (r.left == 0 && r.top == 0) {
            target = r;
        } else if (r.right <= 0) {
            virtual_display = r;
        }
    }
    if (!target || !virtual_display) {
        GTEST_SKIP() << "needs the test server's monitor left of the primary";
    }
    const DisplayRect t = *target;
    const DisplayRect v = *virtual_display;
    const LONG wide = (v.right - v.left) + 320;
    PumpedWindows windows({
        {RECT{t.left + 100, t.top + 100, t.left + 900, t.top + 700}},
        {RECT{t.left + 200, t.top + 50, t.left + 200 + wide, t.top + 950}},
        {RECT{t.left + 300, t.top + 200, t.left + 1100, t.top + 800}, true},
        {RECT{t.left + 400, t.top + 300, t.left + 800, t.top + 600}, false, false},
    });
    ASSERT_TRUE(::IsZoomed(windows[2]));
    const DisplayRect normal_found = window_rect_of(windows[0]);
    const DisplayRect wide_found = window_rect_of(windows[1]);

    auto system = std::make_shared<TestWindowSystem>(std::this_thread::get_id());
    for (std::size_t i = 0; i < 4; ++i) {
        system->allow(windows[i]);
    }
    WindowMigrationServices services = system_window_migration_services();
    services.system = system;
    services.scanner_pause = 50ms;
    std::vector<std::string> warnings;
    services.warning = [&](std::string_view line) { warnings.emplace_back(line); };

    DisplayRecord target_record;
    target_record.rect = t;
    DisplayRecord virtual_record;
    virtual_record.rect = v;
    auto started = start_window_migration(services, target_record, virtual_record);
    ASSERT_TRUE(started.has_value()) << started.error();
    WindowMigration& m = *started;
    const HMONITOR virtual_monitor =
        ::MonitorFromPoint(POINT{v.left + 10, v.top + 10}, MONITOR_DEFAULTTONULL);
    const HMONITOR target_monitor =
        ::MonitorFromPoint(POINT{t.left + 10, t.top + 10}, MONITOR_DEFAULTTONULL);
    const auto monitor_of = [](HWND w) { return ::MonitorFromWindow(w, MONITOR_DEFAULTTONULL); };
    EXPECT_EQ(monitor_of(windows[0]), virtual_monitor);
    EXPECT_EQ(window_rect_of(windows[0]),
              (DisplayRect{v.left + 100, v.top + 100, v.left + 900, v.top + 700}));
    // Wider than the virtual display: shrunk to its width, at its left edge.
    EXPECT_EQ(window_rect_of(windows[1]).left, v.left);
    EXPECT_EQ(window_rect_of(windows[1]).right, v.right);
    EXPECT_EQ(monitor_of(windows[2]), virtual_monitor);
    EXPECT_TRUE(::IsZoomed(windows[2]));

    // Dragged back by the user: the scanner moves it again. A window shown later is moved too.
    ::SetWindowPos(windows[0], nullptr, t.left + 500, t.top + 500, 800, 600,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    ::ShowWindowAsync(windows[3], SW_SHOWNOACTIVATE);
    EXPECT_TRUE(eventually([&] {
        return monitor_of(windows[0]) == virtual_monitor &&
               monitor_of(windows[3]) == virtual_monitor;
    }));

    const auto returned = return_windows(m);
    ASSERT_TRUE(returned.has_value()) << returned.error();
    EXPECT_EQ(window_rect_of(windows[0]), normal_found);
    EXPECT_EQ(window_rect_of(windows[1]), wide_found);
    EXPECT_EQ(monitor_of(windows[2]), target_monitor);
    EXPECT_TRUE(::IsZoomed(windows[2]));
    EXPECT_EQ(monitor_of(windows[3]), target_monitor);

    const auto finished = finish_window_restore(m, target_record);
    if (!finished) {
        // Wine only (measured): SetWindowPlacement on a window that is already maximised moves
        // its normal rectangle to the monitor's origin, so the maximised window's check fails;
        // Windows keeps the rectangle. Every other window must pass.
        MigratedWindow maximized_record;
        for (const MigratedWindow& w : m.window_list->snapshot()) {
            if (w.hwnd == handle_of(windows[2])) {
                maximized_record = w;
            }
        }
        EXPECT_EQ(finished.error(),
                  with_window_context("final window placement was not restored", maximized_record));
    }
    EXPECT_EQ(window_rect_of(windows[0]), normal_found);
    EXPECT_TRUE(::IsZoomed(windows[2]));
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(system->thread_names(), (std::set<std::string>{kWindowScannerThreadName}));
}

// The helper program's windows: started with one argument per window, handles read back from
// its output; closing its input ends it.
class HelperWindows {
public:
    explicit HelperWindows(const std::vector<std::wstring>& specs) {
        wchar_t buffer[MAX_PATH];
        ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
        const std::filesystem::path helper =
            std::filesystem::path(buffer).parent_path() / L"zarn_test_windows_helper.exe";
        std::wstring command_line = L"\"" + helper.native() + L"\"";
        for (const std::wstring& spec : specs) {
            command_line += L" " + spec;
        }
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        HANDLE out_read = nullptr;
        HANDLE out_write = nullptr;
        HANDLE in_read = nullptr;
        HANDLE in_write = nullptr;
        ::CreatePipe(&out_read, &out_write, &inherit, 0);
        ::CreatePipe(&in_read, &in_write, &inherit, 0);
        ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
        output_.reset(out_read);
        input_.reset(in_write);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in_read;
        startup.hStdOutput = out_write;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION info{};
        const BOOL started = ::CreateProcessW(helper.c_str(), command_line.data(), nullptr, nullptr,
                                              TRUE, 0, nullptr, nullptr, &startup, &info);
        ::CloseHandle(out_write);
        ::CloseHandle(in_read);
        if (!started) {
            return;
        }
        process_.reset(info.hProcess);
        ::CloseHandle(info.hThread);
        std::string text;
        char chunk[256];
        DWORD read = 0;
        while (std::count(text.begin(), text.end(), '\n') < static_cast<long>(specs.size()) &&
               ::ReadFile(output_.get(), chunk, sizeof(chunk), &read, nullptr) && read > 0) {
            text.append(chunk, read);
        }
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            windows_.push_back(
                reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoull(line, nullptr, 16))));
        }
    }
    // Its windows' thread stops answering until the helper ends; returns once it has.
    void freeze() {
        DWORD written = 0;
        ::WriteFile(input_.get(), "f", 1, &written, nullptr);
        std::string text;
        char chunk[64];
        DWORD read = 0;
        while (text.find("frozen") == std::string::npos &&
               ::ReadFile(output_.get(), chunk, sizeof(chunk), &read, nullptr) && read > 0) {
            text.append(chunk, read);
        }
    }
    ~HelperWindows() {
        input_.reset();
        if (process_) {
            if (::WaitForSingleObject(process_.get(), 5000) != WAIT_OBJECT_0) {
                ::TerminateProcess(process_.get(), 1);
            }
        }
    }

    [[nodiscard]] std::size_t size() const { return windows_.size(); }
    HWND operator[](std::size_t i) const { return windows_[i]; }

private:
    UniqueHandle process_;
    UniqueHandle output_;
    UniqueHandle input_;
    std::vector<HWND> windows_;
};

std::wstring spec(wchar_t kind, const DisplayRect& r) {
    return std::wstring(1, kind) + L":" + std::to_wstring(r.left) + L"," + std::to_wstring(r.top) +
           L"," + std::to_wstring(r.right) + L"," + std::to_wstring(r.bottom);
}

struct TestMonitors {
    DisplayRecord target;
    DisplayRecord virtual_display;
};

// The primary as the target and the monitor left of it as the virtual display.
std::optional<TestMonitors> find_test_monitors() {
    std::optional<DisplayRect> target;
    std::optional<DisplayRect> virtual_display;
    for (const DisplayRect& r : monitor_rects()) {
        if (r.left == 0 && r.top == 0) {
            target = r;
        } else if (r.right <= 0) {
            virtual_display = r;
        }
    }
    if (!target || !virtual_display) {
        return std::nullopt;
    }
    TestMonitors monitors;
    monitors.target.rect = *target;
    monitors.virtual_display.rect = *virtual_display;
    return monitors;
}

// The system's services over the test's window calls, the scanner pausing 50 ms between passes.
WindowMigrationServices scanning_services(std::shared_ptr<TestWindowSystem> system) {
    WindowMigrationServices services = system_window_migration_services();
    services.system = std::move(system);
    services.scanner_pause = 50ms;
    return services;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Windows that the user minimised or maximised on the virtual display, through the real calls:
// the return leaves them in that state with their restore rectangle where they were found on the
// target, and the final restore brings back the state they were found in.
TEST(WindowMigrationWin32, WindowsMinimisedOrMaximisedOnTheVirtualDisplayComeBack) {
    register_test_class();
    const auto monitors = find_test_monitors();
    if (!monitors) {
        GTEST_SKIP() << "needs the test server's monitor left of the primary";
    }
    const DisplayRect t = monitors->target.rect;
    PumpedWindows windows({
        {RECT{t.left + 100, t.top + 100, t.left + 900, t.top + 700}},
        {RECT{t.left + 200, t.top + 150, t.left + 800, t.top + 600}},
        {RECT{t.left + 300, t.top + 200, t.left + 1100, t.top + 800}, true},
    });
    const DisplayRect minimized_found = window_rect_of(windows[0]);
    const DisplayRect maximized_later_found = window_rect_of(windows[1]);
    auto system = std::make_shared<TestWindowSystem>(std::this_thread::get_id());
    for (std::size_t i = 0; i < 3; ++i) {
        system->allow(windows[i]);
    }
    WindowMigrationServices services = scanning_services(system);
    std::vector<std::string> warnings;
    services.warning = [&](std::string_view line) { warnings.emplace_back(line); };
    auto started = start_window_migration(services, monitors->target, monitors->virtual_display);
    ASSERT_TRUE(started.has_value()) << started.error();
    const HMONITOR target_monitor =
        ::MonitorFromPoint(POINT{t.left + 10, t.top + 10}, MONITOR_DEFAULTTONULL);
    const auto monitor_of = [](HWND w) { return ::MonitorFromWindow(w, MONITOR_DEFAULTTONULL); };
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_NE(monitor_of(windows[i]), target_monitor);
    }
    const auto normal_of = [](HWND w) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        ::GetWindowPlacement(w, &placement);
        return display_rect(placement.rcNormalPosition);
    };

    // The user minimises the first and maximises the second on the virtual display, and
    // minimises the third, maximised when found.
    ::ShowWindowAsync(windows[0], SW_SHOWMINNOACTIVE);
    ::ShowWindowAsync(windows[1], SW_MAXIMIZE);
    ::ShowWindowAsync(windows[2], SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(eventually([&] {
        return ::IsIconic(windows[0]) && ::IsZoomed(windows[1]) && ::IsIconic(windows[2]);
    }));

    const auto returned = return_windows(*started);
    ASSERT_TRUE(returned.has_value()) << returned.error();
    EXPECT_TRUE(::IsIconic(windows[0]));
    EXPECT_EQ(normal_of(windows[0]), minimized_found);
    EXPECT_EQ(monitor_of(windows[0]), target_monitor);
    EXPECT_TRUE(::IsZoomed(windows[1]));
    EXPECT_EQ(normal_of(windows[1]), maximized_later_found);
    EXPECT_EQ(monitor_of(windows[1]), target_monitor);
    EXPECT_TRUE(::IsIconic(windows[2]));
    EXPECT_EQ(normal_of(windows[2]),
              (DisplayRect{t.left + 300, t.top + 200, t.left + 1100, t.top + 800}));
    EXPECT_EQ(monitor_of(windows[2]), target_monitor);

    const auto finished = finish_window_restore(*started, monitors->target);
    EXPECT_TRUE(finished.has_value()) << finished.error();
    EXPECT_FALSE(::IsIconic(windows[0]));
    EXPECT_EQ(window_rect_of(windows[0]), minimized_found);
    EXPECT_FALSE(::IsZoomed(windows[1]));
    EXPECT_EQ(window_rect_of(windows[1]), maximized_later_found);
    EXPECT_TRUE(::IsZoomed(windows[2]));
    EXPECT_EQ(monitor_of(windows[2]), target_monitor);
    EXPECT_TRUE(warnings.empty());
}

TEST(WindowMigrationWin32, AnotherProcessWindowsMoveAndReturn) {
    const auto monitors = find_test_monitors();
    if (!monitors) {
        GTEST_SKIP() << "needs the test server's monitor left of the primary";
    }
    const DisplayRect t = monitors->target.rect;
    const DisplayRect v = monitors->virtual_display.rect;
    const std::int32_t wide = (v.right - v.left) + 320;
    HelperWindows windows({spec(L'n', {t.left + 100, t.top + 100, t.left + 900, t.top + 700}),
                           spec(L'n', {t.left + 200, t.top + 50, t.left + 200 + wide, t.top + 950}),
                           spec(L'h', {t.left + 400, t.top + 300, t.left + 800, t.top + 600})});
    ASSERT_EQ(windows.size(), 3u);
    const DisplayRect first_found = window_rect_of(windows[0]);
    const DisplayRect wide_found = window_rect_of(windows[1]);

    auto system = std::make_shared<TestWindowSystem>(std::this_thread::get_id(), false);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        system->allow(windows[i]);
    }
    auto started = start_window_migration(scanning_services(system), monitors->target,
                                          monitors->virtual_display);
    ASSERT_TRUE(started.has_value()) << started.error();
    WindowMigration& m = *started;
    const HMONITOR virtual_monitor =
        ::MonitorFromPoint(POINT{v.left + 10, v.top + 10}, MONITOR_DEFAULTTONULL);
    const HMONITOR target_monitor =
        ::MonitorFromPoint(POINT{t.left + 10, t.top + 10}, MONITOR_DEFAULTTONULL);
    const auto monitor_of = [](HWND w) { return ::MonitorFromWindow(w, MONITOR_DEFAULTTONULL); };
    // Another process's windows: a window the start did not yet find is the scanner's.
    EXPECT_TRUE(eventually([&] {
        return monitor_of(windows[0]) == virtual_monitor &&
               monitor_of(windows[1]) == virtual_monitor;
    }));
    EXPECT_EQ(window_rect_of(windows[0]),
              (DisplayRect{v.left + 100, v.top + 100, v.left + 900, v.top + 700}));
    EXPECT_EQ(window_rect_of(windows[1]).left, v.left);
    EXPECT_EQ(window_rect_of(windows[1]).right, v.right);

    ::SetWindowPos(windows[0], nullptr, t.left + 500, t.top + 400, 800, 600,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    ::ShowWindowAsync(windows[2], SW_SHOWNOACTIVATE);
    EXPECT_TRUE(eventually([&] {
        return monitor_of(windows[0]) == virtual_monitor &&
               monitor_of(windows[2]) == virtual_monitor;
    }));

    const auto returned = return_windows(m);
    ASSERT_TRUE(returned.has_value()) << returned.error();
    EXPECT_EQ(window_rect_of(windows[0]), first_found);
    EXPECT_EQ(window_rect_of(windows[1]), wide_found);
    EXPECT_EQ(monitor_of(windows[2]), target_monitor);

    const auto finished = finish_window_restore(m, monitors->target);
    if (!finished) {
        // Wine refuses SetWindowPlacement across processes (FALSE, last error 0): one text per
        // window, last record first. Windows accepts it.
        std::vector<MigratedWindow> records = m.window_list->snapshot();
        std::string expected;
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            if (!expected.empty()) {
                expected += "; ";
            }
            expected += with_window_context(
                "final SetWindowPlacement failed: " + system->system_error(0).display(), *it);
        }
        EXPECT_EQ(finished.error(), expected);
    }
    EXPECT_EQ(window_rect_of(windows[0]), first_found);
}

TEST(WindowMigrationWin32, AnotherProcessMaximizedWindow) {
    const auto monitors = find_test_monitors();
    if (!monitors) {
        GTEST_SKIP() << "needs the test server's monitor left of the primary";
    }
    const DisplayRect t = monitors->target.rect;
    const DisplayRect v = monitors->virtual_display.rect;
    HelperWindows windows({spec(L'm', {t.left + 300, t.top + 200, t.left + 1100, t.top + 800})});
    ASSERT_EQ(windows.size(), 1u);
    auto system = std::make_shared<TestWindowSystem>(std::this_thread::get_id(), false);
    system->allow(windows[0]);
    WindowMigrationServices services = system_window_migration_services();
    services.system = system;
    auto started = start_window_migration(services, monitors->target, monitors->virtual_display);
    const HMONITOR target_monitor =
        ::MonitorFromPoint(POINT{t.left + 10, t.top + 10}, MONITOR_DEFAULTTONULL);
    const HMONITOR virtual_monitor =
        ::MonitorFromPoint(POINT{v.left + 10, v.top + 10}, MONITOR_DEFAULTTONULL);
    if (!started) {
        // Wine: the restored window's placement cannot be set from another process; the start
        // fails with that text and the window stays on the target.
        EXPECT_TRUE(starts_with(started.error(), "restored window move failed: "))
            << started.error();
        EXPECT_EQ(::MonitorFromWindow(windows[0], MONITOR_DEFAULTTONULL), target_monitor);
        return;
    }
    const auto on = [&](HMONITOR monitor) {
        return eventually(
            [&] { return ::MonitorFromWindow(windows[0], MONITOR_DEFAULTTONULL) == monitor; });
    };
    EXPECT_TRUE(on(virtual_monitor));
    EXPECT_TRUE(::IsZoomed(windows[0]));
    EXPECT_TRUE(return_windows(*started).has_value());
    EXPECT_TRUE(::IsZoomed(windows[0]));
    EXPECT_TRUE(on(target_monitor));
}

// A window whose thread is busy when the start asks it to move: the request stays queued for that
// thread. A stop request that ends the start's wait for it does not make the window back because
// it still stands where it was found: the rollback waits until its thread handled the move (it
// stood on the virtual display), then returns it. When the start has returned, nothing is left
// queued that would take the window onto the virtual display later.
TEST(WindowMigrationWin32, AStoppedStartWaitsForAMoveStillQueuedBeforeReturningTheWindow) {
    const auto monitors = find_test_monitors();
    if (!monitors) {
        GTEST_SKIP() << "needs the test server's monitor left of the primary";
    }
    const DisplayRect t = monitors->target.rect;
    const DisplayRect v = monitors->virtual_display.rect;

    // Where the window stood each time its thread handled a change of position.
    static std::mutex positions_mutex;
    static std::vector<DisplayRect> positions;
    constexpr wchar_t kRecordingClass[] = L"ZarnMigrationRecordingWindow";
    static const bool registered = [&] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = [](HWND w, UINT message, WPARAM wp, LPARAM lp) -> LRESULT {
            if (message == WM_WINDOWPOSCHANGED) {
                const std::lock_guard lock(positions_mutex);
                positions.push_back(window_rect_of(w));
            }
            return ::DefWindowProcW(w, message, wp, lp);
        };
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kRecordingClass;
        return ::RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    const auto positions_now = [] {
        const std::lock_guard lock(positions_mutex);
        return positions;
    };
    const auto on_virtual = [&](const DisplayRect& r) { return r.right <= v.right && r.left < 0; };

    // The window's thread: shows the window, then, once asked, is busy until it is released (at
    // most 10 s) before it pumps again.
    std::promise<HWND> created;
    std::atomic<bool> busy_asked{false};
    std::atomic<bool> busy_now{false};
    std::atomic<bool> done{false};
    const UniqueHandle released(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(released);
    std::thread thread([&] {
        HWND w = ::CreateWindowExW(0, kRecordingClass, L"zarn test", WS_OVERLAPPEDWINDOW,
                                   t.left + 150, t.top + 120, 600, 400, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
        ::ShowWindow(w, SW_SHOWNORMAL);
        pump_for(50ms);
        created.set_value(w);
        while (!done.load()) {
            if (busy_asked.exchange(false)) {
                busy_now.store(true);
                ::WaitForSingleObject(released.get(), 10000);
            }
            pump_for(10ms);
        }
        ::DestroyWindow(w);
    });
    const HWND window = created.get_future().get();
    const auto finish = [&] {
        ::SetEvent(released.get());
        done.store(true);
        if (thread.joinable()) {
            thread.join();
        }
    };
    // Ended on every way out, a failed assertion's included.
    const struct Finished {
        const std::function<void()> end;
        ~Finished() { end(); }
    } finished{finish};
    const DisplayRect found = window_rect_of(window);

    auto system = std::make_shared<TestWindowSystem>(std::this_thread::get_id());
    system->allow(window);
    WindowMigrationServices services = scanning_services(system);
    // The stop comes at the start's first pause, while the move is queued: the start's wait ends
    // at its next poll without another pause. The thread is released at the next pause, which only
    // a rollback that waits for the queued move makes, or once the start has returned.
    StopRequest stop;
    int pauses = 0;
    services.sleep = [&](std::chrono::milliseconds pause) {
        std::this_thread::sleep_for(pause);
        if (++pauses == 1) {
            stop.request();
        } else {
            ::SetEvent(released.get());
        }
    };
    busy_asked.store(true);
    ASSERT_TRUE(eventually([&] { return busy_now.load(); }));
    {
        const std::lock_guard lock(positions_mutex);
        positions.clear();
    }
    std::optional<std::string> return_error;
    const auto failed = start_window_migration(services, monitors->target,
                                               monitors->virtual_display, &stop, &return_error);
    const std::size_t handled_by_the_end = positions_now().size();
    ::SetEvent(released.get());
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(starts_with(failed.error(), "window did not move to the virtual display"))
        << failed.error();
    EXPECT_EQ(return_error, std::nullopt);
    EXPECT_EQ(window_rect_of(window), found);

    // Whatever the thread still handles after the start's end never takes it to the virtual
    // display.
    pump_for(700ms);
    const std::vector<DisplayRect> seen = positions_now();
    finish();
    ASSERT_GE(seen.size(), handled_by_the_end);
    EXPECT_TRUE(
        std::any_of(seen.begin(), seen.begin() + static_cast<long>(handled_by_the_end), on_virtual))
        << "the move was handled before the start ended";
    EXPECT_FALSE(
        std::any_of(seen.begin() + static_cast<long>(handled_by_the_end), seen.end(), on_virtual))
        << "a move onto the virtual display was handled after the start ended";
    EXPECT_EQ(seen.empty() ? DisplayRect{} : seen.back(), found);
}

// Another application that hangs while its window is on the virtual display (its windows' thread
// waits on an event): the stop ends within its waits with that window's texts alone, and every
// other window still moves. Hung from the start, it ends the start within its wait.
TEST(WindowMigrationWin32, HungApplicationHoldsNeitherStartNorStop) {
    register_test_class();
    const auto monitors = find_test_monitors();
    if (!monitors) {
        GTEST_SKIP() << "needs the test server's monitor left of the primary";
    }
    const DisplayRect t = monitors->target.rect;
    const DisplayRect v = monitors->virtual_display.rect;
    const HMONITOR virtual_monitor =
        ::MonitorFromPoint(POINT{v.left + 10, v.top + 10}, MONITOR_DEFAULTTONULL);
    const HMONITOR target_monitor =
        ::MonitorFromPoint(POINT{t.left + 10, t.top + 10}, MONITOR_DEFAULTTONULL);
    const auto monitor_of = [](HWND w) { return ::MonitorFromWindow(w, MONITOR_DEFAULTTONULL); };
    const auto seconds_since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const auto expect_only_about = [](const std::string& error, const MigratedWindow& hung) {
        std::string rest = error;
        for (std::size_t end = rest.find("; "); !rest.empty(); end = rest.find("; ")) {
            const std::string text = rest.substr(0, end);
            EXPECT_TRUE(text.ends_with(with_window_context("", hung))) << text;
            rest = end == std::string::npos ? "" : rest.substr(end + 2);
        }
    };

    PumpedWindows windows({
        {RECT{t.left + 100, t.top + 100, t.left + 900, t.top + 700}},
        {RECT{t.left + 500, t.top + 300, t.left + 1000, t.top + 700}},
    });
    HelperWindows helper({spec(L'n', {t.left + 200, t.top + 150, t.left + 700, t.top + 600})});
    ASSERT_EQ(helper.size(), 1u);
    const HWND hung = helper[0];
    const DisplayRect first_found = window_rect_of(windows[0]);
    const DisplayRect second_found = window_rect_of(windows[1]);

    auto system = std::make_shared<TestWindowSystem>(std::this_thread::get_id());
    system->allow(windows[0]);
    system->allow(windows[1]);
    system->allow(hung);
    const WindowMigrationServices services = scanning_services(system);
    auto started = start_window_migration(services, monitors->target, monitors->virtual_display);
    ASSERT_TRUE(started.has_value()) << started.error();
    WindowMigration& m = *started;
    // Its move is posted to another process (and a window the start did not yet find is the
    // scanner's): waited for within a bound, as the code does.
    ASSERT_TRUE(eventually([&] { return monitor_of(hung) == virtual_monitor; }));
    MigratedWindow hung_record;
    for (const MigratedWindow& w : m.window_list->snapshot()) {
        if (w.hwnd == handle_of(hung)) {
            hung_record = w;
        }
    }

    helper.freeze();
    // Dragged back while the application hangs: the scanner still moves it.
    ::SetWindowPos(windows[0], nullptr, t.left + 500, t.top + 400, 800, 600,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    EXPECT_TRUE(eventually([&] { return monitor_of(windows[0]) == virtual_monitor; }));

    auto begin = std::chrono::steady_clock::now();
    const auto returned = return_windows(m);
    // Three rectangle waits for the hung window, the others at once.
    EXPECT_LT(seconds_since(begin), 10.0);
    ASSERT_FALSE(returned.has_value());
    EXPECT_EQ(returned.error(),
              with_window_context("window placement was not restored", hung_record));
    EXPECT_EQ(window_rect_of(windows[0]), first_found);
    EXPECT_EQ(window_rect_of(windows[1]), second_found);

    begin = std::chrono::steady_clock::now();
    const auto finished = finish_window_restore(m, monitors->target);
    EXPECT_LT(seconds_since(begin), 15.0);
    ASSERT_FALSE(finished.has_value());
    expect_only_about(finished.error(), hung_record);
    EXPECT_EQ(window_rect_of(windows[0]), first_found);
    EXPECT_EQ(window_rect_of(windows[1]), second_found);
    EXPECT_EQ(monitor_of(windows[0]), target_monitor);

    // A fresh start while it still hangs on the virtual display: not on the target, so not a
    // candidate. Put a hung window on the target: the helper cannot move its own window, so a
    // second frozen helper is started there.
    HelperWindows second({spec(L'n', {t.left + 250, t.top + 250, t.left + 650, t.top + 550})});
    ASSERT_EQ(second.size(), 1u);
    system->allow(second[0]);
    // Shown on the target before it stops answering (a loaded Wine may still be placing it).
    ASSERT_TRUE(eventually(
        [&] { return ::IsWindowVisible(second[0]) && monitor_of(second[0]) == target_monitor; }));
    second.freeze();
    begin = std::chrono::steady_clock::now();
    const auto refused =
        start_window_migration(services, monitors->target, monitors->virtual_display);
    // One monitor wait for the hung window, the others' moves and returns at once.
    EXPECT_LT(seconds_since(begin), 10.0);
    if (refused.has_value()) {
        std::string moved;
        for (const MigratedWindow& w : refused->window_list->snapshot()) {
            moved += with_window_context(w.hwnd == handle_of(second[0]) ? "hung" : "other", w);
            moved += "; ";
        }
        ADD_FAILURE() << "the start took the hung window without a failure; moved: " << moved
                      << "hung window now on the "
                      << (monitor_of(second[0]) == target_monitor ? "target" : "other")
                      << " monitor";
        return;
    }
    EXPECT_TRUE(starts_with(refused.error(), "window did not move to the virtual display"))
        << refused.error();
    EXPECT_EQ(monitor_of(second[0]), target_monitor);
    EXPECT_EQ(window_rect_of(windows[0]), first_found);
    EXPECT_EQ(window_rect_of(windows[1]), second_found);
}

}  // namespace
}  // namespace zarn
