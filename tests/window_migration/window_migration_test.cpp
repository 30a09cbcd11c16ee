#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop_fixture.hpp"
#include "window_migration/window_migration.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;
using testing_support::Desktop;
using testing_support::FakeWindow;
using testing_support::WindowCall;

// Waits in real time (the scanner runs on its own thread) until `done` holds; false after 10 s.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Ways in which a window that took over a recorded handle differs from the recorded window.
const std::vector<std::pair<const char*, std::function<void(FakeWindow&)>>>& reused_handles() {
    static const std::vector<std::pair<const char*, std::function<void(FakeWindow&)>>> changes = {
        {"another process", [](FakeWindow& w) { w.process_id = 4711; }},
        {"another thread", [](FakeWindow& w) { w.thread_id = 4712; }},
        {"another class", [](FakeWindow& w) { w.class_name = u"Reused"; }},
    };
    return changes;
}

class Lifecycle : public Desktop {
protected:
    WindowScannerContext context_of(WindowMigration& m) {
        return WindowScannerContext{m.stop_flag, m.window_list, target_rect, virtual_rect};
    }
};

TEST_F(Lifecycle, StartMovesReturnPutsBackFinalRestoreChecks) {
    const WindowHandle normal = add({100, 100, 900, 700});
    const WindowHandle big = add({200, 50, 1800, 950});
    const WindowHandle maximized = add_maximized({300, 200, 1100, 800});
    auto started = start();
    ASSERT_TRUE(started.has_value()) << started.error();
    WindowMigration& m = *started;
    EXPECT_TRUE(m.active);
    EXPECT_TRUE(m.scanner.has_value());
    EXPECT_EQ(m.target_monitor, target);
    EXPECT_EQ(fake->monitor_of(normal), virtual_monitor);
    EXPECT_EQ(fake->outer_rect_of(big), (DisplayRect{-1280, 50, 0, 950}));
    EXPECT_TRUE(fake->window(maximized)->maximized);
    EXPECT_EQ(fake->monitor_of(maximized), virtual_monitor);

    const auto returned = return_windows(m);
    ASSERT_TRUE(returned.has_value()) << returned.error();
    EXPECT_FALSE(m.active);
    EXPECT_FALSE(m.scanner.has_value());
    EXPECT_EQ(fake->outer_rect_of(normal), (DisplayRect{100, 100, 900, 700}));
    EXPECT_EQ(fake->outer_rect_of(big), (DisplayRect{200, 50, 1800, 950}));
    EXPECT_TRUE(fake->window(maximized)->maximized);
    EXPECT_EQ(fake->window(maximized)->normal, (DisplayRect{300, 200, 1100, 800}));
    for (const MigratedWindow& w : m.window_list->snapshot()) {
        EXPECT_FALSE(w.moved);
    }

    const auto finished = finish_window_restore(m, display(target_rect));
    ASSERT_TRUE(finished.has_value()) << finished.error();
    EXPECT_FALSE(m.active);
    EXPECT_EQ(fake->outer_rect_of(normal), (DisplayRect{100, 100, 900, 700}));
    EXPECT_TRUE(fake->window(maximized)->maximized);
    // Nothing is returned a second time when the migration is dropped.
    const int moves = fake->calls(WindowCall::set_window_pos);
    { WindowMigration dropped = std::move(m); }
    EXPECT_EQ(fake->calls(WindowCall::set_window_pos), moves);
    EXPECT_TRUE(fake->warnings().empty());
}

// Windows snapped to a half and to a quarter of the target beside a normal and a maximised one,
// with IsWindowArranged or without it, handling moves at once or a poll later: the start, a pass
// of the scanner that finds one more snapped window, the return and the final restore put every
// window back where it stood, with no error and no wait that runs out. The snapped ones are still
// snapped at the end, with their rectangles from before the snap: the final restore neither
// re-applies their placement nor sends them a show command, and does not move them again.
TEST_F(Lifecycle, SnappedWindowsComeBackWithoutWaitingOutABound) {
    for (const bool call_missing : {false, true}) {
        for (const int delay : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << (call_missing ? "no IsWindowArranged, " : "")
                                              << "moves handled after " << delay);
            reset_desktop();
            fake->set_work_area(target, {0, 0, 1920, 1040});
            if (call_missing) {
                fake->remove_arranged_call();
            }
            const auto shape = [delay](std::optional<DisplayRect> snapped, bool maximized) {
                return [=](FakeWindow& w) {
                    w.arranged = snapped;
                    w.maximized = maximized;
                    w.async_delay_polls = delay;
                };
            };
            const DisplayRect left_half{0, 0, 960, 1040};
            const DisplayRect lower_right{960, 520, 1920, 1040};
            const DisplayRect upper_right{960, 0, 1920, 520};
            const WindowHandle half = add({300, 200, 1100, 800}, shape(left_half, false));
            const WindowHandle quarter = add({500, 300, 1300, 900}, shape(lower_right, false));
            const WindowHandle normal = add({100, 100, 900, 700}, shape(std::nullopt, false));
            const WindowHandle maximized = add({200, 150, 1000, 750}, shape(std::nullopt, true));

            auto phase_start = fake->elapsed();
            auto m = start();
            ASSERT_TRUE(m.has_value()) << m.error();
            EXPECT_LT(fake->elapsed() - phase_start, kWindowWaitDeadline);
            for (const WindowHandle h : {half, quarter, normal, maximized}) {
                EXPECT_EQ(fake->monitor_of(h), virtual_monitor);
            }
            // Snapped on the target during the session: the scanner takes it over.
            const WindowHandle later = add({400, 100, 1200, 700}, shape(upper_right, false));
            std::vector<std::string> errors;
            phase_start = fake->elapsed();
            EXPECT_EQ(window_scanner_pass(services, context_of(*m), errors), ScannerPass::go_on);
            EXPECT_TRUE(errors.empty()) << errors.front();
            EXPECT_LT(fake->elapsed() - phase_start, kWindowWaitDeadline);
            EXPECT_EQ(fake->monitor_of(later), virtual_monitor);

            phase_start = fake->elapsed();
            const auto returned = return_windows(*m);
            ASSERT_TRUE(returned.has_value()) << returned.error();
            EXPECT_LT(fake->elapsed() - phase_start, kWindowWaitDeadline);
            const auto actions = [&](WindowHandle h) { return fake->window(h)->actions; };
            const int half_actions = actions(half);
            const int quarter_actions = actions(quarter);
            const int later_actions = actions(later);
            phase_start = fake->elapsed();
            const auto finished = finish_window_restore(*m, display(target_rect));
            ASSERT_TRUE(finished.has_value()) << finished.error();
            EXPECT_LT(fake->elapsed() - phase_start, kWindowWaitDeadline);
            EXPECT_EQ(actions(half), half_actions);
            EXPECT_EQ(actions(quarter), quarter_actions);
            EXPECT_EQ(actions(later), later_actions);

            // What is still posted lands.
            fake->sleep(kWindowWaitPoll);
            fake->sleep(kWindowWaitPoll);
            const auto expect_snapped = [&](WindowHandle h, const DisplayRect& snapped,
                                            const DisplayRect& before_snap) {
                EXPECT_EQ(fake->outer_rect_of(h), snapped);
                EXPECT_EQ(fake->monitor_of(h), target);
                EXPECT_EQ(fake->is_window_arranged(h).value_or(true), true);
                const std::optional<FakeWindow> w = fake->window(h);
                EXPECT_EQ(w->arranged, std::optional<DisplayRect>(snapped));
                EXPECT_FALSE(w->maximized || w->minimized);
                EXPECT_EQ(w->normal, before_snap);
            };
            expect_snapped(half, left_half, {300, 200, 1100, 800});
            expect_snapped(quarter, lower_right, {500, 300, 1300, 900});
            expect_snapped(later, upper_right, {400, 100, 1200, 700});
            EXPECT_EQ(fake->outer_rect_of(normal), (DisplayRect{100, 100, 900, 700}));
            EXPECT_TRUE(fake->window(maximized)->maximized);
            EXPECT_EQ(fake->window(maximized)->normal, (DisplayRect{200, 150, 1000, 750}));
            for (const MigratedWindow& w : m->window_list->snapshot()) {
                EXPECT_FALSE(w.moved);
            }
        }
    }
}

TEST_F(Lifecycle, NoCandidatesStartsAScannerAndStopsCleanly) {
    add({2000, 10, 2400, 300});  // on another display
    auto m = start();
    ASSERT_TRUE(m.has_value());
    EXPECT_TRUE(m->window_list->snapshot().empty());
    EXPECT_TRUE(m->scanner.has_value());
    EXPECT_TRUE(stop_window_scanner(*m).empty());
    EXPECT_TRUE(return_windows(*m).has_value());
    EXPECT_TRUE(finish_window_restore(*m, display(target_rect)).has_value());
}

TEST_F(Lifecycle, StartFailsWithoutMonitors) {
    EXPECT_EQ(
        start_window_migration(services, display({5000, 5000, 6000, 6000}), display(virtual_rect))
            .error(),
        "target rectangle is not attached to a monitor");
    EXPECT_EQ(
        start_window_migration(services, display(target_rect), display({5000, 5000, 6000, 6000}))
            .error(),
        "virtual source rectangle is not attached to a monitor");
    add({10, 10, 300, 300}, [](FakeWindow& w) { w.failures[WindowCall::window_rect] = 5; });
    EXPECT_EQ(start().error(),
              "GetWindowRect failed for pid 501 class AppWindow: fake error 5 (0x80070005)");
}

TEST_F(Lifecycle, FirstFailureEndsTheStartWithItsRollback) {
    const WindowHandle first = add({100, 100, 900, 700});
    // An elevated application's window refuses the move with error 5.
    const WindowHandle elevated = add({150, 150, 600, 600}, [](FakeWindow& w) {
        w.failures[WindowCall::set_window_pos] = fakes::kErrorAccessDenied;
    });
    const WindowHandle third = add({50, 60, 500, 500});
    const MigratedWindow elevated_record = record_of(elevated);
    const int before = fake->window(third)->calls;
    std::optional<std::string> return_error;
    auto m = start_window_migration(services, display(target_rect), display(virtual_rect), nullptr,
                                    &return_error);
    const int during_start = fake->window(third)->calls - before;
    ASSERT_FALSE(m.has_value());
    const std::string move_error =
        "window move failed: fake error 5 (0x80070005)" + context(elevated_record);
    const std::string rollback_error =
        "SetWindowPos restore failed: fake error 5 (0x80070005)" + context(elevated_record) +
        "; window placement was not restored" + context(elevated_record);
    EXPECT_EQ(m.error(), move_error + "; rollback was incomplete: " + rollback_error);
    EXPECT_EQ(return_error, rollback_error) << "the return's error, given apart";
    EXPECT_EQ(fake->outer_rect_of(first), (DisplayRect{100, 100, 900, 700}));
    EXPECT_EQ(fake->monitor_of(third), target);
    // The third window was enumerated and nothing more.
    const int after = fake->window(third)->calls;
    (void)enumerate_candidate_windows(*fake, target);
    EXPECT_EQ(during_start, fake->window(third)->calls - after);
    EXPECT_TRUE(fake->warnings().empty());
}

TEST_F(Lifecycle, RollbackThatSucceedsGivesTheMoveErrorAlone) {
    const WindowHandle first = add({100, 100, 900, 700});
    const WindowHandle late = add({150, 150, 600, 600}, [](FakeWindow& w) {
        w.async_delay_polls = 80;  // handles its move 1.6 s after it was asked
    });
    const MigratedWindow late_record = record_of(late);
    std::optional<std::string> return_error;
    auto m = start_window_migration(services, display(target_rect), display(virtual_rect), nullptr,
                                    &return_error);
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error(), "window did not move to the virtual display" + context(late_record));
    EXPECT_EQ(return_error, std::nullopt);
    EXPECT_EQ(fake->outer_rect_of(first), (DisplayRect{100, 100, 900, 700}));
    EXPECT_EQ(fake->outer_rect_of(late), late_record.outer_rect);
}

// A window whose thread does not handle its move within the rollback's wait is not taken for one
// that is back because it still stands where it was found: the rollback names it. A move back (a
// maximised window's placement as found) queued behind its requests brings it back as found once
// it answers.
TEST_F(Lifecycle, RollbackNamesAWindowThatDidNotAnswerItsMove) {
    struct Case {
        const char* name;
        int delay;
        bool maximized;
        const char* failure;
    };
    const Case cases[] = {
        {"never answers", -1, false, "window did not move to the virtual display"},
        {"answers after 4 s", 200, false, "window did not move to the virtual display"},
        {"maximised, answers after 4 s", 200, true,
         "window could not enter a stable restored state for migration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_desktop();
        const WindowHandle first = add({100, 100, 900, 700});
        const WindowHandle stuck = add({150, 150, 600, 600}, [&c](FakeWindow& w) {
            w.async_delay_polls = c.delay;
            w.maximized = c.maximized;
        });
        const MigratedWindow stuck_record = record_of(stuck);
        std::optional<std::string> return_error;
        auto m = start_window_migration(services, display(target_rect), display(virtual_rect),
                                        nullptr, &return_error);
        ASSERT_FALSE(m.has_value());
        const std::string named =
            "window did not answer its move to the virtual display" + context(stuck_record);
        EXPECT_EQ(m.error(),
                  c.failure + context(stuck_record) + "; rollback was incomplete: " + named);
        EXPECT_EQ(return_error, named);
        EXPECT_EQ(fake->outer_rect_of(first), (DisplayRect{100, 100, 900, 700}));
        for (int poll = 0; poll < 250; ++poll) {
            fake->sleep(kWindowWaitPoll);
        }
        EXPECT_EQ(fake->outer_rect_of(stuck), stuck_record.outer_rect);
        EXPECT_EQ(fake->is_zoomed(stuck), c.maximized);
        EXPECT_EQ(fake->window(stuck)->normal, (DisplayRect{150, 150, 600, 600}));
    }
}

TEST_F(Lifecycle, AStopRequestEndsTheStartAndItsWaits) {
    {
        SCOPED_TRACE("requested before the first window");
        const WindowHandle first = add({100, 100, 900, 700});
        const int before = fake->window(first)->calls;
        StopRequest stop;
        stop.request();
        auto m = start_window_migration(services, display(target_rect), display(virtual_rect),
                                        &stop);
        ASSERT_FALSE(m.has_value());
        EXPECT_EQ(m.error(), "the window migration was stopped");
        const int after = fake->window(first)->calls;
        (void)enumerate_candidate_windows(*fake, target);
        EXPECT_EQ(after - before, fake->window(first)->calls - after) << "only enumerated";
    }
    {
        SCOPED_TRACE("requested while the start waits for a window that does not move");
        reset_desktop();
        const WindowHandle stuck = add({150, 150, 600, 600}, [](FakeWindow& w) {
            w.async_delay_polls = -1;  // never moves: the rollback waits for it in vain
        });
        const WindowHandle next = add({50, 60, 500, 500});
        StopRequest stop;
        const auto began = fake->elapsed();
        services.sleep = [this, wait = services.sleep, &stop, began](auto pause) {
            wait(pause);
            if (fake->elapsed() - began >= std::chrono::milliseconds(100)) {
                stop.request();
            }
        };
        auto m = start_window_migration(services, display(target_rect), display(virtual_rect),
                                        &stop);
        ASSERT_FALSE(m.has_value());
        const std::string stuck_context = context(record_of(stuck));
        EXPECT_EQ(m.error(), "window did not move to the virtual display" + stuck_context +
                                 "; rollback was incomplete: window did not answer its move to "
                                 "the virtual display" +
                                 stuck_context);
        // The start's wait ended at the request; the rollback's own wait is not cut short.
        EXPECT_GE(fake->elapsed() - began, kWindowWaitDeadline);
        EXPECT_LT(fake->elapsed() - began, kWindowWaitDeadline + 200ms);
        EXPECT_EQ(fake->monitor_of(next), target) << "the next window was left alone";
    }
}

// Windows whose threads handle requests a few polls after they were made, and a stop request at
// every poll of the start: a window whose move (or restore, or maximise) was still queued when
// the start ended is not taken for one that is back. Once every queued request has landed, each
// window stands where and as it was found, at any pair of scales, and the rollback took no
// waited-out bound. Likewise without a stop, for an application that answers after 1.6 s.
class StartRollback : public Desktop {
protected:
    struct Scales {
        double target;
        double virtual_display;
    };
    static constexpr Scales kScales[] = {{1.0, 1.0}, {1.0, 1.5}, {1.5, 1.0}};

    // A normal, a snapped and a maximised window, in that order of enumeration.
    std::vector<WindowHandle> add_scene(int delay) {
        const auto late = [delay](FakeWindow& w) { w.async_delay_polls = delay; };
        return {add({100, 100, 700, 500}, late),
                add({200, 200, 1000, 800},
                    [&](FakeWindow& w) {
                        late(w);
                        w.arranged = DisplayRect{0, 0, 960, 1080};
                    }),
                add({300, 200, 1100, 800}, [&](FakeWindow& w) {
                    late(w);
                    w.maximized = true;
                })};
    }
    std::vector<MigratedWindow> records_of(const std::vector<WindowHandle>& windows) {
        std::vector<MigratedWindow> records;
        for (const WindowHandle w : windows) {
            records.push_back(record_of(w));
        }
        return records;
    }
    // Lets every request still queued land.
    void let_queued_requests_land() {
        for (int poll = 0; poll < 200; ++poll) {
            fake->sleep(kWindowWaitPoll);
        }
    }
    void expect_as_found(const MigratedWindow& found) {
        SCOPED_TRACE(::testing::Message() << "pid " << found.process_id);
        EXPECT_EQ(fake->outer_rect_of(found.hwnd), found.outer_rect);
        EXPECT_EQ(fake->is_zoomed(found.hwnd), found.was_maximized);
        EXPECT_FALSE(fake->is_iconic(found.hwnd));
        const auto placement = fake->window_placement(found.hwnd);
        EXPECT_EQ(placement.value.normal_position, found.placement.normal_position);
        EXPECT_EQ(fake->monitor_of(found.hwnd), target);
    }
};

TEST_F(StartRollback, AStopAtEveryPollLeavesEveryWindowAsFound) {
    for (const Scales& scales : kScales) {
        for (const int delay : {1, 2, 3}) {
            int stops_tried = 0;
            for (int k = 1;; ++k) {
                SCOPED_TRACE(::testing::Message()
                             << "target at " << scales.target << ", virtual display at "
                             << scales.virtual_display << ", requests handled " << delay
                             << " polls late, stop at poll " << k);
                reset_desktop(scales.target, scales.virtual_display);
                const std::vector<MigratedWindow> found = records_of(add_scene(delay));
                StopRequest stop;
                int polls = 0;
                std::optional<std::chrono::milliseconds> requested;
                services.sleep = [this, wait = services.sleep, &stop, &polls, &requested,
                                  k](std::chrono::milliseconds pause) {
                    wait(pause);
                    if (++polls == k) {
                        stop.request();
                        requested = fake->elapsed();
                    }
                };
                std::optional<std::string> return_error;
                auto m = start_window_migration(services, display(target_rect),
                                                display(virtual_rect), &stop, &return_error);
                if (m.has_value()) {
                    break;  // the start ended before its k-th poll
                }
                ++stops_tried;
                ASSERT_TRUE(requested.has_value()) << m.error();
                EXPECT_EQ(return_error, std::nullopt);
                EXPECT_LT(fake->elapsed() - *requested, kWindowWaitDeadline)
                    << "from the request to the start's end";
                let_queued_requests_land();
                for (const MigratedWindow& window : found) {
                    expect_as_found(window);
                }
            }
            EXPECT_GT(stops_tried, 3 * delay);
        }
    }
}

// The maximised window's return waits 1.5 s for its maximise on the target, which such an
// application handles only after 1.6 s: the rollback names it, and it ends as found all the same.
TEST_F(StartRollback, AnApplicationAnsweringAfterTheWaitComesBackAsFound) {
    struct Expected {
        const char* failure;
        const char* rollback;  // none: the rollback returned it
    };
    const Expected expected[] = {
        {"window did not move to the virtual display", nullptr},
        {"window did not move to the virtual display", nullptr},
        {"window could not enter a stable restored state for migration",
         "maximized window state was not restored"},
    };
    for (const Scales& scales : kScales) {
        for (std::size_t kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(::testing::Message()
                         << "target at " << scales.target << ", virtual display at "
                         << scales.virtual_display << ", window " << kind);
            reset_desktop(scales.target, scales.virtual_display);
            const std::vector<WindowHandle> scene = add_scene(80);  // answers after 1.6 s
            for (std::size_t other = 0; other < scene.size(); ++other) {
                if (other != kind) {
                    fake->remove_window(scene[other]);
                }
            }
            const MigratedWindow found = record_of(scene[kind]);
            std::optional<std::string> return_error;
            auto m = start_window_migration(services, display(target_rect), display(virtual_rect),
                                            nullptr, &return_error);
            ASSERT_FALSE(m.has_value());
            const Expected& e = expected[kind];
            const std::optional<std::string> rollback =
                e.rollback == nullptr ? std::nullopt : std::optional(e.rollback + context(found));
            EXPECT_EQ(m.error(), e.failure + context(found) +
                                     (rollback ? "; rollback was incomplete: " + *rollback : ""));
            EXPECT_EQ(return_error, rollback);
            let_queued_requests_land();
            expect_as_found(found);
        }
    }
}

TEST_F(Lifecycle, ScannerPassMovesNewAndReturnedWindows) {
    const WindowHandle early = add({100, 100, 900, 700});
    auto started = start();
    ASSERT_TRUE(started.has_value());
    WindowMigration& m = *started;
    const WindowScannerContext scan = context_of(m);
    std::vector<std::string> errors;

    // A window opened later; one whose move fails is appended all the same.
    const WindowHandle later = add({400, 300, 800, 600});
    const WindowHandle refusing = add({10, 10, 200, 200}, [](FakeWindow& w) {
        w.failures[WindowCall::set_window_pos] = fakes::kErrorAccessDenied;
    });
    EXPECT_EQ(window_scanner_pass(services, scan, errors), ScannerPass::go_on);
    EXPECT_EQ(fake->monitor_of(later), virtual_monitor);
    ASSERT_EQ(m.window_list->snapshot().size(), 3u);
    EXPECT_TRUE(m.window_list->snapshot()[2].moved);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "window move failed: fake error 5 (0x80070005)" + context(record_of(refusing)));
    // The same failure on the next pass is not recorded again.
    EXPECT_EQ(window_scanner_pass(services, scan, errors), ScannerPass::go_on);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(m.window_list->snapshot().size(), 3u);

    // Dragged back by the user, and maximised there: moved again, returned to where it was
    // first found.
    fake->remove_window(refusing);
    fake->edit(early, [](FakeWindow& w) {
        w.normal = {1000, 500, 1800, 1000};
        w.maximized = true;
    });
    EXPECT_EQ(window_scanner_pass(services, scan, errors), ScannerPass::go_on);
    EXPECT_EQ(fake->monitor_of(early), virtual_monitor);
    EXPECT_EQ(m.window_list->snapshot().size(), 3u);
    EXPECT_EQ(m.window_list->snapshot()[0].outer_rect, (DisplayRect{100, 100, 900, 700}));

    const auto returned = return_windows(m);
    ASSERT_TRUE(returned.has_value()) << returned.error();
    // Still maximised as the user left it, on the target, with its restore rectangle where it
    // was first found.
    EXPECT_TRUE(fake->window(early)->maximized);
    EXPECT_EQ(fake->window(early)->normal, (DisplayRect{100, 100, 900, 700}));
    EXPECT_EQ(fake->monitor_of(early), target);
    EXPECT_EQ(fake->outer_rect_of(later), (DisplayRect{400, 300, 800, 600}));
}

TEST_F(Lifecycle, ScannerTakesAWindowOnAReusedHandleForANewOne) {
    for (const auto& [name, change] : reused_handles()) {
        SCOPED_TRACE(name);
        reset_desktop();
        const WindowHandle window = add({100, 100, 900, 700});
        auto started = start();
        ASSERT_TRUE(started.has_value());
        WindowMigration& m = *started;
        // The recorded window closed; a new one took its handle and opened on the target.
        fake->edit(window, [&](FakeWindow& w) {
            change(w);
            w.normal = {400, 300, 800, 600};
        });
        std::vector<std::string> errors;
        (void)window_scanner_pass(services, context_of(m), errors);
        EXPECT_TRUE(errors.empty());
        const std::vector<MigratedWindow> list = m.window_list->snapshot();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].hwnd, window);
        EXPECT_EQ(list[1].outer_rect, (DisplayRect{400, 300, 800, 600}));
        EXPECT_TRUE(list[1].moved);
        // At stop it goes back to where the new window was found.
        ASSERT_TRUE(return_windows(m).has_value());
        EXPECT_EQ(fake->outer_rect_of(window), (DisplayRect{400, 300, 800, 600}));
    }
}

TEST_F(Lifecycle, ScannerErrorsAreDistinctBoundedAndReportedAtStop) {
    auto started = start();
    ASSERT_TRUE(started.has_value());
    WindowMigration& m = *started;
    const WindowScannerContext scan = context_of(m);
    std::vector<std::string> errors;
    for (std::uint32_t code = 1; code <= 20; ++code) {
        add({10, 10, 200, 200},
            [code](FakeWindow& w) { w.failures[WindowCall::set_window_pos] = 100 + code; });
    }
    (void)window_scanner_pass(services, scan, errors);
    (void)window_scanner_pass(services, scan, errors);
    ASSERT_EQ(errors.size(), kScannerErrorLimit);
    EXPECT_NE(errors[0].find("fake error 101 "), std::string::npos);
    EXPECT_NE(errors[15].find("fake error 116 "), std::string::npos);

    std::vector<std::string> distinct;
    record_distinct_error(distinct, "a");
    record_distinct_error(distinct, "a");
    record_distinct_error(distinct, "b");
    EXPECT_EQ(distinct, (std::vector<std::string>{"a", "b"}));
}

TEST_F(Lifecycle, ScannerWithoutMonitorsMovesNothing) {
    auto started = start();
    ASSERT_TRUE(started.has_value());
    const WindowScannerContext scan = context_of(*started);
    const WindowHandle later = add({400, 300, 800, 600});
    std::vector<std::string> errors;
    fake->remove_monitor(virtual_monitor);
    (void)window_scanner_pass(services, scan, errors);
    fake->remove_monitor(target);
    (void)window_scanner_pass(services, scan, errors);
    (void)window_scanner_pass(services, scan, errors);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "scanner virtual source rectangle is not attached to a monitor",
                          "scanner target rectangle is not attached to a monitor"}));
    EXPECT_EQ(fake->calls(WindowCall::set_window_pos), 0);
    EXPECT_EQ(fake->outer_rect_of(later), (DisplayRect{400, 300, 800, 600}));
}

TEST_F(Lifecycle, StopBetweenCandidatesLeavesTheRestAlone) {
    auto started = start();
    ASSERT_TRUE(started.has_value());
    WindowMigration& m = *started;
    const WindowHandle a = add({400, 300, 800, 600});
    const WindowHandle b = add({10, 10, 200, 200});
    fake->on_enumeration([&] { m.stop_flag->request(); });
    std::vector<std::string> errors;
    (void)window_scanner_pass(services, context_of(m), errors);
    EXPECT_EQ(fake->monitor_of(a), target);
    EXPECT_EQ(fake->monitor_of(b), target);
    EXPECT_TRUE(m.window_list->snapshot().empty());
}

TEST_F(Lifecycle, ScannerThreadMovesAWindowOpenedLaterAndReportsAtStop) {
    services.scanner_pause = std::chrono::milliseconds(1);
    auto started = start();
    ASSERT_TRUE(started.has_value());
    const WindowHandle later = add({400, 300, 800, 600});
    add({10, 10, 200, 200}, [](FakeWindow& w) {
        w.process_id = 66;
        w.class_name = u"Admin";
        w.failures[WindowCall::set_window_pos] = fakes::kErrorAccessDenied;
    });
    ASSERT_TRUE(eventually([&] { return fake->monitor_of(later) == virtual_monitor; }));
    ASSERT_TRUE(eventually([&] { return fake->calls(WindowCall::set_window_pos) >= 3; }));
    const auto returned = return_windows(*started);
    ASSERT_FALSE(returned.has_value());
    // The scanner's text first (once, however many passes met it), then the failed return.
    const std::string admin = " (pid 66, class Admin, maximized=false)";
    EXPECT_EQ(returned.error(), "window move failed: fake error 5 (0x80070005)" + admin +
                                    "; SetWindowPos restore failed: fake error 5 (0x80070005)" +
                                    admin + "; window placement was not restored" + admin);
    EXPECT_EQ(fake->outer_rect_of(later), (DisplayRect{400, 300, 800, 600}));
}

TEST_F(Lifecycle, ThrowInsideAPassIsAPanicAndPoisonsTheList) {
    services.scanner_pause = std::chrono::milliseconds(1);
    auto started = start();
    ASSERT_TRUE(started.has_value());
    const int throwing = fake->throw_on_next(WindowCall::set_window_pos);
    add({400, 300, 800, 600});
    ASSERT_TRUE(eventually([&] { return fake->calls(WindowCall::set_window_pos) >= throwing; }));
    const auto returned = return_windows(*started);
    ASSERT_FALSE(returned.has_value());
    EXPECT_EQ(returned.error(), std::string(kScannerPanickedText) + "; " + kPoisonedLockText);
}

TEST_F(Lifecycle, ThrowOutsideTheLockIsAPanicAlone) {
    services.scanner_pause = std::chrono::milliseconds(1);
    auto started = start();
    ASSERT_TRUE(started.has_value());
    const int throwing = fake->throw_on_next(WindowCall::enum_windows);
    ASSERT_TRUE(eventually([&] { return fake->calls(WindowCall::enum_windows) >= throwing; }));
    EXPECT_EQ(stop_window_scanner(*started), (std::vector<std::string>{kScannerPanickedText}));
    EXPECT_TRUE(return_windows(*started).has_value());
}

TEST_F(Lifecycle, PoisonedListEndsTheScannerPass) {
    auto started = start();
    ASSERT_TRUE(started.has_value());
    WindowMigration& m = *started;
    try {
        WindowList::Guard guard = m.window_list->lock();
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
    std::vector<std::string> errors;
    EXPECT_EQ(window_scanner_pass(services, context_of(m), errors), ScannerPass::end);
    EXPECT_EQ(errors, (std::vector<std::string>{kPoisonedLockText}));
    EXPECT_EQ(return_windows(m).error(), kPoisonedLockText);
}

TEST_F(Lifecycle, StopDoesNotSitOutTheScannerPause) {
    services.scanner_pause = std::chrono::hours(1);
    auto started = start();
    ASSERT_TRUE(started.has_value());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(stop_window_scanner(*started).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}

TEST_F(Lifecycle, DropReturnsTheWindowsAndWarnsWhenThatFails) {
    const WindowHandle window = add({100, 100, 900, 700});
    {
        auto m = start();
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(fake->monitor_of(window), virtual_monitor);
    }
    EXPECT_EQ(fake->outer_rect_of(window), (DisplayRect{100, 100, 900, 700}));
    EXPECT_TRUE(fake->warnings().empty());

    {
        auto m = start();
        ASSERT_TRUE(m.has_value());
        fake->edit(window, [](FakeWindow& w) { w.failures[WindowCall::set_window_pos] = 5; });
    }
    const std::string ctx = " (pid 501, class AppWindow, maximized=false)";
    EXPECT_EQ(fake->warnings(),
              (std::vector<std::string>{
                  "warning: incomplete window restore: SetWindowPos restore failed: fake error 5 "
                  "(0x80070005)" +
                  ctx + "; window placement was not restored" + ctx}));

    // Dropped after a failed return: nothing more, not even a warning.
    fake->edit(window, [](FakeWindow& w) {
        w.failures.clear();
        w.normal = {100, 100, 900, 700};
    });
    {
        auto m = start();
        ASSERT_TRUE(m.has_value());
        fake->edit(window, [](FakeWindow& w) { w.failures[WindowCall::set_window_pos] = 5; });
        EXPECT_FALSE(return_windows(*m).has_value());
        const int moves = fake->calls(WindowCall::set_window_pos);
        WindowMigration moved_away = std::move(*m);
        EXPECT_EQ(fake->calls(WindowCall::set_window_pos), moves);
    }
    EXPECT_EQ(fake->warnings().size(), 1u);
}

// Another program's class name can hold anything: in a warning line it must neither end the line
// nor reach the terminal as a control sequence.
TEST_F(Lifecycle, ForeignTextInADropWarningIsEscaped) {
    const WindowHandle window = add({100, 100, 900, 700});
    fake->edit(window,
               [](FakeWindow& w) { w.class_name = u"App\x1b]0;owned\x07\r\nwarning: \\ok"; });
    {
        auto m = start();
        ASSERT_TRUE(m.has_value()) << m.error();
        fake->edit(window, [](FakeWindow& w) { w.failures[WindowCall::set_window_pos] = 5; });
    }
    ASSERT_EQ(fake->warnings().size(), 1u);
    const std::string line = fake->warnings().front();
    EXPECT_TRUE(line.starts_with("warning: incomplete window restore: ")) << line;
    EXPECT_NE(line.find("class App\\u{1b}]0;owned\\u{7}\\r\\nwarning: \\ok, maximized=false)"),
              std::string::npos)
        << line;
    EXPECT_TRUE(std::ranges::none_of(line, [](char c) {
        return static_cast<unsigned char>(c) < 0x20;
    })) << line;
}

class ReturnWindows : public Desktop {
protected:
    // Starts over the windows of the scene, then applies `change` to the fake before returning.
    std::expected<void, std::string> start_and_return(const std::function<void()>& change = {}) {
        auto m = start();
        EXPECT_TRUE(m.has_value()) << m.error();
        if (!m) {
            return {};
        }
        migration_list = m->window_list;
        if (change) {
            change();
        }
        return return_windows(*m);
    }
    std::shared_ptr<WindowList> migration_list;
};

TEST_F(ReturnWindows, GoneWindowsProduceNoErrorAndEndNotMoved) {
    const WindowHandle closed = add({100, 100, 900, 700});
    const WindowHandle reused = add_maximized({300, 200, 1100, 800});
    int reused_actions = 0;
    const auto result = start_and_return([&] {
        fake->remove_window(closed);
        fake->edit(reused, [](FakeWindow& w) { w.process_id = 4711; });
        reused_actions = fake->window(reused)->actions;
    });
    EXPECT_TRUE(result.has_value()) << result.error();
    for (const MigratedWindow& w : migration_list->snapshot()) {
        EXPECT_FALSE(w.moved);
    }
    // The window that now holds the reused handle is not acted on.
    EXPECT_EQ(fake->monitor_of(reused), virtual_monitor);
    EXPECT_EQ(fake->window(reused)->actions, reused_actions);
}

TEST_F(ReturnWindows, WindowOnAReusedHandleIsLeftAlone) {
    for (const auto& [name, change] : reused_handles()) {
        SCOPED_TRACE(name);
        reset_desktop();
        const WindowHandle window = add({100, 100, 900, 700});
        int actions = 0;
        const auto result = start_and_return([&] {
            fake->edit(window, change);
            actions = fake->window(window)->actions;
        });
        EXPECT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(fake->window(window)->actions, actions);
        EXPECT_EQ(fake->monitor_of(window), virtual_monitor);
        EXPECT_FALSE(migration_list->snapshot()[0].moved);
    }
}

TEST_F(ReturnWindows, WindowGoneAtEveryStepOfItsReturn) {
    for (int k = 1; k <= 40; k += 2) {
        SCOPED_TRACE(k);
        reset_desktop();
        const WindowHandle normal = add({100, 100, 900, 700});
        const WindowHandle maximized = add_maximized({300, 200, 1100, 800});
        const auto result = start_and_return([&] {
            for (WindowHandle h : {normal, maximized}) {
                fake->edit(h, [k](FakeWindow& w) {
                    w.vanish_after_calls = w.calls + k;
                    w.async_delay_polls = 1;
                });
            }
        });
        EXPECT_TRUE(result.has_value()) << result.error();
        for (const MigratedWindow& w : migration_list->snapshot()) {
            EXPECT_FALSE(w.moved);
        }
    }
}

// The first move back lands at the target's scale, resized; the second, made at once, lands
// exactly.
TEST_F(ReturnWindows, DpiResizeIsMovedAgainAtOnce) {
    reset_desktop(1.0, 1.5);
    const WindowHandle window = add({100, 100, 700, 500});
    std::chrono::milliseconds began{};
    const auto result = start_and_return([&] {
        // Crossing onto the virtual display's scale resized it by 1.5.
        EXPECT_EQ(fake->outer_rect_of(window), (DisplayRect{-1180, 100, -280, 700}));
        fake->reset_counters();
        began = fake->elapsed();
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(fake->calls(WindowCall::set_window_pos), 2);
    EXPECT_EQ(fake->outer_rect_of(window), (DisplayRect{100, 100, 700, 500}));
    EXPECT_LT(fake->elapsed() - began, kWindowWaitDeadline);
}

// A window that the user minimised or maximised on the virtual display, whatever it was when
// found, comes back from the return (or the drop that runs it) without an error and without a
// wait that runs out: it keeps that state, a minimised one without being activated, and its
// restore rectangle is where it was found on the target (its snapped rectangle for a snapped
// one), so that restoring it later brings it back there. The final restore then brings back the
// state it was found in, again without a wait that runs out.
TEST_F(ReturnWindows, WindowsTheUserMinimisedOrMaximisedComeBackAtOnce) {
    const DisplayRect found{300, 200, 1100, 800};
    const DisplayRect left_half{0, 40, 960, 1080};
    enum class Found { normal, maximized, snapped };
    struct Case {
        const char* name;
        Found found;
        std::function<void(WindowHandle)> user;
        bool minimized;       // after the return
        bool maximized;       // after the return: maximised, or restored to maximised
        DisplayRect restore;  // the restore rectangle after the return, screen coordinates
    };
    const auto edit = [this](std::function<void(FakeWindow&)> change) {
        return [this, change](WindowHandle h) { fake->edit(h, change); };
    };
    const auto minimize = edit([](FakeWindow& w) { w.minimized = true; });
    const auto maximize = [this](WindowHandle h) { fake->maximize_where_it_stands(h); };
    const std::vector<Case> cases = {
        {"normal, minimised", Found::normal, minimize, true, false, found},
        {"normal, maximised then minimised", Found::normal, edit([](FakeWindow& w) {
             w.maximized = true;
             w.minimized = true;
         }),
         true, true, found},
        {"maximised when found, minimised", Found::maximized, minimize, true, true, found},
        {"maximised when found, restored then minimised", Found::maximized, edit([](FakeWindow& w) {
             w.maximized = false;
             w.minimized = true;
         }),
         true, false, found},
        {"snapped, minimised", Found::snapped, minimize, true, false, left_half},
        {"normal, maximised", Found::normal, maximize, false, true, found},
        {"snapped, maximised", Found::snapped, maximize, false, true, left_half},
    };
    for (const bool drop : {false, true}) {
        for (const int delay : {0, 1}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(::testing::Message() << c.name << ", requests handled after " << delay
                                                  << (drop ? ", dropped" : ""));
                reset_desktop();
                // A taskbar on top of the target: placements are 40 px above the screen.
                fake->set_work_area(target, {0, 40, 1920, 1080});
                const WindowHandle window = add(found, [&](FakeWindow& w) {
                    w.maximized = c.found == Found::maximized;
                    if (c.found == Found::snapped) {
                        w.arranged = left_half;
                    }
                    w.async_delay_polls = delay;
                });
                const DisplayRect found_outer = fake->outer_rect_of(window);
                auto m = start();
                ASSERT_TRUE(m.has_value()) << m.error();
                fake->sleep(kWindowWaitPoll);  // what is still posted lands
                ASSERT_EQ(fake->monitor_of(window), virtual_monitor);
                c.user(window);
                ASSERT_EQ(fake->monitor_of(window), virtual_monitor);
                const int activations = fake->window(window)->activations;
                const auto began = fake->elapsed();
                if (drop) {
                    { WindowMigration dropped = std::move(*m); }
                    EXPECT_TRUE(fake->warnings().empty()) << fake->warnings().front();
                } else {
                    const auto returned = return_windows(*m);
                    EXPECT_TRUE(returned.has_value()) << returned.error();
                    EXPECT_FALSE(m->window_list->snapshot()[0].moved);
                }
                EXPECT_LT(fake->elapsed() - began, kWindowWaitDeadline);
                fake->sleep(kWindowWaitPoll);
                const std::optional<FakeWindow> w = fake->window(window);
                EXPECT_EQ(w->minimized, c.minimized);
                EXPECT_EQ(w->maximized, c.maximized);
                EXPECT_EQ(w->normal, c.restore);
                EXPECT_EQ(fake->monitor_of(window), target);
                if (c.minimized) {
                    EXPECT_EQ(w->activations, activations) << "activated";
                } else {
                    EXPECT_EQ(fake->outer_rect_of(window), (DisplayRect{-4, -4, 1924, 1084}));
                }
                if (drop) {
                    continue;
                }

                const auto restored_began = fake->elapsed();
                const auto finished = finish_window_restore(*m, display(target_rect));
                EXPECT_TRUE(finished.has_value()) << finished.error();
                EXPECT_LT(fake->elapsed() - restored_began, kWindowWaitDeadline);
                fake->sleep(kWindowWaitPoll);
                EXPECT_EQ(fake->outer_rect_of(window), found_outer);
                EXPECT_FALSE(fake->window(window)->minimized);
                EXPECT_EQ(fake->window(window)->maximized, c.found == Found::maximized);
                if (c.found != Found::snapped) {
                    EXPECT_EQ(fake->window(window)->normal, found);
                }
            }
        }
    }
}

// The virtual display at another scale than the target: every move across lands resized by the
// ratio. Normal, snapped and maximised windows, with requests handled at once or a poll later, go
// over and come back exactly, and no phase waits out a bound.
TEST_F(ReturnWindows, AnotherScaleCostsNoWaitedOutBound) {
    const DisplayRect left_half{0, 0, 960, 1080};
    for (const auto& [target_scale, virtual_scale] :
         std::vector<std::pair<double, double>>{{1.0, 1.5}, {1.5, 1.0}}) {
        for (const int delay : {0, 1}) {
            SCOPED_TRACE(::testing::Message()
                         << "target at " << target_scale << ", virtual at " << virtual_scale
                         << ", requests handled after " << delay);
            reset_desktop(target_scale, virtual_scale);
            const auto posted = [delay](FakeWindow& w) { w.async_delay_polls = delay; };
            const WindowHandle normal = add({100, 100, 700, 500}, posted);
            const WindowHandle snapped = add({300, 200, 1100, 800}, [&](FakeWindow& w) {
                posted(w);
                w.arranged = left_half;
            });
            const WindowHandle maximized = add({200, 150, 1000, 750}, [&](FakeWindow& w) {
                posted(w);
                w.maximized = true;
            });
            auto began = fake->elapsed();
            auto m = start();
            ASSERT_TRUE(m.has_value()) << m.error();
            EXPECT_LT(fake->elapsed() - began, kWindowWaitDeadline) << "start";
            fake->sleep(kWindowWaitPoll);
            for (const WindowHandle h : {normal, snapped, maximized}) {
                EXPECT_EQ(fake->monitor_of(h), virtual_monitor);
            }
            began = fake->elapsed();
            const auto returned = return_windows(*m);
            ASSERT_TRUE(returned.has_value()) << returned.error();
            EXPECT_LT(fake->elapsed() - began, kWindowWaitDeadline) << "return";
            began = fake->elapsed();
            const auto finished = finish_window_restore(*m, display(target_rect));
            ASSERT_TRUE(finished.has_value()) << finished.error();
            EXPECT_LT(fake->elapsed() - began, kWindowWaitDeadline) << "final restore";
            fake->sleep(kWindowWaitPoll);
            EXPECT_EQ(fake->outer_rect_of(normal), (DisplayRect{100, 100, 700, 500}));
            EXPECT_EQ(fake->outer_rect_of(snapped), left_half);
            EXPECT_EQ(fake->window(snapped)->arranged, std::optional<DisplayRect>(left_half));
            EXPECT_EQ(fake->window(snapped)->normal, (DisplayRect{300, 200, 1100, 800}));
            EXPECT_TRUE(fake->window(maximized)->maximized);
            EXPECT_EQ(fake->window(maximized)->normal, (DisplayRect{200, 150, 1000, 750}));
            for (const WindowHandle h : {normal, snapped, maximized}) {
                EXPECT_EQ(fake->monitor_of(h), target);
            }
        }
    }
}

// A window that truly does not move still gets its three attempts, each waiting out its bound.
TEST_F(ReturnWindows, AWindowThatDoesNotMoveStillGetsThreeAttempts) {
    reset_desktop(1.0, 1.5);
    const WindowHandle window = add({100, 100, 700, 500});
    const MigratedWindow record = record_of(window);
    const auto result = start_and_return([&] {
        fake->edit(window, [](FakeWindow& w) { w.async_delay_polls = -1; });
        fake->reset_counters();
    });
    EXPECT_EQ(result.error(), "window placement was not restored" + context(record));
    EXPECT_EQ(fake->calls(WindowCall::set_window_pos), 3);
}

TEST_F(ReturnWindows, FailuresAreCollectedLastRecordFirst) {
    const WindowHandle first = add({100, 100, 900, 700});
    const WindowHandle second = add({200, 200, 600, 600});
    const MigratedWindow a = record_of(first);
    const MigratedWindow b = record_of(second);
    const auto result = start_and_return([&] {
        fake->edit(first, [](FakeWindow& w) { w.move_drift = 3; });
        fake->edit(second, [](FakeWindow& w) { w.failures[WindowCall::set_window_pos] = 0; });
    });
    // A SetWindowPos failure with last error 0 counts as success, so the wait decides.
    EXPECT_EQ(result.error(), "window placement was not restored" + context(b) +
                                  "; window placement was not restored" + context(a));
    // Three attempts for the drifting window, three for the refused one.
    EXPECT_EQ(fake->window(first)->calls > 0, true);
    for (const MigratedWindow& w : migration_list->snapshot()) {
        EXPECT_TRUE(w.moved);
    }
}

TEST_F(ReturnWindows, MaximizedWindowAlignsItsNormalRectangle) {
    const WindowHandle window = add_maximized({300, 200, 1100, 800});
    const auto result = start_and_return([&] {
        // Found with a normal rectangle 40 px lower than its restored outer rectangle (as with
        // a taskbar at the top): one alignment move.
        WindowList::Guard guard = migration_list->lock();
        guard.windows()[0].placement.normal_position = {300, 240, 1100, 840};
        fake->reset_counters();
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(fake->calls(WindowCall::set_window_pos), 2);
    EXPECT_TRUE(fake->window(window)->maximized);
    EXPECT_EQ(fake->window(window)->normal, (DisplayRect{300, 240, 1100, 840}));
}

TEST_F(ReturnWindows, MaximizedWindowFailureTexts) {
    struct Case {
        const char* name;
        std::function<void(FakeWindow&)> change;
        std::string message;
        int moves;
        std::function<void()> scene = {};
    };
    const std::vector<Case> cases = {
        {"never restores", [](FakeWindow& w) { w.async_delay_polls = -1; },
         "maximized window could not be restored for migration", 0},
        {"alignment move refused",
         [](FakeWindow& w) {
             w.move_drift = 7;
             w.failures[WindowCall::set_window_pos] = 5;
             w.successes_before_failure[WindowCall::set_window_pos] = 1;
         },
         "normal rectangle alignment failed: fake error 5 (0x80070005)", 2},
        {"target monitor replaced", [](FakeWindow&) {},
         "maximized window did not return to its original monitor", 1,
         [this] {
             // The same rectangle under another monitor handle.
             fake->remove_monitor(target);
             (void)fake->add_monitor(target_rect);
         }},
        {"does not maximise again", [](FakeWindow& w) { w.never_maximizes = true; },
         "maximized window state was not restored", 1},
        {"return move refused", [](FakeWindow& w) { w.failures[WindowCall::set_window_pos] = 5; },
         "maximized window return move failed: fake error 5 (0x80070005)", 1},
        {"alignment never settles", [](FakeWindow& w) { w.move_drift = 7; },
         "normal rectangle alignment did not settle", 4},
        {"placement refused",
         [](FakeWindow& w) { w.failures[WindowCall::set_window_placement] = 0; },
         "maximized placement restore failed: fake error 0 (0x00000000)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_desktop();
        const WindowHandle window = add_maximized({300, 200, 1100, 800});
        const MigratedWindow record = record_of(window);
        const auto result = start_and_return([&] {
            fake->edit(window, c.change);
            if (c.scene) {
                c.scene();
            }
            fake->reset_counters();
        });
        EXPECT_EQ(result.error(), c.message + context(record));
        EXPECT_EQ(fake->calls(WindowCall::set_window_pos), c.moves);
    }
}

class FinalRestore : public Desktop {};

TEST_F(FinalRestore, MissingTargetTouchesNothing) {
    add({100, 100, 900, 700});
    auto m = start();
    ASSERT_TRUE(m.has_value());
    ASSERT_TRUE(return_windows(*m).has_value());
    fake->reset_counters();
    EXPECT_EQ(finish_window_restore(*m, std::nullopt).error(),
              "restored target display could not be resolved by stable ID");
    EXPECT_EQ(m->target_rect, target_rect);
    EXPECT_EQ(m->target_monitor, target);
    EXPECT_EQ(finish_window_restore(*m, display({9000, 0, 9100, 100})).error(),
              "restored target rectangle is not attached to a monitor");
    EXPECT_EQ(fake->total_calls(), 1);  // the one MonitorFromRect
}

TEST_F(FinalRestore, ReappliesPlacementsOnTheMovedTarget) {
    const WindowHandle normal = add({100, 100, 900, 700});
    const WindowHandle maximized = add_maximized({300, 200, 1100, 800});
    const WindowHandle zoomed_later = add({200, 100, 1000, 600});
    auto m = start();
    ASSERT_TRUE(m.has_value());
    // The user maximised one window on the virtual display: the return takes it back to the
    // target still maximised, with its restore rectangle where it was found.
    fake->edit(zoomed_later, [](FakeWindow& w) { w.maximized = true; });
    ASSERT_TRUE(return_windows(*m).has_value());
    EXPECT_TRUE(fake->window(zoomed_later)->maximized);
    EXPECT_EQ(fake->window(zoomed_later)->normal, (DisplayRect{200, 100, 1000, 600}));
    EXPECT_EQ(fake->monitor_of(zoomed_later), target);
    // The user minimised one window meanwhile; the final restore brings its state back.
    fake->edit(normal, [](FakeWindow& w) { w.minimized = true; });
    ASSERT_TRUE(finish_window_restore(*m, display(target_rect)).has_value());
    EXPECT_FALSE(fake->window(normal)->minimized);
    EXPECT_EQ(fake->outer_rect_of(normal), (DisplayRect{100, 100, 900, 700}));
    EXPECT_TRUE(fake->window(maximized)->maximized);
    EXPECT_FALSE(fake->window(zoomed_later)->maximized);
    EXPECT_EQ(fake->window(zoomed_later)->normal, (DisplayRect{200, 100, 1000, 600}));
}

// A window snapped when found, as the final restore finds it: where it stood, still snapped, is
// left alone; moved meanwhile (still snapped), it is moved back without ending the snap; minimised
// or maximised meanwhile, its placement brings it back to the normal state at its rectangle; a
// refused move is reported.
TEST_F(FinalRestore, SnappedWindowKeepsItsSnap) {
    const DisplayRect left_half{0, 0, 960, 1080};
    const DisplayRect before_snap{300, 200, 1100, 800};
    struct Case {
        const char* name;
        std::function<void(FakeWindow&)> change;
        bool snapped;                    // still snapped at the end
        int moves;                       // SetWindowPos calls of the final restore
        int placements;                  // SetWindowPlacement calls of the final restore
        std::vector<std::string> texts;  // each followed by the window's context
        std::optional<DisplayRect> restored_target = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"where it was found", [](FakeWindow&) {}, true, 0, 0, {}},
        {"moved by the display change",
         [](FakeWindow& w) { w.arranged = DisplayRect{40, 0, 1000, 1080}; }, true, 1, 0, {}},
        {"moved a poll later",
         [](FakeWindow& w) {
             w.arranged = DisplayRect{40, 0, 1000, 1080};
             w.async_delay_polls = 1;
         },
         true, 1, 0, {}},
        // Still at its top-left: not taken for a move that landed at another scale's size.
        {"resized, moved back a poll later",
         [](FakeWindow& w) {
             w.arranged = DisplayRect{0, 0, 900, 1000};
             w.async_delay_polls = 1;
         },
         true, 1, 0, {}},
        {"maximised meanwhile", [](FakeWindow& w) { w.maximized = true; }, false, 1, 1, {}},
        {"minimised meanwhile", [](FakeWindow& w) { w.minimized = true; }, false, 1, 1, {}},
        {"move refused",
         [](FakeWindow& w) {
             w.arranged = DisplayRect{40, 0, 1000, 1080};
             w.failures[WindowCall::set_window_pos] = 5;
         },
         true, 1, 0,
         {"final SetWindowPos failed: fake error 5 (0x80070005)",
          "final outer rectangle was not restored"}},
        {"restored target on another monitor", [](FakeWindow&) {}, true, 0, 0,
         {"final window placement was not restored"}, DisplayRect{-1280, 0, 0, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_desktop();
        const WindowHandle window =
            add(before_snap, [&](FakeWindow& w) { w.arranged = left_half; });
        const MigratedWindow record = record_of(window);
        ASSERT_TRUE(record.was_arranged);
        auto m = start();
        ASSERT_TRUE(m.has_value()) << m.error();
        ASSERT_TRUE(return_windows(*m).has_value());
        fake->edit(window, c.change);
        fake->reset_counters();
        const auto finished =
            finish_window_restore(*m, display(c.restored_target.value_or(target_rect)));
        if (c.texts.empty()) {
            ASSERT_TRUE(finished.has_value()) << finished.error();
            EXPECT_EQ(fake->outer_rect_of(window), left_half);
            EXPECT_EQ(fake->monitor_of(window), target);
        } else {
            std::string expected;
            for (const std::string& text : c.texts) {
                expected += (expected.empty() ? "" : "; ") + text + context(record);
            }
            EXPECT_EQ(finished.error(), expected);
        }
        EXPECT_EQ(fake->calls(WindowCall::set_window_pos), c.moves);
        EXPECT_EQ(fake->calls(WindowCall::set_window_placement), c.placements);
        EXPECT_EQ(fake->calls(WindowCall::show_window_async), c.placements);
        const std::optional<FakeWindow> w = fake->window(window);
        EXPECT_FALSE(w->maximized || w->minimized);
        EXPECT_EQ(w->arranged.has_value(), c.snapped);
        if (c.snapped) {
            EXPECT_EQ(w->normal, before_snap);
        }
    }
}

TEST_F(FinalRestore, FailureTexts) {
    struct Case {
        const char* name;
        bool maximized;
        std::function<void(FakeWindow&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"placement refused across processes", false,
         [](FakeWindow& w) { w.failures[WindowCall::set_window_placement] = 0; },
         "final SetWindowPlacement failed: fake error 0 (0x00000000)"},
        {"state never comes back", true,
         [](FakeWindow& w) {
             w.maximized = false;
             w.async_delay_polls = -1;
             w.ignores_placement = true;
         },
         "final window state was not restored"},
        {"move refused", false, [](FakeWindow& w) { w.failures[WindowCall::set_window_pos] = 5; },
         "final SetWindowPos failed: fake error 5 (0x80070005)" +
             std::string(" (pid 503, class AppWindow, maximized=false)") +
             "; final outer rectangle was not restored"},
        {"outer rectangle never settles", false, [](FakeWindow& w) { w.move_drift = 2; },
         "final outer rectangle was not restored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_desktop();
        const WindowHandle window =
            c.maximized ? add_maximized({300, 200, 1100, 800}) : add({300, 200, 1100, 800});
        const MigratedWindow record = record_of(window);
        auto m = start();
        ASSERT_TRUE(m.has_value());
        ASSERT_TRUE(return_windows(*m).has_value());
        fake->edit(window, c.change);
        EXPECT_EQ(finish_window_restore(*m, display(target_rect)).error(),
                  c.message + context(record));
        const auto list = m->window_list->snapshot();
        EXPECT_FALSE(list[0].moved);  // returned earlier; the final restore only adds its text
    }
}

TEST_F(FinalRestore, WindowOnAReusedHandleIsLeftAlone) {
    for (const auto& [name, change] : reused_handles()) {
        SCOPED_TRACE(name);
        reset_desktop();
        const WindowHandle window = add({100, 100, 900, 700});
        auto m = start();
        ASSERT_TRUE(m.has_value());
        ASSERT_TRUE(return_windows(*m).has_value());
        fake->edit(window, [&](FakeWindow& w) {
            change(w);
            w.normal = {10, 10, 200, 200};
        });
        const int actions = fake->window(window)->actions;
        EXPECT_TRUE(finish_window_restore(*m, display(target_rect)).has_value());
        EXPECT_EQ(fake->window(window)->actions, actions);
        EXPECT_EQ(fake->outer_rect_of(window), (DisplayRect{10, 10, 200, 200}));
        EXPECT_FALSE(m->window_list->snapshot()[0].moved);
    }
}

// A window whose thread stops answering, at every step of the stop: no call waits for it, the
// stop ends within its waits, the other windows are put back, and the texts name that window.
class HungWindow : public Desktop {
protected:
    struct Scene {
        WindowHandle normal;
        WindowHandle maximized;
        WindowHandle hung;
    };
    Scene add_scene(bool hung_maximized) {
        Scene scene;
        scene.normal = add({100, 100, 900, 700});
        scene.maximized = add_maximized({300, 200, 1100, 800});
        scene.hung = add({200, 150, 700, 600}, [&](FakeWindow& w) {
            w.maximized = hung_maximized;
            w.async_delay_polls = 1;
        });
        return scene;
    }
    // For a normal and a maximised hung window and each count of calls after which it stops
    // answering: a migration started over a fresh scene, with the hung window's record.
    void at_every_step(const std::function<void(WindowMigration&, const Scene&,
                                                const MigratedWindow&, int)>& check) {
        for (const bool maximized : {false, true}) {
            for (int k = 1; k <= 40; ++k) {
                SCOPED_TRACE(::testing::Message() << "maximized=" << maximized << " k=" << k);
                reset_desktop();
                const Scene scene = add_scene(maximized);
                const MigratedWindow hung = record_of(scene.hung);
                auto m = start();
                ASSERT_TRUE(m.has_value()) << m.error();
                check(*m, scene, hung, k);
            }
        }
    }
    void expect_others_back(const Scene& scene) {
        EXPECT_EQ(fake->outer_rect_of(scene.normal), (DisplayRect{100, 100, 900, 700}));
        EXPECT_TRUE(fake->window(scene.maximized)->maximized);
        EXPECT_EQ(fake->window(scene.maximized)->normal, (DisplayRect{300, 200, 1100, 800}));
    }
    void expect_only_about(const std::expected<void, std::string>& result,
                           const MigratedWindow& hung) {
        if (result) {
            return;
        }
        std::string rest = result.error();
        for (std::size_t end = rest.find("; "); !rest.empty(); end = rest.find("; ")) {
            const std::string text = rest.substr(0, end);
            EXPECT_TRUE(text.ends_with(context(hung))) << text;
            rest = end == std::string::npos ? "" : rest.substr(end + 2);
        }
    }
};

TEST_F(HungWindow, ReturnEndsWithinItsWaits) {
    at_every_step([&](WindowMigration& m, const Scene& scene, const MigratedWindow& hung, int k) {
        fake->edit(scene.hung, [k](FakeWindow& w) { w.hang_after_calls = w.calls + k; });
        const auto before = fake->elapsed();
        const auto returned = return_windows(m);
        EXPECT_EQ(fake->blocked_calls(), 0);
        // Four waits for each normal window and eight for each maximised one at most.
        EXPECT_LE(fake->elapsed() - before, 20 * (kWindowWaitDeadline + kWindowWaitPoll));
        expect_others_back(scene);
        expect_only_about(returned, hung);
    });
}

TEST_F(HungWindow, FinalRestoreEndsWithinItsWaits) {
    at_every_step([&](WindowMigration& m, const Scene& scene, const MigratedWindow& hung, int k) {
        // Hung while on the virtual display: its return fails, the final restore tries again.
        fake->edit(scene.hung, [](FakeWindow& w) { w.hung = true; });
        EXPECT_FALSE(return_windows(m).has_value());
        fake->edit(scene.hung, [k](FakeWindow& w) {
            w.hung = false;
            w.hang_after_calls = w.calls + k;
        });
        const auto before = fake->elapsed();
        const auto finished = finish_window_restore(m, display(target_rect));
        EXPECT_EQ(fake->blocked_calls(), 0);
        // Seven waits for each normal window and three for each maximised one at most.
        EXPECT_LE(fake->elapsed() - before, 17 * (kWindowWaitDeadline + kWindowWaitPoll));
        expect_others_back(scene);
        expect_only_about(finished, hung);
    });
}

TEST_F(HungWindow, StartEndsWithItsTextAndTheScannerMovesTheOthers) {
    // Hung from the start: the start ends with its wait's text and returns what it moved; the
    // rollback names the hung window, which never handled its restore.
    Scene scene = add_scene(true);
    fake->edit(scene.hung, [](FakeWindow& w) { w.hung = true; });
    const std::string hung_context = context(record_of(scene.hung));
    const auto failed = start();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(),
              "window could not enter a stable restored state for migration" + hung_context +
                  "; rollback was incomplete: window did not answer its move to the virtual "
                  "display" +
                  hung_context);
    EXPECT_EQ(fake->blocked_calls(), 0);
    expect_others_back(scene);

    // Hung at any step of a scanner pass: the pass ends within its waits and the other new
    // window is moved.
    for (int k = 1; k <= 40; ++k) {
        SCOPED_TRACE(k);
        reset_desktop();
        auto m = start();
        ASSERT_TRUE(m.has_value());
        const WindowHandle hung = add_maximized({200, 150, 700, 600});
        const WindowHandle later = add({400, 300, 800, 600});
        fake->edit(hung, [k](FakeWindow& w) {
            w.async_delay_polls = 1;
            w.hang_after_calls = w.calls + k;
        });
        std::vector<std::string> errors;
        const auto before = fake->elapsed();
        (void)window_scanner_pass(
            services, WindowScannerContext{m->stop_flag, m->window_list, target_rect, virtual_rect},
            errors);
        EXPECT_EQ(fake->blocked_calls(), 0);
        EXPECT_LE(fake->elapsed() - before, 6 * (kWindowWaitDeadline + kWindowWaitPoll));
        EXPECT_EQ(fake->monitor_of(later), virtual_monitor);
        EXPECT_LE(errors.size(), 1u);
    }
}

}  // namespace
}  // namespace zarn
