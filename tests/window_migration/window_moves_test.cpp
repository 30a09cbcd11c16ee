/*
 * Exercises the window-migration code against the fake window system of the Desktop fixture. It
 * covers which top-level windows count as candidates and what their records hold, the identity
 * check, the readers' error texts, the clock-driven waits, the clamped origin translation, and
 * migrate_window for normal and maximised windows. Each test adds windows through a change lambda
 * on a FakeWindow, runs the code under test, then reads back the fake's window state, call
 * counters and fake clock. Table-driven loops call reset_desktop before each case so no window or
 * counter carries over, and SCOPED_TRACE names the failing case.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "desktop_fixture.hpp"
#include "window_migration/window_migration.hpp"
#include "window_migration/window_moves.hpp"

namespace zarn {
namespace {

using fakes::FakeWindowSystem;
using testing_support::Desktop;
using testing_support::FakeWindow;
using testing_support::WindowCall;

// Adds nothing to Desktop; it only groups the filter tests under their own name.
class CandidateFilter : public Desktop {};

// One table row: a trace name, a change applied to a fresh window, and the expected flag, which
// means "kept as a candidate" here and "recorded as snapped" in RecordsWhetherAWindowIsSnapped.
struct FilterCase {
    const char* name;
    std::function<void(FakeWindow&)> change;
    bool candidate;
};

// Each row changes one property of an otherwise ordinary window at 100,100,500,400 on the target,
// so a row that flips the result pins that property as the reason.
TEST_F(CandidateFilter, SkipsAndKeepsWindowsByTheTests) {
    // Class names match case-sensitively, so "progman" stays. The app-window style outweighs both
    // the tool-window and the non-activating styles. "mostly on the virtual display" has 600 of
    // its 700 px of width at negative x and is dropped. A zero-width rectangle or one whose bottom
    // lies above its top is dropped. A window that disappears between reads is skipped rather than
    // failing the enumeration.
    const std::vector<FilterCase> cases = {
        {"normal window", [](FakeWindow&) {}, true},
        {"hidden", [](FakeWindow& w) { w.visible = false; }, false},
        {"desktop window", [](FakeWindow& w) { w.handle = FakeWindowSystem::kDesktop; }, false},
        {"thread id 0", [](FakeWindow& w) { w.thread_id = 0; }, false},
        {"own process", [](FakeWindow& w) { w.process_id = FakeWindowSystem::kOwnProcessId; },
         false},
        {"other monitor", [](FakeWindow& w) { w.normal = {2000, 10, 2400, 300}; }, false},
        {"mostly on the virtual display", [](FakeWindow& w) { w.normal = {-600, 0, 100, 300}; },
         false},
        {"minimised", [](FakeWindow& w) { w.minimized = true; }, false},
        {"taskbar", [](FakeWindow& w) { w.class_name = u"Shell_TrayWnd"; }, false},
        {"secondary taskbar", [](FakeWindow& w) { w.class_name = u"Shell_SecondaryTrayWnd"; },
         false},
        {"restarted shell", [](FakeWindow& w) { w.class_name = u"Progman"; }, false},
        {"desktop worker", [](FakeWindow& w) { w.class_name = u"WorkerW"; }, false},
        {"class differing in case", [](FakeWindow& w) { w.class_name = u"progman"; }, true},
        {"cloaked", [](FakeWindow& w) { w.cloak_value = 1; }, false},
        {"cloak query failing",
         [](FakeWindow& w) {
             // A failed cloak query is ignored although the value it left says cloaked, so the
             // window stays a candidate.
             w.cloak_hresult = fakes::kENotImpl;
             w.cloak_value = 1;
         },
         true},
        {"tool window", [](FakeWindow& w) { w.ex_style = kWsExToolWindow; }, false},
        {"non-activating", [](FakeWindow& w) { w.ex_style = kWsExNoActivate; }, false},
        {"tool window with app window",
         [](FakeWindow& w) { w.ex_style = kWsExToolWindow | kWsExNoActivate | kWsExAppWindow; },
         true},
        {"empty rectangle", [](FakeWindow& w) { w.normal = {100, 100, 100, 400}; }, false},
        {"flat rectangle", [](FakeWindow& w) { w.normal = {100, 100, 400, 99}; }, false},
        // Closed after its extended style was read: the rectangle read fails, IsWindow says gone.
        {"gone before its rectangle is read", [](FakeWindow& w) { w.vanish_after_calls = 7; },
         false},
        {"gone before its placement is read", [](FakeWindow& w) { w.vanish_after_calls = 8; },
         false},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty desktop, so the one added window is the only possible
        // result.
        reset_desktop();
        const WindowHandle window = add({100, 100, 500, 400}, c.change);
        const auto found = enumerate_candidate_windows(*fake, target);
        // The error text is streamed so a failing enumeration shows its reason, not just a false
        // has_value.
        ASSERT_TRUE(found.has_value()) << found.error();
        EXPECT_EQ(found->size(), c.candidate ? 1u : 0u);
        // Guarded so front() is not called on an empty result after the size check has already
        // failed.
        if (c.candidate && found->size() == 1) {
            EXPECT_EQ(found->front().hwnd, window);
        }
    }
}

TEST_F(CandidateFilter, RecordsEveryField) {
    const WindowHandle window = add({100, 50, 900, 650}, [](FakeWindow& w) {
        // The class name goes through a UTF-16 to UTF-8 conversion; the lone surrogate must come
        // out as the three-byte replacement character instead of failing the record.
        w.class_name = u"Editor\xD800";  // a lone surrogate
        w.process_id = 77;
        w.thread_id = 88;
    });
    const WindowHandle maximized = add_maximized({200, 200, 600, 600});
    const auto found = enumerate_candidate_windows(*fake, target);
    ASSERT_TRUE(found.has_value());
    // Records come back in the order the windows were added, so index 0 is the plain window and
    // index 1 the maximised one.
    ASSERT_EQ(found->size(), 2u);
    const MigratedWindow& w = (*found)[0];
    EXPECT_EQ(w.hwnd, window);
    EXPECT_EQ(w.class_name, "Editor\xEF\xBF\xBD");
    EXPECT_EQ(w.process_id, 77u);
    EXPECT_EQ(w.thread_id, 88u);
    EXPECT_EQ(w.outer_rect, (DisplayRect{100, 50, 900, 650}));
    // 44 is the byte size of the Win32 WINDOWPLACEMENT structure, which that API expects in its
    // length field.
    EXPECT_EQ(w.placement.length, 44u);
    EXPECT_EQ(w.placement.normal_position, (DisplayRect{100, 50, 900, 650}));
    EXPECT_FALSE(w.was_maximized);
    EXPECT_FALSE(w.moved);
    const MigratedWindow& m = (*found)[1];
    EXPECT_EQ(m.hwnd, maximized);
    EXPECT_TRUE(m.was_maximized);
    // A maximised window's outer rectangle is the frame as read, overhanging the 1920 by 1080
    // target by 4 px on each side; its normal rectangle stays in the placement.
    EXPECT_EQ(m.outer_rect, (DisplayRect{-4, -4, 1924, 1084}));
    EXPECT_EQ(m.placement.show_cmd, kSwShowMaximized);
}

// Snapped ("arranged") windows: told by IsWindowArranged or, where the system lacks it, by a
// normal rectangle that differs from the outer one once both are in screen coordinates.
TEST_F(CandidateFilter, RecordsWhetherAWindowIsSnapped) {
    // Both snapped rectangles lie inside the work area set below, which starts at y 40.
    const DisplayRect left_half{0, 40, 960, 1080};
    const DisplayRect lower_right_quarter{960, 560, 1920, 1080};
    // A maximised window is not reported as snapped even after a snap. The tool window's normal
    // rectangle is already in screen coordinates, so the fallback must not take the 40 px
    // work-area shift for a snap.
    const std::vector<FilterCase> cases = {
        {"normal window", [](FakeWindow&) {}, false},
        {"snapped to the left half", [&](FakeWindow& w) { w.arranged = left_half; }, true},
        {"snapped to a quarter", [&](FakeWindow& w) { w.arranged = lower_right_quarter; }, true},
        {"maximised", [](FakeWindow& w) { w.maximized = true; }, false},
        {"maximised after a snap",
         [&](FakeWindow& w) {
             w.arranged = left_half;
             w.maximized = true;
         },
         false},
        {"tool window with app window",
         [](FakeWindow& w) { w.ex_style = kWsExToolWindow | kWsExAppWindow; }, false},
    };
    // Every case runs once with IsWindowArranged and once without it, so the rectangle-comparison
    // fallback must give the same answers.
    for (const bool call_missing : {false, true}) {
        for (const FilterCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (call_missing ? ", no call" : ""));
            reset_desktop();
            // A taskbar on top: placements are 40 px above the screen coordinates.
            fake->set_work_area(target, {0, 40, 1920, 1080});
            if (call_missing) {
                fake->remove_arranged_call();
            }
            // With the work area 40 px down, this screen rectangle reads as 300,160,1100,760 in
            // the placement, which the snapped cases check below.
            const WindowHandle window = add({300, 200, 1100, 800}, c.change);
            const MigratedWindow found = record_of(window);
            EXPECT_EQ(found.was_arranged, c.candidate);
            if (c.candidate) {
                // A snapped window's outer rectangle is the snapped one, while its placement keeps
                // the pre-snap normal rectangle with show_cmd normal.
                EXPECT_EQ(found.outer_rect, *fake->window(window)->arranged);
                EXPECT_EQ(found.placement.normal_position, (DisplayRect{300, 160, 1100, 760}));
                EXPECT_EQ(found.placement.show_cmd, kSwShowNormal);
            }
        }
    }
}

TEST_F(CandidateFilter, ShellWindowIsSkipped) {
    // The shell window covers the whole target and would otherwise qualify, so the empty result
    // comes only from its being the shell window.
    const WindowHandle shell = add({0, 0, 1920, 1080});
    fake->set_shell_window(shell);
    const auto found = enumerate_candidate_windows(*fake, target);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->empty());
    // The desktop and shell windows are read once per enumeration, not per window.
    add({10, 10, 300, 300});
    add({20, 20, 300, 300});
    // Counters are cleared so the counts below cover only the second enumeration, which sees three
    // windows.
    fake->reset_counters();
    (void)enumerate_candidate_windows(*fake, target);
    EXPECT_EQ(fake->calls(WindowCall::shell_window), 1);
    EXPECT_EQ(fake->calls(WindowCall::desktop_window), 1);
}

// A window that is still alive but fails a read stops the whole enumeration, unlike one that
// vanished mid-read; the message names that window's process id and class.
TEST_F(CandidateFilter, ReadFailuresOfALiveWindowFailTheEnumeration) {
    add({10, 10, 300, 300});
    add({100, 100, 500, 400}, [](FakeWindow& w) {
        w.process_id = 31;
        w.class_name = u"Grid";
        // The fake fails the call with last error 5; the message shows it as a number and as the
        // HRESULT built from it, 0x80070005.
        w.failures[WindowCall::window_rect] = 5;
    });
    auto found = enumerate_candidate_windows(*fake, target);
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(),
              "GetWindowRect failed for pid 31 class Grid: fake error 5 (0x80070005)");

    reset_desktop();
    add({100, 100, 500, 400}, [](FakeWindow& w) {
        w.process_id = 32;
        w.class_name = u"Sheet";
        // Even a last error of 0 fails the placement read, whereas SetWindowPos and EnumWindows
        // take a 0 last error as success.
        w.failures[WindowCall::window_placement] = 0;
    });
    found = enumerate_candidate_windows(*fake, target);
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(),
              "GetWindowPlacement failed for pid 32 class Sheet: fake error 0 (0x00000000)");
}

TEST_F(CandidateFilter, EnumerationFailureCountsOnlyWithALastError) {
    add({10, 10, 300, 300});
    // EnumWindows reporting failure with last error 0 counts as success, and the window already
    // seen is still returned.
    fake->fail_enumeration(0);
    auto found = enumerate_candidate_windows(*fake, target);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->size(), 1u);
    // 1400 is 0x578, hence the HRESULT 0x80070578 in the message.
    fake->fail_enumeration(1400);
    found = enumerate_candidate_windows(*fake, target);
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(), "EnumWindows failed: fake error 1400 (0x80070578)");
}

// A record matches only while its handle is alive and the thread id, process id and class all
// still agree.
TEST_F(Desktop, SameWindowComparesHandleThreadProcessAndClass) {
    const WindowHandle window = add({10, 10, 300, 300});
    const MigratedWindow record = record_of(window);
    EXPECT_TRUE(is_same_window(*fake, record));
    const std::vector<std::function<void(FakeWindow&)>> changes = {
        [](FakeWindow& w) { w.thread_id += 1; },
        [](FakeWindow& w) { w.process_id += 1; },
        [](FakeWindow& w) { w.class_name = u"appwindow"; },
    };
    for (const auto& change : changes) {
        // Each change goes to a fresh window whose record is taken first, so record and live
        // window differ in that one field only.
        const WindowHandle reused = add({10, 10, 300, 300});
        MigratedWindow copy = record_of(reused);
        fake->edit(reused, change);
        EXPECT_FALSE(is_same_window(*fake, copy));
    }
    // Once the handle is gone the check fails although the record is unchanged.
    fake->remove_window(window);
    EXPECT_FALSE(is_same_window(*fake, record));
}

TEST_F(Desktop, ReadersNameTheCallAndTheWindow) {
    const WindowHandle window = add({10, 10, 300, 300}, [](FakeWindow& w) {
        w.failures[WindowCall::window_rect] = 5;
        w.failures[WindowCall::window_placement] = 6;
    });
    // The record is filled by hand, so the message context comes from the record's pid, class and
    // maximised flag, not from the live window.
    MigratedWindow record;
    record.hwnd = window;
    record.process_id = 9;
    record.class_name = "X";
    // These readers append the context in parentheses, unlike the enumeration's "for pid ... class
    // ..." form.
    EXPECT_EQ(read_window_rect(*fake, record).error(),
              "GetWindowRect failed: fake error 5 (0x80070005) (pid 9, class X, maximized=false)");
    record.was_maximized = true;
    EXPECT_EQ(read_window_placement(*fake, record).error(),
              "GetWindowPlacement failed: fake error 6 (0x80070006) (pid 9, class X, "
              "maximized=true)");
}

TEST_F(Desktop, WaitDeadlineComesFromTheClock) {
    const WindowHandle window = add({10, 10, 300, 300});
    const MigratedWindow record = record_of(window);
    // The window stays on the target, so the wait runs to its deadline: 75 polls in 1500 ms of
    // fake time is one poll per 20 ms.
    EXPECT_FALSE(wait_for_monitor(services, record, virtual_monitor));
    EXPECT_EQ(fake->elapsed(), std::chrono::milliseconds(1500));
    EXPECT_EQ(fake->polls(), 75);
    // Sleep(20) lasting 31 ms: fewer polls, the same deadline.
    fake->set_sleep_overrun(std::chrono::milliseconds(11));
    const auto before = fake->elapsed();
    const int polls_before = fake->polls();
    EXPECT_FALSE(wait_for_maximized(services, record));
    // With 31 ms sleeps, 48 sleeps reach 1488 ms and 49 reach 1519 ms, so the wait stops when the
    // clock passes the deadline, not after a fixed poll count.
    EXPECT_EQ(fake->polls() - polls_before, 49);
    // The end lies less than 40 ms past the 1500 ms deadline.
    EXPECT_LT(fake->elapsed() - before, std::chrono::milliseconds(1540));
    // A window that goes away ends the wait with success.
    fake->edit(window, [](FakeWindow& w) { w.vanish_after_calls = w.calls + 10; });
    EXPECT_TRUE(wait_for_outer_rect(services, record, {0, 0, 1, 1}));
    EXPECT_TRUE(wait_for_normal_rect(services, record, {0, 0, 1, 1}));
}

// One translation: the window's origin and size, the corner of the display it is on, the
// destination display, and the expected new origin or error text.
struct TranslateCase {
    const char* name;
    std::int32_t x, y, width, height, source_left, source_top;
    DisplayRect destination;
    std::int32_t new_x, new_y;
    const char* error;  // nullptr when it succeeds
};

// For "offset kept", offset 100,50 from corner 0,0 added to -1280,0 gives -1180,50. For "pushed
// back", -1280+900 = -380 would put the right edge at 420, past 0, so x becomes 0-800 = -800; y
// 700+600 exceeds 1024, so y becomes 1024-600 = 424. A window wider than the destination sits at
// its left edge, and an empty destination yields its corner.
TEST(TranslateWindowOrigin, KeepsTheOffsetClampedIntoTheDestination) {
    // INT32_MIN - 1 and INT32_MAX - (-1) overflow the offsets themselves. A position sum past
    // INT32_MAX is clamped back to INT32_MAX - 1 when the destination has room. It is reported as
    // a horizontal overflow when the destination's right edge lies below its left.
    const TranslateCase cases[] = {
        {"offset kept", 100, 50, 800, 600, 0, 0, {-1280, 0, 0, 1024}, -1180, 50, nullptr},
        {"negative offset to the left edge",
         -30,
         -10,
         800,
         600,
         0,
         0,
         {-1280, 0, 0, 1024},
         -1280,
         0,
         nullptr},
        {"pushed back to the right edge",
         900,
         700,
         800,
         600,
         0,
         0,
         {-1280, 0, 0, 1024},
         -800,
         424,
         nullptr},
        {"wider than the destination",
         200,
         50,
         1600,
         900,
         0,
         0,
         {-1280, 0, 0, 1024},
         -1280,
         50,
         nullptr},
        {"source at negative coordinates",
         -1000,
         100,
         200,
         100,
         -1280,
         0,
         {0, 0, 1920, 1080},
         280,
         100,
         nullptr},
        {"empty destination", 10, 10, 1, 1, 0, 0, {5, 5, 5, 5}, 5, 5, nullptr},
        {"horizontal overflow",
         INT32_MIN,
         0,
         10,
         10,
         1,
         0,
         {0, 0, 100, 100},
         0,
         0,
         "horizontal window coordinate overflow"},
        {"vertical overflow",
         0,
         INT32_MAX,
         10,
         10,
         0,
         -1,
         {0, 0, 100, 100},
         0,
         0,
         "vertical window coordinate overflow"},
        {"new position overflows",
         INT32_MAX,
         0,
         1,
         1,
         0,
         0,
         {INT32_MAX - 1, 0, INT32_MAX, 100},
         INT32_MAX - 1,
         0,
         nullptr},
        // Both offsets are taken before any position: the vertical offset's overflow is named
        // although the horizontal position would overflow too.
        {"vertical offset before the horizontal position",
         100,
         INT32_MAX,
         1,
         1,
         0,
         -1,
         {INT32_MAX - 10, 0, INT32_MIN + 200, 100},
         0,
         0,
         "vertical window coordinate overflow"},
        {"new position past INT32_MAX",
         100,
         0,
         1,
         1,
         0,
         0,
         {INT32_MAX - 10, 0, INT32_MIN + 200, 100},
         0,
         0,
         "horizontal window coordinate overflow"},
        {"extremes, no room",
         INT32_MAX,
         INT32_MAX,
         INT32_MAX,
         INT32_MAX,
         0,
         0,
         {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
         INT32_MIN,
         INT32_MIN,
         nullptr},
    };
    // A fixed pid and class let with_window_context rebuild the exact suffix the translation
    // appends to its errors.
    MigratedWindow window;
    window.process_id = 3;
    window.class_name = "C";
    for (const TranslateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = translate_window_origin(window, c.x, c.y, c.width, c.height,
                                                    c.source_left, c.source_top, c.destination);
        if (c.error != nullptr) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), with_window_context(c.error, window));
        } else {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(result->x, c.new_x);
            EXPECT_EQ(result->y, c.new_y);
        }
    }
}

// Moves windows from the target to the virtual display; migrate passes the fixture's monitors and
// rectangles, so tests vary only the record.
class MoveWindow : public Desktop {
protected:
    std::expected<void, std::string> migrate(MigratedWindow& w) {
        return migrate_window(services, w, target, virtual_monitor, target_rect, virtual_rect);
    }
};

TEST_F(MoveWindow, NormalWindowLandsAtItsOffsetOnTheVirtualDisplay) {
    // The fake applies this window's move only after three polls, so the wait must keep polling
    // until it lands.
    const WindowHandle small =
        add({100, 100, 900, 700}, [](FakeWindow& w) { w.async_delay_polls = 3; });
    const WindowHandle wide = add({200, 50, 1800, 950});
    MigratedWindow a = record_of(small);
    MigratedWindow b = record_of(wide);
    ASSERT_TRUE(migrate(a).has_value());
    ASSERT_TRUE(migrate(b).has_value());
    EXPECT_TRUE(a.moved);
    // Offset 100,100 from the target's corner, placed at -1280,0, gives -1180,100. The 1600 px
    // window cannot fit into 1280 px, so it lands at the left edge, 1280 px wide.
    EXPECT_EQ(fake->outer_rect_of(small), (DisplayRect{-1180, 100, -380, 700}));
    EXPECT_EQ(fake->outer_rect_of(wide), (DisplayRect{-1280, 50, 0, 950}));
    // The record still holds the rectangle on the target, not the new one.
    EXPECT_EQ(a.outer_rect, (DisplayRect{100, 100, 900, 700}));
}

TEST_F(MoveWindow, NormalWindowFailures) {
    // SetWindowPos failing with last error 0 counts as success: the wait follows.
    WindowHandle window =
        add({10, 10, 300, 300}, [](FakeWindow& w) { w.failures[WindowCall::set_window_pos] = 0; });
    MigratedWindow w = record_of(window);
    EXPECT_EQ(migrate(w).error(), "window did not move to the virtual display" + context(w));
    // moved is set once the move has been issued, even though the wait then failed.
    EXPECT_TRUE(w.moved);

    window = add({10, 10, 300, 300}, [](FakeWindow& x) {
        x.failures[WindowCall::set_window_pos] = fakes::kErrorAccessDenied;
    });
    w = record_of(window);
    // A real last error fails at once with the formatted code, without waiting.
    EXPECT_EQ(migrate(w).error(), "window move failed: fake error 5 (0x80070005)" + context(w));

    // The fake never applies this move, so the wait runs out with the same message as the silent
    // failure above.
    window = add({10, 10, 300, 300}, [](FakeWindow& x) { x.async_delay_polls = -1; });
    w = record_of(window);
    EXPECT_EQ(migrate(w).error(), "window did not move to the virtual display" + context(w));
}

TEST_F(MoveWindow, GoneWindowIsLeftAloneAtEveryStep) {
    // Normal window: is_same_window takes 3 calls, SetWindowPos one, each poll 3 + 1.
    for (int k = 0; k <= 12; ++k) {
        SCOPED_TRACE(k);
        const WindowHandle window =
            add({10, 10, 300, 300}, [](FakeWindow& w) { w.async_delay_polls = 2; });
        MigratedWindow w = record_of(window);
        fake->edit(window, [k](FakeWindow& x) {
            x.vanish_after_calls = x.calls + k;
            // The vanished handle then resolves to a window of another process and class, which
            // the identity check must not take for the original.
            x.replacement = std::make_shared<FakeWindow>();
            x.replacement->process_id = 999;
            x.replacement->class_name = u"Other";
        });
        const auto result = migrate(w);
        // At every vanishing point the migration ends in success, not an error.
        EXPECT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(w.moved, k != 0 && k != 1 && k != 2);
    }
    // Maximised: every step of the longer sequence.
    for (int k = 3; k <= 60; k += 3) {
        SCOPED_TRACE(k);
        const WindowHandle window = add_maximized({10, 10, 300, 300});
        MigratedWindow w = record_of(window);
        fake->edit(window, [k](FakeWindow& x) { x.vanish_after_calls = x.calls + k; });
        const auto result = migrate(w);
        EXPECT_TRUE(result.has_value()) << result.error();
    }
}

TEST_F(MoveWindow, MaximizedWindowIsRestoredMovedAndMaximizedAgain) {
    const WindowHandle window = add({300, 200, 1100, 800}, [](FakeWindow& w) {
        w.maximized = true;
        w.async_delay_polls = 2;
    });
    MigratedWindow w = record_of(window);
    // Kept to show the record's placement is unchanged by the move.
    const WindowPlacement found = w.placement;
    ASSERT_TRUE(migrate(w).has_value());
    EXPECT_TRUE(w.moved);
    // The record holds the restored rectangle on the target and the placement from before.
    EXPECT_EQ(w.outer_rect, (DisplayRect{300, 200, 1100, 800}));
    EXPECT_EQ(w.placement, found);
    const auto now = fake->window(window);
    EXPECT_TRUE(now->maximized);
    // The normal rectangle keeps its 300,200 offset from the display corner: 300 - 1280 = -980.
    EXPECT_EQ(now->normal, (DisplayRect{-980, 200, -180, 800}));
    EXPECT_EQ(fake->monitor_of(window), virtual_monitor);
}

TEST_F(MoveWindow, MaximizedWindowFailures) {
    struct Case {
        const char* name;
        std::function<void(FakeWindow&)> change;
        std::string message;
    };
    // A SetWindowPlacement failure with last error 0 fails, unlike SetWindowPos. In "state
    // placement refused" the first placement passes and the second fails, so the move issues two
    // placements, the second carrying the window state.
    const std::vector<Case> cases = {
        {"never restores", [](FakeWindow& w) { w.async_delay_polls = -1; },
         "window could not enter a stable restored state for migration"},
        {"rectangle unreadable", [](FakeWindow& w) { w.failures[WindowCall::window_rect] = 5; },
         "GetWindowRect failed: fake error 5 (0x80070005)"},
        {"placement refused across processes",
         [](FakeWindow& w) { w.failures[WindowCall::set_window_placement] = 0; },
         "restored window move failed: fake error 0 (0x00000000)"},
        {"state placement refused",
         [](FakeWindow& w) {
             w.failures[WindowCall::set_window_placement] = 5;
             w.successes_before_failure[WindowCall::set_window_placement] = 1;
         },
         "window state move failed: fake error 5 (0x80070005)"},
        {"does not maximise again", [](FakeWindow& w) { w.never_maximizes = true; },
         "window did not restore its state on the virtual display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowHandle window = add_maximized({300, 200, 1100, 800});
        MigratedWindow w = record_of(window);
        fake->edit(window, c.change);
        EXPECT_EQ(migrate(w).error(), c.message + context(w));
        // moved is set in each case, whichever step failed.
        EXPECT_TRUE(w.moved);
        // This loop does not reset the desktop, so the window is removed to leave the next case's
        // window alone.
        fake->remove_window(window);
    }
}

TEST_F(MoveWindow, MaximizedWindowThatStaysOnTheTarget) {
    // An application that ignores the new placement: both current rectangles go into the text.
    const WindowHandle window = add_maximized({300, 200, 1100, 800});
    MigratedWindow w = record_of(window);
    fake->edit(window, [](FakeWindow& x) { x.ignores_placement = true; });
    // The message carries both rectangles the window still reports on the target.
    EXPECT_EQ(migrate(w).error(),
              "restored window did not move to the virtual display (outer=300,200,1100,800, "
              "normal=300,200,1100,800)" +
                  context(w));
}

// Work areas: a maximised window's normal rectangle is in workspace coordinates of its monitor's
// work area, a tool window's in screen coordinates. Whether the window handles a move at once or
// a poll later, its return reads it only once it is back on the target, so no wait runs out.
TEST_F(MoveWindow, MaximizedWindowKeepsItsScreenOffsetWhateverTheWorkAreas) {
    struct Case {
        const char* name;
        DisplayRect target_work;
        DisplayRect virtual_work;
        std::uint64_t ex_style;
    };
    // The left taskbar takes 60 px of the target and the top one 40 px of the virtual display;
    // "the other way round" swaps the sides.
    const DisplayRect taskbar_left{60, 0, 1920, 1080};
    const DisplayRect taskbar_top{-1280, 40, 0, 1024};
    const std::vector<Case> cases = {
        {"no taskbar", target_rect, virtual_rect, 0},
        {"taskbar left of the target", taskbar_left, virtual_rect, 0},
        {"taskbar on top of the virtual display", target_rect, taskbar_top, 0},
        {"both", taskbar_left, taskbar_top, 0},
        {"both the other way round", {0, 40, 1920, 1080}, {-1220, 0, 0, 1024}, 0},
        {"tool window, both", taskbar_left, taskbar_top, kWsExToolWindow | kWsExAppWindow},
    };
    // With delay 0 the fake applies each move at once, with delay 1 one poll later.
    for (const int delay : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", moves handled after " << delay);
            reset_desktop();
            fake->set_work_area(target, c.target_work);
            fake->set_work_area(virtual_monitor, c.virtual_work);
            const WindowHandle window = add({300, 200, 1100, 800}, [&](FakeWindow& w) {
                w.maximized = true;
                w.ex_style = c.ex_style;
                w.async_delay_polls = delay;
            });
            MigratedWindow w = record_of(window);
            ASSERT_TRUE(migrate(w).has_value());
            EXPECT_TRUE(fake->window(window)->maximized);
            // The screen offset from the display's corner is kept: 300, 200.
            EXPECT_EQ(fake->window(window)->normal, (DisplayRect{-980, 200, -180, 800}));

            // A one-window migration built by hand and marked active, so return_windows moves back
            // only this record.
            WindowMigration m;
            m.services = services;
            m.window_list = std::make_shared<WindowList>(std::vector<MigratedWindow>{w});
            m.target_monitor = target;
            m.target_rect = target_rect;
            m.active = true;
            const auto started = fake->elapsed();
            const auto returned = return_windows(m);
            ASSERT_TRUE(returned.has_value()) << returned.error();
            // The return finishes within one wait deadline, which a wait for a wrong rectangle
            // would use up.
            EXPECT_LT(fake->elapsed() - started, kWindowWaitDeadline);
            EXPECT_TRUE(fake->window(window)->maximized);
            // Back on the target, the normal rectangle is again 300,200,1100,800 in every
            // work-area case.
            EXPECT_EQ(fake->window(window)->normal, (DisplayRect{300, 200, 1100, 800}));
        }
    }
}

TEST_F(MoveWindow, UnreadableWorkAreaFailsTheMaximizedMove) {
    const WindowHandle window = add_maximized({300, 200, 1100, 800});
    MigratedWindow w = record_of(window);
    // Without the virtual monitor its work area cannot be read; 87 is 0x57, hence 0x80070057.
    fake->remove_monitor(virtual_monitor);
    EXPECT_EQ(migrate(w).error(),
              "GetMonitorInfoW failed: fake error 87 (0x80070057)" + context(w));
}

// A window whose thread stops answering at any step: every placement is posted, never waited
// for, and the move ends within its waits (five at most for a maximised window).
TEST_F(MoveWindow, HungWindowNeverHoldsTheMove) {
    for (const bool maximized : {false, true}) {
        // k moves the point where the window stops answering across the calls of both move
        // sequences.
        for (int k = 1; k <= 40; ++k) {
            SCOPED_TRACE(::testing::Message() << "maximized=" << maximized << " k=" << k);
            reset_desktop();
            const WindowHandle window = add({300, 200, 1100, 800}, [&](FakeWindow& w) {
                w.maximized = maximized;
                w.async_delay_polls = 1;
            });
            MigratedWindow w = record_of(window);
            fake->edit(window, [k](FakeWindow& x) { x.hang_after_calls = x.calls + k; });
            const auto result = migrate(w);
            // No call was made that blocks on the hung thread.
            EXPECT_EQ(fake->blocked_calls(), 0);
            // The bound allows five full waits, each with one extra poll.
            EXPECT_LE(fake->elapsed(), 5 * (kWindowWaitDeadline + kWindowWaitPoll));
            if (!result) {
                // Whichever step failed, the error still ends with the window context.
                EXPECT_TRUE(result.error().ends_with(context(w))) << result.error();
            }
        }
    }
}

}  // namespace
}  // namespace zarn
