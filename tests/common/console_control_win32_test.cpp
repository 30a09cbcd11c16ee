// The session-end window of the console control handler, for real under Wine: where it stands
// among the process's windows, the messages it answers while it holds the session's end, and
// WM_CLOSE as a stop request.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "common/console_control_win32.hpp"
#include "common/detachable_thread.hpp"
#include "common/unique_handle_win32.hpp"
#include "support/console_control_win32.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::atomic<int> g_requests{0};

void count_request() noexcept {
    ++g_requests;
}

// A handler of the session's end only (the test process's console events stay the system's),
// whose request is counted.
class ArmedHandler {
public:
    ArmedHandler() {
        g_requests = 0;
        handler_ =
            std::make_shared<ConsoleControlHandler>(count_request, ControlEvents::session_end);
    }
    // The owner's end of its stop, on a thread of its own; true when it came back in time.
    bool drop_within(std::chrono::milliseconds time) {
        const UniqueHandle dropped(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        DetachableThread([handler = std::move(handler_), done = dropped.get()]() mutable {
            handler.reset();
            (void)::SetEvent(done);
        }).detach();
        return testing::signalled_within(dropped.get(), time);
    }

private:
    std::shared_ptr<ConsoleControlHandler> handler_;
};

bool requested_within(int count, std::chrono::milliseconds time) {
    const auto deadline = Clock::now() + time;
    while (g_requests.load() < count && Clock::now() < deadline) {
        ::Sleep(5);
    }
    return g_requests.load() >= count;
}

TEST(ConsoleControlWin32, SessionEndWindowIsAHiddenTopLevelWindowOfTheProcess) {
    EXPECT_EQ(end_session_window(), nullptr);
    {
        ArmedHandler armed;
        const HWND window = end_session_window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(testing::is_top_level_window_of_this_process(window))
            << "the system sends the session's end to top-level windows only";
        EXPECT_FALSE(::IsWindowVisible(window));
    }
    EXPECT_EQ(end_session_window(), nullptr);
}

TEST(ConsoleControlWin32, MessagesSentDuringASessionEndHoldAreAnsweredAtOnce) {
    ArmedHandler armed;
    const HWND window = end_session_window();
    ASSERT_NE(window, nullptr);
    const UniqueHandle announcer = testing::send_session_end(window, true);
    ASSERT_TRUE(announcer);
    ASSERT_TRUE(requested_within(1, 2000ms));
    // The stop's own display change broadcasts WM_DISPLAYCHANGE; any other sent message alike.
    for (const UINT message : {UINT{WM_DISPLAYCHANGE}, UINT{WM_APP + 5}}) {
        SCOPED_TRACE(message);
        DWORD_PTR answer = 0;
        const auto sent = Clock::now();
        EXPECT_NE(::SendMessageTimeoutW(window, message, 32, MAKELPARAM(1920, 1080), SMTO_BLOCK,
                                        2000, &answer),
                  0)
            << "not answered while the session's end was held";
        EXPECT_LT(Clock::now() - sent, 500ms);
    }
    EXPECT_FALSE(testing::signalled_within(announcer.get(), 100ms))
        << "the hold ended before the owner's stop";
    EXPECT_TRUE(armed.drop_within(1000ms));
    EXPECT_TRUE(testing::signalled_within(announcer.get(), 1000ms));
    EXPECT_TRUE(testing::session_end_agreed(announcer.get()));
}

TEST(ConsoleControlWin32, ASessionEndSentDuringAHoldIsAnsweredNoLaterThanTheFirst) {
    ArmedHandler armed;
    const HWND window = end_session_window();
    ASSERT_NE(window, nullptr);
    const auto first_sent = Clock::now();
    const UniqueHandle first = testing::send_session_end(window, true);
    ASSERT_TRUE(first);
    ASSERT_TRUE(requested_within(1, 2000ms));
    ::Sleep(1000);
    const UniqueHandle second = testing::send_session_end(window, true);
    ASSERT_TRUE(second);
    // The owner never finishes: both are bound by the first one's time.
    EXPECT_TRUE(testing::signalled_within(first.get(), kConsoleCloseWait + 1000ms));
    EXPECT_LT(Clock::now() - first_sent, kConsoleCloseWait + 500ms)
        << "the first answer waited for the second one's time";
    EXPECT_TRUE(testing::signalled_within(second.get(), 500ms));
    EXPECT_TRUE(armed.drop_within(1000ms));
}

TEST(ConsoleControlWin32, ACloseAtTheWindowIsAStopRequestThatHoldsNothing) {
    for (const bool posted : {true, false}) {
        SCOPED_TRACE(posted ? "posted" : "sent");
        ArmedHandler armed;
        const HWND window = end_session_window();
        ASSERT_NE(window, nullptr);
        const UniqueHandle closer = testing::close_window(window, posted);
        ASSERT_TRUE(closer);
        EXPECT_TRUE(testing::signalled_within(closer.get(), 500ms)) << "the close was held";
        EXPECT_TRUE(requested_within(1, 2000ms));
        ::Sleep(100);
        EXPECT_EQ(g_requests.load(), 1);
        EXPECT_TRUE(::IsWindow(window)) << "the close took the window down";
        EXPECT_EQ(end_session_window(), window);
        EXPECT_TRUE(armed.drop_within(1000ms));
    }
}

}  // namespace
}  // namespace zarn
