// The controller's Win32 services, for real under Wine: the tray guard across processes, the
// shutdown listener and the console's control events and the session's end that raise its signal,
// the join wait that answers sent messages, and the flyout's monitor, move, focus and attribute
// calls on the test server's monitors.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/console_control_win32.hpp"
#include "common/detachable_thread.hpp"
#include "common/thread_name.hpp"
#include "common/unique_handle_win32.hpp"
#include "support/console_control_win32.hpp"
#include "ui/controller_platform_win32.hpp"
#include "ui/shutdown_signal.hpp"
#include "win32_flyout/flyout_platform_win32.hpp"

namespace zarn {
namespace {

std::filesystem::path beside_test(const wchar_t* name) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return std::filesystem::path(std::wstring(buffer, length)).parent_path() / name;
}

// Runs the helper program and gives its exit code.
DWORD run_tray_instance_helper() {
    const auto helper = beside_test(L"zarn_tray_instance_helper.exe");
    std::wstring command_line = L"\"" + helper.native() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(helper.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
        return 1000;
    }
    ::CloseHandle(process.hThread);
    DWORD code = 1001;
    if (::WaitForSingleObject(process.hProcess, 30'000) == WAIT_OBJECT_0) {
        ::GetExitCodeProcess(process.hProcess, &code);
    }
    ::CloseHandle(process.hProcess);
    return code;
}

TEST(ControllerPlatformWin32, TrayGuardAdmitsOneControllerPerSession) {
    auto platform = new_win32_controller_platform();
    {
        auto guard = platform->acquire_tray_instance();
        ASSERT_TRUE(guard.has_value()) << guard.error();
        ASSERT_NE(*guard, nullptr);
        EXPECT_EQ(run_tray_instance_helper(), 4u);
        auto again = platform->acquire_tray_instance();
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, nullptr);
    }
    // Dropping the guard closes the mutex: the next controller may start.
    EXPECT_EQ(run_tray_instance_helper(), 0u);
}

TEST(ControllerPlatformWin32, ShutdownListenerQuitsOnceAndClosesTheEvent) {
    auto platform = new_win32_controller_platform();
    HANDLE signalled = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(signalled, nullptr);
    std::atomic<int> calls{0};
    std::string listener_thread_name;
    auto started = platform->start_shutdown_listener([&] {
        ++calls;
        listener_thread_name = current_thread_name();
        ::SetEvent(signalled);
    });
    ASSERT_TRUE(started.has_value()) << started.error();

    auto first = signal_shutdown();
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_TRUE(*first);
    ASSERT_EQ(::WaitForSingleObject(signalled, 10'000), WAIT_OBJECT_0);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(listener_thread_name, "zarn-shutdown-listener");
    // The listener closed the only handle: nobody listens any more.
    auto second = signal_shutdown();
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_FALSE(*second);
    ::CloseHandle(signalled);
}

// The console's events for `zarn ui`, and the session's end (log-off or shutdown: WM_ENDSESSION
// at the platform's hidden window) and a close of that window (taskkill) for either program.
TEST(ControllerPlatformWin32, ConsoleEventsAndTheSessionEndQuitTheControllerAsShutdownDoes) {
    using namespace std::chrono_literals;
    using testing::kSessionEndEvent;
    using testing::kWindowClosePosted;
    using testing::kWindowCloseSent;
    struct Case {
        ConsoleEvents console;
        DWORD event;
        bool held;  // the process ends once the handler returns
    };
    for (const Case& test : {Case{ConsoleEvents::quit_controller, CTRL_C_EVENT, false},
                             Case{ConsoleEvents::quit_controller, CTRL_BREAK_EVENT, false},
                             Case{ConsoleEvents::quit_controller, CTRL_CLOSE_EVENT, true},
                             Case{ConsoleEvents::quit_controller, kSessionEndEvent, true},
                             Case{ConsoleEvents::system_default, kSessionEndEvent, true},
                             Case{ConsoleEvents::quit_controller, kWindowClosePosted, false},
                             Case{ConsoleEvents::system_default, kWindowClosePosted, false},
                             Case{ConsoleEvents::system_default, kWindowCloseSent, false}}) {
        SCOPED_TRACE(::testing::Message()
                     << "console " << static_cast<int>(test.console) << " event " << test.event);
        auto platform = new_win32_controller_platform(test.console);
        EXPECT_FALSE(console_control_handler(CTRL_C_EVENT))
            << "armed before this controller listens: the signal could reach another one";
        EXPECT_EQ(end_session_window(), nullptr);
        const UniqueHandle quit(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        auto started =
            platform->start_shutdown_listener([event = quit.get()] { (void)::SetEvent(event); });
        ASSERT_TRUE(started.has_value()) << started.error();

        EXPECT_TRUE(testing::is_top_level_window_of_this_process(end_session_window()));
        const UniqueHandle dispatcher = testing::deliver_control_event(test.event);
        ASSERT_TRUE(dispatcher);
        EXPECT_TRUE(testing::signalled_within(quit.get(), 5000ms)) << "no quit request";
        if (test.held) {
            EXPECT_FALSE(testing::signalled_within(dispatcher.get(), 200ms))
                << "returned before the controller's teardown ended";
            // The end of the teardown, the platform going last; on its own thread, as it must
            // not wait for the handler that waits for it.
            const UniqueHandle dropped(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
            DetachableThread([platform = std::move(platform), done = dropped.get()]() mutable {
                platform.reset();
                (void)::SetEvent(done);
            }).detach();
            EXPECT_TRUE(testing::signalled_within(dropped.get(), 1000ms))
                << "the platform's drop waited for the handler";
        }
        EXPECT_TRUE(testing::signalled_within(dispatcher.get(), 1000ms));
        if (test.event == kSessionEndEvent) {
            EXPECT_TRUE(testing::session_end_agreed(dispatcher.get()));
        }
        // The listener took the signal and closed the event.
        const auto again = signal_shutdown();
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_FALSE(*again);
    }
}

TEST(ControllerPlatformWin32, TrayControllerLeavesConsoleEventsToTheSystem) {
    auto platform = new_win32_controller_platform();
    const UniqueHandle quit(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    auto started =
        platform->start_shutdown_listener([event = quit.get()] { (void)::SetEvent(event); });
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_FALSE(console_control_handler(CTRL_C_EVENT));
    EXPECT_FALSE(console_control_handler(CTRL_CLOSE_EVENT));
    EXPECT_NE(::WaitForSingleObject(quit.get(), 100), WAIT_OBJECT_0);
    // Ends the listener.
    const auto signalled = signal_shutdown();
    ASSERT_TRUE(signalled.has_value()) << signalled.error();
    EXPECT_TRUE(*signalled);
    EXPECT_EQ(::WaitForSingleObject(quit.get(), 5000), WAIT_OBJECT_0);
}

LRESULT CALLBACK counting_procedure(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept {
    if (message == WM_APP + 1 || message == WM_APP + 2) {
        auto* count =
            reinterpret_cast<std::atomic<int>*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        count[message - WM_APP - 1]++;
        return 7;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

HWND create_counting_window(std::atomic<int>* counts) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = counting_procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"ZarnJoinWaitTest";
    ::RegisterClassW(&window_class);
    HWND window = ::CreateWindowExW(0, L"ZarnJoinWaitTest", L"", WS_OVERLAPPED, 0, 0, 10, 10,
                                    nullptr, nullptr, window_class.hInstance, nullptr);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(counts));
    return window;
}

TEST(ControllerPlatformWin32, JoinWaitAnswersSentMessagesOnly) {
    auto platform = new_win32_controller_platform();
    std::atomic<int> counts[2] = {0, 0};
    HWND window = create_counting_window(counts);
    ASSERT_NE(window, nullptr);
    // A posted message must stay queued through the wait.
    ASSERT_TRUE(::PostMessageW(window, WM_APP + 2, 0, 0));

    auto end = platform->make_thread_end_signal();
    std::atomic<LRESULT> answer{0};
    std::thread worker([&] {
        // As a system broadcast would: a message sent to the waiting thread's window.
        answer = ::SendMessageW(window, WM_APP + 1, 0, 0);
        end->notify_ended();
    });
    platform->wait_for_thread_end(*end);
    worker.join();

    EXPECT_EQ(answer.load(), 7);
    EXPECT_EQ(counts[0].load(), 1);
    EXPECT_EQ(counts[1].load(), 0);
    MSG message;
    EXPECT_TRUE(::PeekMessageW(&message, window, WM_APP + 2, WM_APP + 2, PM_REMOVE));
    ::DestroyWindow(window);
}

TEST(ControllerPlatformWin32, JoinWaitReturnsAtOnceForAnEndedThread) {
    auto platform = new_win32_controller_platform();
    auto end = platform->make_thread_end_signal();
    end->notify_ended();
    platform->wait_for_thread_end(*end);
    SUCCEED();
}

std::vector<RECT> monitor_rects() {
    std::vector<RECT> rects;
    ::EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof(info);
            if (::GetMonitorInfoW(monitor, &info)) {
                reinterpret_cast<std::vector<RECT>*>(data)->push_back(info.rcMonitor);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&rects));
    return rects;
}

TEST(FlyoutPlatformWin32, MonitorNearestAPointMatchesTheSystemList) {
    auto platform = new_win32_flyout_platform();
    const auto rects = monitor_rects();
    ASSERT_FALSE(rects.empty());
    for (const RECT& rect : rects) {
        const ScreenPoint inside{rect.left + 10, rect.bottom - 10};
        const auto areas = platform->monitor_nearest(inside);
        ASSERT_TRUE(areas.has_value());
        EXPECT_EQ(areas->monitor, (DisplayRect{rect.left, rect.top, rect.right, rect.bottom}));
        EXPECT_GE(areas->work_area.left, rect.left);
        EXPECT_LE(areas->work_area.right, rect.right);
    }
    // Far off every monitor: the nearest one still answers.
    EXPECT_TRUE(platform->monitor_nearest({-100000, -100000}).has_value());
    EXPECT_TRUE(platform->cursor_position().has_value());
    EXPECT_EQ(platform->current_process_id(), ::GetCurrentProcessId());
}

TEST(FlyoutPlatformWin32, MovesFocusesAndStylesAWindow) {
    auto platform = new_win32_flyout_platform();
    HWND window =
        ::CreateWindowExW(WS_EX_APPWINDOW, L"STATIC", L"flyout", WS_POPUP | WS_VISIBLE, 100, 100,
                          384, 488, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const auto native = reinterpret_cast<NativeWindow>(window);

    for (const RECT& rect : monitor_rects()) {
        const ScreenPoint target{rect.left + 8, rect.top + 16};
        platform->move_window(native, target);
        RECT placed{};
        ASSERT_TRUE(::GetWindowRect(window, &placed));
        EXPECT_EQ(placed.left, target.x);
        EXPECT_EQ(placed.top, target.y);
        EXPECT_EQ(placed.right - placed.left, 384);
        EXPECT_EQ(placed.bottom - placed.top, 488);
        EXPECT_EQ(platform->window_rect(native),
                  (DisplayRect{target.x, target.y, target.x + 384, target.y + 488}));
    }

    platform->set_foreground(native);
    for (int i = 0; i < 50 && ::GetForegroundWindow() != window; ++i) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto foreground = platform->foreground_process_id();
    ASSERT_TRUE(foreground.has_value());
    EXPECT_EQ(*foreground, ::GetCurrentProcessId());

    platform->apply_window_attributes(native);
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_NE(style & WS_EX_TOOLWINDOW, 0);
    EXPECT_EQ(style & WS_EX_APPWINDOW, 0);
    ::DestroyWindow(window);
    EXPECT_EQ(platform->window_rect(native), std::nullopt);  // a window that is gone
}

}  // namespace
}  // namespace zarn
