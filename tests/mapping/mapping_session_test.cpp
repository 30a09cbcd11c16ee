// Starting and stopping a mapping session against the fake platform: the exact order of calls,
// pauses and releases, the rollback of every failing step and the stop's error precedence.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "mapping_fixture.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;
using fakes::FakeSessionPlatform;
using testing::kOtherId;
using testing::kTargetId;
using testing::kVirtualId;
using Log = std::vector<std::string>;

const std::string kGate = "create_session_gate 3840x2160@240/1";
const std::string kWindows = "start_window_migration " + kTargetId + " -> " + kVirtualId;
const std::string kRenderer = "start_renderer " + kTargetId + " <- " + kVirtualId;
const std::string kSetMode = "set_display_mode " + kVirtualId + " 3840x2160";
const std::string kApply = "apply_saved_topology " + kTargetId + " " + kOtherId;

PreparedMapping default_mapping(std::string target_id = kTargetId) {
    return PreparedMapping{std::move(target_id), {3840, 2160, 240, 1}};
}

Log concat(std::initializer_list<Log> parts) {
    Log all;
    for (const Log& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

const Log kStartLog{"enumerate", kGate, "create_virtual_display", "enumerate", kWindows, kRenderer};
const Log kStopLog{"stop_renderer",
                   "release renderer",
                   "return_windows",
                   "release device",
                   "enumerate",
                   "sleep 750",
                   kApply,
                   "sleep 750",
                   "enumerate",
                   "finish_window_restore " + kTargetId,
                   "release windows",
                   "release gate"};

class MappingSessionTest : public ::testing::Test {
protected:
    std::expected<MappingSession, MappingError> start(
        PreparedMapping prepared = default_mapping()) {
        return start(platform, std::move(prepared));
    }
    std::expected<MappingSession, MappingError> start(
        FakeSessionPlatform& on, PreparedMapping prepared = default_mapping()) {
        auto status = make_status_callback([this](const RendererStatus& report) {
            if (const auto* rate = std::get_if<FrameRate>(&report)) {
                last_rate = rate->frames_per_second;
            }
        });
        callback = status;
        return start_mapping(on, std::move(prepared), std::move(status), no_stop);
    }

    testing::SessionPlatform platform;
    StopRequest no_stop;
    std::weak_ptr<const std::function<void(const RendererStatus&)>> callback;
    std::atomic<std::uint32_t> last_rate{0};
};

TEST_F(MappingSessionTest, StartsInOrderAndStopsInOrder) {
    auto session = start(default_mapping(testing::kTargetId));
    ASSERT_TRUE(session.has_value()) << session.error().display();
    EXPECT_EQ(platform.log(), kStartLog);
    EXPECT_EQ(session->virtual_display_id(), kVirtualId);
    EXPECT_EQ(session->saved_topology(),
              (std::vector<DisplayRecord>{testing::target_display(), testing::other_display()}));
    EXPECT_TRUE(session->holds_parts());

    // The renderer holds the callback; reports reach the caller.
    EXPECT_FALSE(callback.expired());
    platform.report(FrameRate{59});
    EXPECT_EQ(last_rate, 59u);

    platform.clear_log();
    const auto stopped = stop_mapping(*session);
    EXPECT_TRUE(stopped.has_value()) << stopped.error().display();
    EXPECT_EQ(platform.log(), kStopLog);
    EXPECT_TRUE(callback.expired());
    EXPECT_FALSE(session->holds_parts());

    // A second stop, and the drop after it, do nothing: no pause, no topology change.
    platform.clear_log();
    EXPECT_TRUE(stop_mapping(*session).has_value());
    { auto dropped = std::move(*session); }
    EXPECT_EQ(platform.log(), Log{});
}

TEST_F(MappingSessionTest, TargetIdIsKeptAsEnumerated) {
    std::string typed = kTargetId;
    for (char& c : typed) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    auto session = start(default_mapping(typed));
    ASSERT_TRUE(session.has_value()) << session.error().display();
    EXPECT_EQ(session->target_id(), kTargetId);
}

// The virtual display's arrival moved the target: the session keeps where it lies now, where
// the mirror window covers it, not where it lay before the start.
TEST_F(MappingSessionTest, TargetDesktopIsWhereTheTargetLiesOnceTheVirtualDisplayIsActive) {
    const DisplayRecord moved = testing::move_target_when_virtual_display_arrives(platform);
    auto session = start();
    ASSERT_TRUE(session.has_value()) << session.error().display();
    EXPECT_EQ(session->target_desktop(), moved.rect);
    MappingSession kept = std::move(*session);
    EXPECT_EQ(kept.target_desktop(), moved.rect);
    EXPECT_EQ(session->target_desktop(), DisplayRect{});
}

TEST_F(MappingSessionTest, DropStopsAndMovedFromHoldsNothing) {
    auto session = start(platform);
    ASSERT_TRUE(session.has_value());
    MappingSession moved = std::move(*session);
    EXPECT_FALSE(session->holds_parts());
    EXPECT_TRUE(session->virtual_display_id().empty());
    platform.clear_log();
    { auto moved_from = std::move(session); }  // the moved-from record
    EXPECT_EQ(platform.log(), Log{});

    MappingSession assigned;
    assigned = std::move(moved);
    EXPECT_EQ(platform.log(), Log{});
    { MappingSession dropped = std::move(assigned); }
    EXPECT_EQ(platform.log(), kStopLog);
    EXPECT_TRUE(callback.expired());
}

// What a start's unwind can fail to undo, and the texts that name it.
const std::string kRefused = "SetWindowPos restore failed: Access is denied. (0x80070005)";
const DisplayError kApplyFailed{"could not apply saved physical topology: status -1"};
const std::string kWindowsLeft =
    "windows were not moved back from the virtual display: " + kRefused;
const std::string kLayoutLeft =
    "the saved display layout was not re-applied: " + kApplyFailed.message;
const Log kDeviceDown{"release device", "release gate"};
const Log kUnwindGuard{"sleep 750", kApply};

// A failure undoes what was done in reverse and names after its error what the unwind could not
// undo: the windows its own return left on the virtual display, then the saved layout not
// re-applied (the windows that the migration's own rollback left are in the windows step's
// message already).
TEST_F(MappingSessionTest, EveryFailingStepRollsBackInOrder) {
    const DisplayError enumeration_failed{"QueryDisplayConfig failed with Win32 error 31"};
    const std::string no_frame = "renderer did not present a first frame within 10 seconds";
    const Log rollback_guard{"sleep 750", kApply};
    struct Case {
        const char* name;
        std::function<void(FakeSessionPlatform&)> arrange;
        MappingError error;
        Log log;
    };
    const Case cases[] = {
        {"enumeration",
         [&](FakeSessionPlatform& p) {
             p.enumerations.push_back(std::unexpected(enumeration_failed));
         },
         {MappingStage::target, enumeration_failed.message},
         {"enumerate"}},
        {"target missing",
         [](FakeSessionPlatform& p) { p.displays.erase(p.displays.begin()); },
         {MappingStage::target, "active display id not found: " + kTargetId},
         {"enumerate"}},
        {"gate",
         [](FakeSessionPlatform& p) {
             p.gate_error = "another ZARN mapping session is already running";
         },
         {MappingStage::session_gate, "another ZARN mapping session is already running"},
         concat({{"enumerate", kGate}, rollback_guard})},
        {"device",
         [](FakeSessionPlatform& p) {
             p.device_error =
                 SystemError{static_cast<std::int32_t>(0x80070490), "Element not found."};
         },
         {MappingStage::device, "Element not found. (0x80070490)"},
         concat({{"enumerate", kGate, "create_virtual_display", "release gate"}, rollback_guard})},
        {"mode",
         [](FakeSessionPlatform& p) {
             p.virtual_display = testing::virtual_display_record(1920, 1080);
             p.set_mode_error = DisplayError{"\\\\.\\DISPLAY3 does not expose requested mode"};
         },
         {MappingStage::mode, "\\\\.\\DISPLAY3 does not expose requested mode"},
         concat({{"enumerate", kGate, "create_virtual_display", "enumerate", kSetMode,
                  "release device", "release gate"},
                 rollback_guard})},
        {"activation enumeration",
         [&](FakeSessionPlatform& p) {
             p.enumerations.push_back(p.displays);
             p.enumerations.push_back(std::unexpected(enumeration_failed));
         },
         {MappingStage::topology, enumeration_failed.message},
         concat({{"enumerate", kGate, "create_virtual_display", "enumerate", "release device",
                  "release gate"},
                 rollback_guard})},
        {"windows, with the return of those moved so far failing as well",
         [](FakeSessionPlatform& p) {
             p.windows_error = "GetWindowRect failed: denied";
             p.windows_rollback_error = "SetWindowPos restore failed: denied";
         },
         {MappingStage::windows,
          "GetWindowRect failed: denied; rollback was incomplete: SetWindowPos restore failed: "
          "denied"},
         concat({{"enumerate", kGate, "create_virtual_display", "enumerate", kWindows,
                  "release device", "release gate"},
                 rollback_guard})},
        {"first frame",
         [](FakeSessionPlatform& p) {
             p.renderer_error = "renderer did not present a first frame within 10 seconds";
         },
         {MappingStage::first_frame, "renderer did not present a first frame within 10 seconds"},
         concat({kStartLog,
                 {"return_windows", "release windows", "release device", "release gate"},
                 rollback_guard})},
        {"gate: the layout",
         [&](FakeSessionPlatform& p) {
             p.gate_error = "another ZARN mapping session is already running";
             p.apply_error = kApplyFailed;
         },
         {MappingStage::session_gate,
          "another ZARN mapping session is already running",
          {kLayoutLeft}},
         concat({{"enumerate", kGate}, kUnwindGuard})},
        {"device: the layout",
         [&](FakeSessionPlatform& p) {
             p.device_error =
                 SystemError{static_cast<std::int32_t>(0x80070490), "Element not found."};
             p.apply_error = kApplyFailed;
         },
         {MappingStage::device, "Element not found. (0x80070490)", {kLayoutLeft}},
         concat({{"enumerate", kGate, "create_virtual_display", "release gate"}, kUnwindGuard})},
        {"windows: the rollback's own windows in the message, the layout apart",
         [&](FakeSessionPlatform& p) {
             p.windows_error = "GetWindowRect failed: denied";
             p.windows_rollback_error = kRefused;
             p.apply_error = kApplyFailed;
         },
         {MappingStage::windows,
          "GetWindowRect failed: denied; rollback was incomplete: " + kRefused,
          {kLayoutLeft}},
         concat({{"enumerate", kGate, "create_virtual_display", "enumerate", kWindows},
                 kDeviceDown,
                 kUnwindGuard})},
        {"first frame: windows and layout",
         [&](FakeSessionPlatform& p) {
             p.renderer_error = no_frame;
             p.return_error = kRefused;
             p.apply_error = kApplyFailed;
         },
         {MappingStage::first_frame, no_frame, {kWindowsLeft, kLayoutLeft}},
         concat({kStartLog, {"return_windows", "release windows"}, kDeviceDown, kUnwindGuard})},
        {"first frame: windows only",
         [&](FakeSessionPlatform& p) {
             p.renderer_error = no_frame;
             p.return_error = kRefused;
         },
         {MappingStage::first_frame, no_frame, {kWindowsLeft}},
         concat({kStartLog, {"return_windows", "release windows"}, kDeviceDown, kUnwindGuard})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SessionPlatform platform;
        c.arrange(platform);
        auto session = start(platform);
        ASSERT_FALSE(session.has_value());
        EXPECT_EQ(session.error(), c.error);
        EXPECT_EQ(platform.log(), c.log);
        EXPECT_TRUE(callback.expired()) << "nothing holds the callback after a failed start";
    }
}

TEST_F(MappingSessionTest, WaitForTheVirtualDisplay) {
    const Log before_wait{"enumerate", kGate, "create_virtual_display"};
    const Log after_wait{kWindows, kRenderer};
    {
        SCOPED_TRACE("wrong size, then right after one mode change");
        testing::SessionPlatform platform;
        platform.virtual_display = testing::virtual_display_record(1920, 1080);
        auto session = start(platform);
        ASSERT_TRUE(session.has_value()) << session.error().display();
        EXPECT_EQ(
            platform.log(),
            concat({before_wait, {"enumerate", kSetMode, "sleep 100", "enumerate"}, after_wait}));
    }
    {
        SCOPED_TRACE("never the right size: one mode change, then the deadline");
        testing::SessionPlatform platform;
        platform.virtual_display = testing::virtual_display_record(1920, 1080);
        platform.mode_change_takes_effect = false;
        auto session = start(platform);
        ASSERT_FALSE(session.has_value());
        EXPECT_EQ(session.error(),
                  (MappingError{MappingStage::topology,
                                "virtual source became 1920x1080 but 3840x2160 was requested"}));
        const Log log = platform.log();
        EXPECT_EQ(std::count(log.begin(), log.end(), kSetMode), 1);
        EXPECT_EQ(platform.slept, 15s + 750ms);
    }
    {
        SCOPED_TRACE("none within 15 s of the device's creation");
        testing::SessionPlatform platform;
        platform.virtual_shows_after.reset();
        platform.device_creation_time = 10s;
        auto session = start(platform);
        ASSERT_FALSE(session.has_value());
        EXPECT_EQ(session.error(),
                  (MappingError{MappingStage::topology,
                                "ZARN virtual display did not become active within 15 seconds"}));
        const Log log = platform.log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "enumerate"), 1 + 151);
        EXPECT_EQ(std::count(log.begin(), log.end(), "sleep 100"), 150);
        EXPECT_EQ(platform.clock.time_since_epoch(), 10s + 15s + 750ms);
    }
    {
        SCOPED_TRACE("shows after a few passes");
        testing::SessionPlatform platform;
        platform.virtual_shows_after = 3;
        auto session = start(platform);
        ASSERT_TRUE(session.has_value()) << session.error().display();
        EXPECT_EQ(platform.slept, 300ms);
    }
    {
        SCOPED_TRACE("two virtual displays fail at once");
        testing::SessionPlatform platform;
        DisplayRecord second = testing::virtual_display_record();
        second.id += "2";
        platform.enumerations.push_back(platform.displays);
        platform.enumerations.push_back(std::vector<DisplayRecord>{
            testing::target_display(), testing::virtual_display_record(), second});
        auto session = start(platform);
        ASSERT_FALSE(session.has_value());
        EXPECT_EQ(session.error(),
                  (MappingError{MappingStage::topology,
                                "more than one active ZARN virtual display exists"}));
        EXPECT_EQ(platform.slept, 750ms);  // only the rollback's pause
    }
    {
        SCOPED_TRACE("target gone while waiting");
        testing::SessionPlatform platform;
        platform.enumerations.push_back(platform.displays);
        platform.enumerations.push_back(std::vector<DisplayRecord>{
            testing::other_display(), testing::virtual_display_record()});
        auto session = start(platform);
        ASSERT_FALSE(session.has_value());
        EXPECT_EQ(session.error(), (MappingError{MappingStage::target,
                                                 "active display id not found: " + kTargetId}));
    }
}

TEST_F(MappingSessionTest, StopDuringTheStartUnwindsInOrderWithinTheCloseBound) {
    // The time a console close leaves the process (the system's 5 s, less the handler's margin);
    // the unwind runs inside it.
    constexpr auto kCloseBound = 4500ms;
    const Log unwind_guard{"sleep 750", kApply};
    const Log gate_up{"enumerate", kGate};
    const Log device_up{"enumerate", kGate, "create_virtual_display"};
    const Log device_down{"release device", "release gate"};
    Log polls;  // the activation poll: a pass every 100 ms until the stop at 1 s
    for (int pass = 0; pass < 10; ++pass) {
        polls.insert(polls.end(), {"enumerate", "sleep 100"});
    }
    // At a moment of the clock, or while a call runs (the start sees it once the call returned).
    using Request = std::function<void(FakeSessionPlatform&, fakes::ClockStop&)>;
    const auto at = [](std::chrono::milliseconds moment) -> Request {
        return [moment](FakeSessionPlatform&, fakes::ClockStop& stop) {
            stop.at = SessionPlatform::Clock::time_point{} + moment;
        };
    };
    const auto during = [](std::string call, int nth = 1) -> Request {
        return [call, nth](FakeSessionPlatform& p, fakes::ClockStop& stop) {
            p.on_call = [&stop, call, nth, seen = 0](const std::string& entry) mutable {
                if (entry == call && ++seen == nth) {
                    stop.request_now();
                }
            };
        };
    };
    struct Case {
        const char* name;
        std::function<void(FakeSessionPlatform&)> arrange;
        Request request;
        Log log;
    };
    const auto nothing = [](FakeSessionPlatform&) {};
    const Case cases[] = {
        {"before the start", nothing, at(0ms), {}},
        {"while the target is looked up", nothing, during("enumerate"), {"enumerate"}},
        {"while the gate is created", nothing, during(kGate),
         concat({gate_up, {"release gate"}, unwind_guard})},
        {"while the device's report is awaited",
         [](FakeSessionPlatform& p) { p.device_creation_time = 3s; }, at(1s),
         concat({device_up, {"release gate"}, unwind_guard})},
        {"when the device was created", nothing, during("create_virtual_display"),
         concat({device_up, device_down, unwind_guard})},
        {"when the virtual display showed", nothing, during("enumerate", 2),
         concat({device_up, {"enumerate"}, device_down, unwind_guard})},
        {"during the activation poll",
         [](FakeSessionPlatform& p) { p.virtual_shows_after.reset(); }, at(1s),
         concat({device_up, polls, device_down, unwind_guard})},
        {"while the windows are moved", [](FakeSessionPlatform& p) { p.migration_time = 3s; },
         at(1s), concat({device_up, {"enumerate", kWindows}, device_down, unwind_guard})},
        {"when the windows were moved", nothing, during(kWindows),
         concat({device_up,
                 {"enumerate", kWindows, "return_windows", "release windows"},
                 device_down,
                 unwind_guard})},
        {"while the first frame is awaited",
         [](FakeSessionPlatform& p) { p.first_frame_time = 3s; }, at(1s),
         concat({kStartLog, {"return_windows", "release windows"}, device_down, unwind_guard})},
        {"when the first frame came", nothing, during(kRenderer),
         concat({kStartLog,
                 {"release renderer", "return_windows", "release windows"},
                 device_down,
                 unwind_guard})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SessionPlatform platform;
        fakes::ClockStop stop(platform);
        c.arrange(platform);
        c.request(platform, stop);
        auto status = make_status_callback([](const RendererStatus&) {});
        callback = status;
        auto session = start_mapping(platform, default_mapping(), std::move(status), stop);
        platform.on_call = nullptr;
        ASSERT_FALSE(session.has_value());
        EXPECT_EQ(session.error().stage, MappingStage::stopped) << session.error().display();
        EXPECT_EQ(session.error().not_undone, Log{}) << "the unwind undid everything";
        EXPECT_EQ(platform.log(), c.log);
        EXPECT_TRUE(callback.expired()) << "nothing holds the callback after a stopped start";
        ASSERT_TRUE(stop.at.has_value());
        EXPECT_LE(platform.clock - *stop.at, kCloseBound) << "from the request to the end";
    }
}

// A stop during the start whose unwind cannot undo everything still ends as stopped, naming what
// it left, with the error, in the unwind's order: the windows not returned (by the unwind, or by
// the migration's own rollback), then the saved layout not re-applied.
TEST_F(MappingSessionTest, StoppedStartKeepsWhatItsUnwindCouldNotUndo) {
    struct Case {
        const char* name;
        std::function<void(FakeSessionPlatform&)> arrange;
        Log not_undone;
        Log log;
    };
    const Case cases[] = {
        {"while the first frame is awaited: windows and layout",
         [&](FakeSessionPlatform& p) {
             p.first_frame_time = 3s;
             p.return_error = kRefused;
             p.apply_error = kApplyFailed;
         },
         {kWindowsLeft, kLayoutLeft},
         concat({kStartLog, {"return_windows", "release windows"}, kDeviceDown, kUnwindGuard})},
        {"while the windows are moved: the migration's own return",
         [&](FakeSessionPlatform& p) {
             p.migration_time = 3s;
             p.windows_rollback_error = kRefused;
         },
         {kWindowsLeft},
         concat({{"enumerate", kGate, "create_virtual_display", "enumerate", kWindows},
                 kDeviceDown,
                 kUnwindGuard})},
        {"while the device's report is awaited: the layout",
         [&](FakeSessionPlatform& p) {
             p.device_creation_time = 3s;
             p.apply_error = kApplyFailed;
         },
         {kLayoutLeft},
         concat({{"enumerate", kGate, "create_virtual_display", "release gate"}, kUnwindGuard})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SessionPlatform platform;
        fakes::ClockStop stop(platform);
        c.arrange(platform);
        stop.at = SessionPlatform::Clock::time_point{} + 1s;
        auto session = start_mapping(platform, default_mapping(), nullptr, stop);
        ASSERT_FALSE(session.has_value());
        EXPECT_EQ(session.error().stage, MappingStage::stopped) << session.error().display();
        EXPECT_EQ(session.error().not_undone, c.not_undone);
        EXPECT_EQ(platform.log(), c.log);
    }
}

TEST_F(MappingSessionTest, StopReportsOneErrorByPrecedence) {
    const std::string removal_timeout =
        "virtual source stayed active after its device handle closed";
    struct Case {
        const char* name;
        bool renderer_fails;  // R
        bool return_fails;    // B
        bool finish_fails;    // F
        bool apply_fails;     // T
        bool stays_active;    // M
        MappingError error;
    };
    const Case cases[] = {
        {"removal only", false, false, false, false, true, {MappingStage::remove, removal_timeout}},
        {"topology over removal",
         false,
         false,
         false,
         true,
         true,
         {MappingStage::topology_restore, "could not apply saved physical topology: status -1"}},
        {"renderer over topology",
         true,
         false,
         false,
         true,
         true,
         {MappingStage::renderer_stop, "renderer did not stop within 2 seconds"}},
        {"return over renderer",
         true,
         true,
         false,
         true,
         true,
         {MappingStage::windows_restore, "window return failed"}},
        {"final restore over return",
         true,
         true,
         true,
         true,
         true,
         {MappingStage::windows_restore, "final SetWindowPlacement failed"}},
        {"final restore alone",
         false,
         false,
         true,
         false,
         false,
         {MappingStage::windows_restore, "final SetWindowPlacement failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SessionPlatform platform;
        auto session = start(platform);
        ASSERT_TRUE(session.has_value());
        if (c.renderer_fails) {
            platform.stop_error = "renderer did not stop within 2 seconds";
        }
        if (c.return_fails) {
            platform.return_error = "window return failed";
        }
        if (c.finish_fails) {
            platform.finish_error = "final SetWindowPlacement failed";
        }
        if (c.apply_fails) {
            platform.apply_error =
                DisplayError{"could not apply saved physical topology: status -1"};
        }
        platform.virtual_stays = c.stays_active;
        platform.clear_log();
        const auto clock_before = platform.clock;
        const auto stopped = stop_mapping(*session);
        ASSERT_FALSE(stopped.has_value());
        EXPECT_EQ(stopped.error(), c.error);

        // Every step ran, and everything was released.
        const Log log = platform.log();
        for (const char* step : {"stop_renderer", "return_windows", "release device",
                                 "finish_window_restore", "release gate"}) {
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& entry) {
                return entry.starts_with(step);
            })) << step;
        }
        EXPECT_FALSE(session->holds_parts());
        // The removal wait lasts 15 s; a failed re-apply skips the second pause.
        const auto waited = platform.clock - clock_before;
        EXPECT_EQ(waited, (c.stays_active ? 15s : 0s) + (c.apply_fails ? 750ms : 1500ms));
        EXPECT_TRUE(stop_mapping(*session).has_value()) << "a second stop does nothing";
    }
}

TEST_F(MappingSessionTest, StopWithoutTheTargetAfterRestoreFailsTheFinalRestore) {
    auto session = start(platform);
    ASSERT_TRUE(session.has_value());
    platform.displays = {testing::other_display()};
    platform.clear_log();
    const auto stopped = stop_mapping(*session);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(),
              (MappingError{MappingStage::windows_restore,
                            "restored target display could not be resolved by stable ID"}));
    const Log log = platform.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "finish_window_restore none"), log.end());
}

TEST_F(MappingSessionTest, RemovalWaitEndsOnAnEnumerationFailure) {
    auto session = start(platform);
    ASSERT_TRUE(session.has_value());
    platform.enumerations.push_back(std::unexpected(DisplayError{"QueryDisplayConfig failed"}));
    const auto stopped = stop_mapping(*session);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), (MappingError{MappingStage::remove, "QueryDisplayConfig failed"}));
}

}  // namespace
}  // namespace zarn
