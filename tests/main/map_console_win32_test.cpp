// Standard input and the console's stop request of `map` on the real system: a pipe as standard
// input, the control handler called as the system would call it for Ctrl+C, and control events
// delivered the way the system delivers them while `map` waits with a session on the fake
// platform.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "common/detachable_thread.hpp"
#include "common/unique_handle_win32.hpp"
#include "fakes/console_fakes.hpp"
#include "main/map_console_win32.hpp"
#include "mapping/mapping_fixture.hpp"
#include "renderer/renderer.hpp"
#include "support/console_control_win32.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;

// A pipe that stands in for standard input for the duration of a test.
class PipedStandardInput {
public:
    PipedStandardInput() {
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        EXPECT_TRUE(::CreatePipe(&read, &write, nullptr, 0));
        read_.reset(read);
        write_.reset(write);
        previous_ = ::GetStdHandle(STD_INPUT_HANDLE);
        ::SetStdHandle(STD_INPUT_HANDLE, read);
    }
    ~PipedStandardInput() { ::SetStdHandle(STD_INPUT_HANDLE, previous_); }

    void write(std::string_view bytes) {
        DWORD written = 0;
        EXPECT_TRUE(::WriteFile(write_.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                &written, nullptr));
    }
    void close_writer() { write_.reset(); }

private:
    UniqueHandle read_;
    UniqueHandle write_;
    HANDLE previous_ = nullptr;
};

TEST(MapConsoleWin32, ReadsBytesUpToTheLineFeedWithoutDecoding) {
    PipedStandardInput pipe;
    Win32StandardInput input;
    Win32ConsoleInterrupt stop;
    pipe.write("caf\xE9 \xFF\n");
    EXPECT_TRUE(read_line(input, stop).has_value());
    pipe.close_writer();
    char buffer[8];
    const auto end = input.read(buffer);
    ASSERT_TRUE(end.has_value()) << end.error().debug();
    EXPECT_EQ(*end, 0u) << "a closed pipe is the end of the input";
    EXPECT_TRUE(read_line(input, stop).has_value());
}

TEST(MapConsoleWin32, ControlCAbortsABlockedReadAndWaits) {
    EXPECT_FALSE(console_control_handler(CTRL_C_EVENT)) << "not armed: the next handler runs";

    PipedStandardInput pipe;  // nothing is ever written
    std::atomic<bool> armed{false};
    std::atomic<bool> line_read{false};
    std::thread reader([&] {
        Win32StandardInput input;
        Win32ConsoleInterrupt stop;
        armed = true;
        const auto line = read_line(input, stop);
        EXPECT_TRUE(line.has_value()) << line.error().debug();
        EXPECT_TRUE(stop.requested());
        EXPECT_TRUE(stop.wait_for(std::chrono::hours(24 * 365 * 1000))) << "no wait once requested";
        line_read = true;
    });
    while (!armed) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(100ms);  // the reader is now inside ReadFile
    EXPECT_TRUE(console_control_handler(CTRL_C_EVENT));
    reader.join();
    EXPECT_TRUE(line_read);
    EXPECT_FALSE(console_control_handler(CTRL_BREAK_EVENT)) << "disarmed with its request";
}

TEST(MapConsoleWin32, WaitEndsAfterItsTimeWithoutARequest) {
    Win32ConsoleInterrupt stop;
    EXPECT_FALSE(stop.requested());
    EXPECT_FALSE(stop.wait_for(10ms));
    EXPECT_FALSE(stop.wait_for(0ms));
}

// A session whose stop takes the given real time (in its renderer's stop).
class SlowStopPlatform final : public testing::SessionPlatform {
public:
    explicit SlowStopPlatform(std::chrono::milliseconds stop_time) : stop_time_(stop_time) {}

    std::expected<void, std::string> stop_renderer(RendererOwner& renderer) override {
        std::this_thread::sleep_for(stop_time_);
        return testing::SessionPlatform::stop_renderer(renderer);
    }

private:
    std::chrono::milliseconds stop_time_;
};

// `map` on its own thread, as on the program's main thread, with a pipe that nobody writes as
// standard input. Shared by the test and that thread, so that a command that does not end in
// time uses nothing the test has freed.
template <class Platform>
struct ConsoleMap {
    template <class... Args>
    explicit ConsoleMap(Args&&... args) : platform(std::forward<Args>(args)...) {}

    PipedStandardInput input;
    Platform platform;
    testing::ConfigFolder config;
    fakes::CapturedOutput out;
    fakes::CapturedOutput err;
    UniqueHandle ended{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::expected<void, CommandError> result;
};

// Starts `map` (waiting for Enter) on its own thread; `ended` is set once it returned.
template <class Platform, class... Args>
std::shared_ptr<ConsoleMap<Platform>> run_map_on_own_thread(Args&&... args) {
    auto map = std::make_shared<ConsoleMap<Platform>>(std::forward<Args>(args)...);
    DetachableThread([map] {
        map->result = run_console_map(MapRequest{testing::kTargetId, std::nullopt}, map->platform,
                                      map->config.files, map->out, map->err);
        (void)::SetEvent(map->ended.get());
    }).detach();
    return map;
}

// `map` waiting for Enter, its session's stop taking the given time.
using WaitingMap = ConsoleMap<SlowStopPlatform>;

const std::string kWaitingLines = "running=" + testing::kVirtualId + "\nPress Enter to stop.\n";

std::shared_ptr<WaitingMap> start_waiting_map(std::chrono::milliseconds stop_time) {
    auto map = run_map_on_own_thread<SlowStopPlatform>(stop_time);
    for (int i = 0; i < 2000 && map->out.text() != kWaitingLines; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(100ms);  // inside ReadFile by now
    return map;
}

void expect_stopped_in_full(const WaitingMap& map) {
    EXPECT_TRUE(map.result.has_value()) << debug_form(map.result.error());
    EXPECT_EQ(map.out.text(), kWaitingLines + "stopped\n");
    const auto log = map.platform.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "release gate");
}

TEST(MapConsoleWin32, ControlEventsStopTheSessionAndACloseHoldsTheProcessUntilThen) {
    using testing::kSessionEndEvent;
    using testing::kWindowClosePosted;
    using testing::kWindowCloseSent;
    struct Case {
        DWORD event;
        bool held;  // the process ends when the handler returns
    };
    for (const Case& test : {Case{CTRL_C_EVENT, false}, Case{CTRL_BREAK_EVENT, false},
                             Case{CTRL_CLOSE_EVENT, true}, Case{kSessionEndEvent, true},
                             Case{kWindowClosePosted, false}, Case{kWindowCloseSent, false}}) {
        SCOPED_TRACE(test.event);
        const auto map = start_waiting_map(300ms);
        ASSERT_EQ(map->out.text(), kWaitingLines);
        EXPECT_TRUE(testing::is_top_level_window_of_this_process(end_session_window()));
        const UniqueHandle dispatcher = testing::deliver_control_event(test.event);
        ASSERT_TRUE(dispatcher);
        if (test.held) {
            EXPECT_FALSE(testing::signalled_within(dispatcher.get(), 150ms))
                << "returned while the session was still stopping";
        } else {
            EXPECT_TRUE(testing::signalled_within(dispatcher.get(), 150ms))
                << "held while the session was stopping";
        }
        // The command's end unregisters the handler: it must not wait for the handler that
        // waits for it.
        ASSERT_TRUE(testing::signalled_within(map->ended.get(), 3000ms))
            << "the command did not end after its stop";
        EXPECT_TRUE(testing::signalled_within(dispatcher.get(), 1000ms));
        if (test.event == kSessionEndEvent) {
            EXPECT_TRUE(testing::session_end_agreed(dispatcher.get()));
        }
        expect_stopped_in_full(*map);
    }
    EXPECT_EQ(end_session_window(), nullptr) << "the window goes with the handler";
}

TEST(MapConsoleWin32, ACancelledLogOffChangesNothing) {
    const auto map = start_waiting_map(0ms);
    ASSERT_EQ(map->out.text(), kWaitingLines);
    const UniqueHandle announcer = testing::send_session_end(end_session_window(), false);
    ASSERT_TRUE(announcer);
    EXPECT_TRUE(testing::signalled_within(announcer.get(), 1000ms));
    EXPECT_TRUE(testing::session_end_agreed(announcer.get()));
    EXPECT_FALSE(testing::signalled_within(map->ended.get(), 300ms)) << "the session went on";
    map->input.close_writer();  // end of input: the command stops as after Enter
    ASSERT_TRUE(testing::signalled_within(map->ended.get(), 3000ms));
    expect_stopped_in_full(*map);
}

// `map` held inside prepare (its look at the displays) until the test lets it go on.
struct PreparingMap {
    PipedStandardInput input;
    testing::SessionPlatform platform;
    testing::ConfigFolder config;
    fakes::CapturedOutput out;
    fakes::CapturedOutput err;
    UniqueHandle in_prepare{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle go_on{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle ended{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::expected<void, CommandError> result;
};

TEST(MapConsoleWin32, ACloseDuringPrepareStartsNothing) {
    const auto map = std::make_shared<PreparingMap>();
    map->config.save(testing::sized_config(std::nullopt));  // prepare enumerates
    map->platform.on_enumerate = [held = map.get()] {
        (void)::SetEvent(held->in_prepare.get());
        (void)::WaitForSingleObject(held->go_on.get(), 10000);
    };
    DetachableThread([map] {
        map->result = run_console_map(MapRequest{testing::kTargetId, std::nullopt}, map->platform,
                                      map->config.files, map->out, map->err);
        (void)::SetEvent(map->ended.get());
    }).detach();
    ASSERT_TRUE(testing::signalled_within(map->in_prepare.get(), 5000ms));

    const UniqueHandle dispatcher = testing::send_console_control_event(CTRL_CLOSE_EVENT);
    ASSERT_TRUE(dispatcher);
    EXPECT_FALSE(testing::signalled_within(dispatcher.get(), 150ms))
        << "a close returns only once the command has ended";
    (void)::SetEvent(map->go_on.get());
    ASSERT_TRUE(testing::signalled_within(map->ended.get(), 3000ms));
    EXPECT_TRUE(testing::signalled_within(dispatcher.get(), 1000ms));
    EXPECT_TRUE(map->result.has_value()) << debug_form(map->result.error());
    EXPECT_EQ(map->out.text(), "stopped\n");
    EXPECT_EQ(map->err.text(), "");
    EXPECT_EQ(map->platform.log(), std::vector<std::string>{"enumerate"})
        << "the session was started";
}

// A platform whose renderer never presents a first frame: its start waits, in real time, in the
// real renderer's start until that gives up or sees the stop request.
class BlockedStartPlatform final : public testing::SessionPlatform {
public:
    std::expected<RendererPart, std::string> start_renderer(const DisplayRecord& target,
                                                            const DisplayRecord& virtual_display,
                                                            StatusCallback status,
                                                            StopSignal& stop) override {
        note("start_renderer " + target.id + " <- " + virtual_display.id);
        (void)::SetEvent(in_start.get());
        auto handle = zarn::start_renderer(
            [](RendererThreadContext& context) -> RendererResult {
                while (!context.stop_flag->load()) {
                    std::this_thread::sleep_for(1ms);
                }
                return {};
            },
            std::move(status), RendererWaits{}, &stop);
        if (!handle) {
            return std::unexpected(std::move(handle.error()));
        }
        return std::unexpected(std::string("a first frame came"));
    }

    UniqueHandle in_start{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

TEST(MapConsoleWin32, AStopDuringTheStartUndoesItAndEndsWithinTheCloseBound) {
    constexpr DWORD kSessionEnd = 0x100;  // log-off or shutdown: WM_ENDSESSION at the window
    for (const DWORD event : {DWORD{CTRL_CLOSE_EVENT}, kSessionEnd, DWORD{CTRL_C_EVENT}}) {
        SCOPED_TRACE(event);
        // `map` held inside its start (the wait for the first frame).
        const auto map = run_map_on_own_thread<BlockedStartPlatform>();
        ASSERT_TRUE(testing::signalled_within(map->platform.in_start.get(), 5000ms));
        EXPECT_FALSE(testing::signalled_within(map->ended.get(), 200ms)) << "the start waits";

        const auto requested = std::chrono::steady_clock::now();
        const UniqueHandle dispatcher = event == kSessionEnd
                                            ? testing::send_session_end(end_session_window(), true)
                                            : testing::send_console_control_event(event);
        ASSERT_TRUE(dispatcher);
        ASSERT_TRUE(testing::signalled_within(map->ended.get(), kConsoleCloseWait))
            << "the start did not end within the time a close leaves";
        const auto took = std::chrono::steady_clock::now() - requested;
        EXPECT_LT(took, 2000ms) << "a renderer that answers its stop flag ends at once";
        EXPECT_TRUE(testing::signalled_within(dispatcher.get(), 1000ms));
        if (event == kSessionEnd) {
            EXPECT_TRUE(testing::session_end_agreed(dispatcher.get()));
        }
        EXPECT_TRUE(map->result.has_value()) << debug_form(map->result.error());
        EXPECT_EQ(map->out.text(), "stopped\n");
        EXPECT_EQ(map->err.text(), "");
        const auto log = map->platform.log();
        ASSERT_GE(log.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
                  (std::vector<std::string>{"release windows", "release device", "release gate",
                                            "sleep 750",
                                            "apply_saved_topology " + testing::kTargetId + " " +
                                                testing::kOtherId}))
            << "undone in reverse, the saved layout last";
    }
    EXPECT_EQ(end_session_window(), nullptr) << "the window goes with the handler";
}

TEST(MapConsoleWin32, ACloseOrASessionEndIsHeldNoLongerThanTheSystemGrants) {
    for (const bool session_end : {false, true}) {
        SCOPED_TRACE(session_end ? "session end" : "close");
        const auto map = start_waiting_map(kConsoleCloseWait + 1500ms);
        ASSERT_EQ(map->out.text(), kWaitingLines);
        const UniqueHandle dispatcher = session_end
                                            ? testing::send_session_end(end_session_window(), true)
                                            : testing::send_console_control_event(CTRL_CLOSE_EVENT);
        ASSERT_TRUE(dispatcher);
        EXPECT_FALSE(testing::signalled_within(dispatcher.get(), kConsoleCloseWait - 500ms));
        EXPECT_TRUE(testing::signalled_within(dispatcher.get(), 1500ms))
            << "the handler waited beyond its bound";
        EXPECT_NE(::WaitForSingleObject(map->ended.get(), 0), WAIT_OBJECT_0) << "still stopping";
        // With the handler gone the command's end does not wait at all.
        ASSERT_TRUE(testing::signalled_within(map->ended.get(), 3000ms));
        expect_stopped_in_full(*map);
    }
}

}  // namespace
}  // namespace zarn
