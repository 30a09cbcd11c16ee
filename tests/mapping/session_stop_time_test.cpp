// How long a stop takes, from the request to the end, with the windows of answering applications
// moved and returned by the real window migration over the fake desktop, on one model clock: the
// stop of a running session and the stop of a start at every moment of it, with twelve windows
// (some snapped, some maximised, some minimised or maximised by the user on the virtual display),
// the displays at one scale or at two. Each must end within what a console close or a log-off
// leaves the process. The figures in docs/architecture.md are the lines this test prints.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/window_system_fake.hpp"
#include "mapping_fixture.hpp"
#include "window_migration/window_migration.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;
using fakes::FakeWindow;
using fakes::FakeWindowSystem;

// What a console close or the end of the Windows session leaves the process (the system's 5 s,
// less the handler's margin).
constexpr auto kCloseBound = 4500ms;

// The fake session platform, whose virtual display is a monitor of the fake desktop while its
// device exists, and whose window calls run the window migration over that desktop on the
// platform's clock.
class DesktopPlatform final : public testing::SessionPlatform {
public:
    DesktopPlatform(double target_scale, double virtual_scale) : virtual_scale_(virtual_scale) {
        target_monitor = desktop->add_monitor(testing::target_display().rect, target_scale);
        (void)desktop->add_monitor(testing::other_display().rect);
        services.now = [this] { return clock; };
        services.sleep = [this](std::chrono::milliseconds pause) {
            desktop->sleep(pause);
            clock += pause;
        };
    }

    std::shared_ptr<FakeWindowSystem> desktop = std::make_shared<FakeWindowSystem>();
    WindowMigrationServices services = FakeWindowSystem::services(desktop);
    MonitorHandle target_monitor = MonitorHandle::none;

    std::expected<VirtualDevicePart, SystemError> create_virtual_display(
        StopSignal& stop) override {
        auto device = FakeSessionPlatform::create_virtual_display(stop);
        if (!device) {
            return device;
        }
        const MonitorHandle monitor = desktop->add_monitor(virtual_display->rect, virtual_scale_);
        return std::make_unique<Device>(std::move(*device),
                                        [this, monitor] { desktop->remove_monitor(monitor); });
    }
    std::expected<WindowMigrationPart, WindowMigrationFailure> start_window_migration(
        const DisplayRecord& target, const DisplayRecord& virtual_record,
        StopSignal& stop) override {
        note("start_window_migration");
        std::optional<std::string> return_error;
        auto migration =
            zarn::start_window_migration(services, target, virtual_record, &stop, &return_error);
        if (!migration) {
            return std::unexpected(
                WindowMigrationFailure{std::move(migration.error()), std::move(return_error)});
        }
        return std::make_unique<Migration>(std::move(*migration));
    }
    std::expected<void, std::string> return_windows(WindowMigrationOwner& migration) override {
        note("return_windows");
        return zarn::return_windows(static_cast<Migration&>(migration).migration);
    }
    std::expected<void, std::string> finish_window_restore(
        WindowMigrationOwner& migration, const std::optional<DisplayRecord>& target) override {
        note("finish_window_restore");
        return zarn::finish_window_restore(static_cast<Migration&>(migration).migration, target);
    }

private:
    class Device final : public VirtualDeviceOwner {
    public:
        Device(VirtualDevicePart device, std::function<void()> removed)
            : device_(std::move(device)), removed_(std::move(removed)) {}
        ~Device() override { removed_(); }

    private:
        VirtualDevicePart device_;
        std::function<void()> removed_;
    };
    struct Migration final : WindowMigrationOwner {
        explicit Migration(WindowMigration moved) : migration(std::move(moved)) {}
        WindowMigration migration;
    };

    double virtual_scale_;
};

// Twelve windows on the 2560 x 1440 target: six normal, two snapped, four maximised, each
// handling requests `delay` polls after they were made.
std::vector<WindowHandle> add_windows(FakeWindowSystem& desktop, int delay) {
    std::vector<WindowHandle> windows;
    const auto add = [&](DisplayRect rect, std::optional<DisplayRect> snapped, bool maximized) {
        FakeWindow w;
        w.normal = rect;
        w.arranged = snapped;
        w.maximized = maximized;
        w.process_id = 700 + static_cast<std::uint32_t>(windows.size());
        w.async_delay_polls = delay;
        windows.push_back(desktop.add_window(std::move(w)));
    };
    for (int i = 0; i < 6; ++i) {
        add({100 + 150 * i, 80 + 90 * i, 1300 + 150 * i, 980 + 60 * i}, std::nullopt, false);
    }
    add({200, 200, 1000, 800}, DisplayRect{0, 0, 1280, 1440}, false);
    add({400, 300, 1200, 900}, DisplayRect{1280, 0, 2560, 720}, false);
    for (int i = 0; i < 4; ++i) {
        add({300 + 100 * i, 200 + 50 * i, 1500 + 100 * i, 1000 + 50 * i}, std::nullopt, true);
    }
    return windows;
}

// What the user did on the virtual display: two normal windows minimised, one maximised and then
// minimised, one maximised, one snapped one minimised and one maximised, one maximised window
// minimised and one restored. A maximise fills the monitor the window stands on.
struct UserChange {
    std::size_t window;
    bool minimized;
    bool maximized;
};
constexpr UserChange kUserChanges[] = {{0, true, false}, {1, true, false}, {2, true, true},
                                       {3, false, true}, {6, true, false}, {7, false, true},
                                       {8, true, true},  {9, false, false}};

void user_changes(FakeWindowSystem& desktop, const std::vector<WindowHandle>& windows) {
    for (const UserChange& change : kUserChanges) {
        if (change.maximized) {
            desktop.maximize_where_it_stands(windows[change.window]);
        }
        (void)desktop.edit(windows[change.window], [&](FakeWindow& w) {
            w.minimized = change.minimized;
            w.maximized = change.maximized;
        });
    }
}

// Each window as it was found, with its rectangle.
struct Found {
    FakeWindow window;
    DisplayRect outer;
};
std::vector<Found> found_windows(FakeWindowSystem& desktop,
                                 const std::vector<WindowHandle>& windows) {
    std::vector<Found> found;
    for (const WindowHandle w : windows) {
        found.push_back(Found{*desktop.window(w), desktop.outer_rect_of(w)});
    }
    return found;
}

// After a start that a stop ended, once every request still queued has landed: every window is
// back on the target where it was found, in the state it was found in, or, when the user changed
// it on the virtual display (`changed`), minimised or maximised as the user left it with its
// restore rectangle where it was found (a window the user restored that was maximised when found
// is maximised again).
void expect_back(DesktopPlatform& platform, const std::vector<WindowHandle>& windows,
                 const std::vector<Found>& found, bool changed) {
    FakeWindowSystem& desktop = *platform.desktop;
    for (int poll = 0; poll < 20; ++poll) {
        desktop.sleep(20ms);
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "window " << i);
        const WindowHandle handle = windows[i];
        std::optional<UserChange> change;
        for (const UserChange& c : kUserChanges) {
            if (changed && c.window == i) {
                change = c;
            }
        }
        const FakeWindow& was = found[i].window;
        const bool minimized = change && change->minimized;
        const bool maximized = !minimized && (was.maximized || (change && change->maximized));
        const bool restore_rect_moved = change && (change->minimized || change->maximized);
        const std::optional<FakeWindow> now = desktop.window(handle);
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(now->minimized, minimized);
        EXPECT_EQ(desktop.is_zoomed(handle), maximized);
        if (minimized) {
            EXPECT_EQ(now->maximized, change->maximized) << "restores maximised";
        }
        EXPECT_EQ(now->normal, restore_rect_moved && !was.maximized ? found[i].outer : was.normal);
        if (!minimized && !maximized) {
            EXPECT_EQ(desktop.outer_rect_of(handle), found[i].outer);
        }
        EXPECT_EQ(desktop.monitor_of(handle), platform.target_monitor);
    }
}

struct Scales {
    double target;
    double virtual_display;
};
const Scales kScales[] = {{1.0, 1.0}, {1.0, 1.5}};
// Requests handled at once, a 20 ms poll later and two polls later.
constexpr int kDelays[] = {0, 1, 2};

std::string describe(const Scales& scales, int delay) {
    return "target at " + std::to_string(static_cast<int>(scales.target * 100)) +
           " %, virtual display at " +
           std::to_string(static_cast<int>(scales.virtual_display * 100)) +
           " %, requests handled " +
           (delay == 0   ? std::string("at once")
            : delay == 1 ? std::string("a poll later")
                         : std::to_string(delay) + " polls later");
}

std::int64_t ms(SessionPlatform::Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

TEST(SessionStopTime, ARunningSessionStopsWithinTheCloseBound) {
    for (const Scales& scales : kScales) {
        for (const int delay : kDelays) {
            SCOPED_TRACE(describe(scales, delay));
            DesktopPlatform platform(scales.target, scales.virtual_display);
            const std::vector<WindowHandle> windows = add_windows(*platform.desktop, delay);
            StopRequest no_stop;
            auto session =
                start_mapping(platform, PreparedMapping{testing::kTargetId, {3840, 2160, 240, 1}},
                              make_status_callback([](const RendererStatus&) {}), no_stop);
            ASSERT_TRUE(session.has_value()) << session.error().display();
            user_changes(*platform.desktop, windows);
            const auto requested = platform.clock;
            const auto stopped = stop_mapping(*session);
            EXPECT_TRUE(stopped.has_value()) << stopped.error().display();
            const auto took = platform.clock - requested;
            EXPECT_LE(took, kCloseBound);
            std::cout << "[ measured ] stop of a running session, " << describe(scales, delay)
                      << ": " << ms(took) << " ms\n";
        }
    }
}

TEST(SessionStopTime, AStopDuringTheStartEndsWithinTheCloseBound) {
    for (const Scales& scales : kScales) {
        for (const int delay : kDelays) {
            SCOPED_TRACE(describe(scales, delay));
            // The start without a stop, its first frame 1 s after the windows moved: how long it
            // takes, so that a request is tried at every 20 ms of it.
            SessionPlatform::Clock::duration start_time{};
            {
                DesktopPlatform platform(scales.target, scales.virtual_display);
                platform.first_frame_time = 1s;
                (void)add_windows(*platform.desktop, delay);
                StopRequest no_stop;
                auto session = start_mapping(
                    platform, PreparedMapping{testing::kTargetId, {3840, 2160, 240, 1}},
                    make_status_callback([](const RendererStatus&) {}), no_stop);
                ASSERT_TRUE(session.has_value()) << session.error().display();
                start_time = platform.clock - SessionPlatform::Clock::time_point{};
            }
            SessionPlatform::Clock::duration worst{};
            SessionPlatform::Clock::duration worst_at{};
            for (auto at = 0ms; at <= start_time; at += 20ms) {
                SCOPED_TRACE(::testing::Message() << "requested at " << at.count() << " ms");
                DesktopPlatform platform(scales.target, scales.virtual_display);
                platform.first_frame_time = 1s;
                const std::vector<WindowHandle> windows = add_windows(*platform.desktop, delay);
                const std::vector<Found> found = found_windows(*platform.desktop, windows);
                // Once the windows are over, the user changes some of them.
                bool changed = false;
                platform.on_call = [&](const std::string& entry) {
                    if (entry.starts_with("start_renderer")) {
                        user_changes(*platform.desktop, windows);
                        changed = true;
                    }
                };
                fakes::ClockStop stop(platform);
                stop.at = SessionPlatform::Clock::time_point{} + at;
                auto session = start_mapping(
                    platform, PreparedMapping{testing::kTargetId, {3840, 2160, 240, 1}},
                    make_status_callback([](const RendererStatus&) {}), stop);
                platform.on_call = nullptr;
                ASSERT_FALSE(session.has_value());
                EXPECT_EQ(session.error().stage, MappingStage::stopped)
                    << session.error().display();
                EXPECT_EQ(session.error().not_undone, std::vector<std::string>{});
                EXPECT_TRUE(platform.desktop->warnings().empty())
                    << platform.desktop->warnings().front();
                const auto took = platform.clock - *stop.at;
                EXPECT_LE(took, kCloseBound);
                expect_back(platform, windows, found, changed);
                if (took > worst) {
                    worst = took;
                    worst_at = at;
                }
            }
            std::cout << "[ measured ] stop during the start, " << describe(scales, delay)
                      << ": at most " << ms(worst) << " ms (requested at " << ms(worst_at)
                      << " ms of a " << ms(start_time) << " ms start)\n";
        }
    }
}

}  // namespace
}  // namespace zarn
