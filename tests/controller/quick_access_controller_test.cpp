// The whole controller on the real window (offscreen), with fake system services, a fake
// mapping session and a fake configuration file: start-up failures, the shutdown signal before
// the loop, a session from start to stop as the window shows it, a planner save, and no timer
// while the flyout is hidden. The states a user sees are saved as the README's pictures
// (scripts/update-screenshots copies them).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config_file.hpp"
#include "fakes/config_file_system_fake.hpp"
#include "fakes/controller_platform_fake.hpp"
#include "fakes/worker_services_fake.hpp"
#include "quick-access/quick_access_window.hpp"
#include "quick-access/system_appearance.hpp"
#include "quick-access/tray_icon.hpp"
#include "quick-access/ui_toolkit.hpp"
#include "renderer/renderer_error.hpp"
#include "ui/quick_access_controller.hpp"

// Texts of the window read in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace zarn {
namespace {

DisplayRecord display(std::string id, std::string name, bool primary, DisplayRect rect) {
    DisplayRecord record;
    record.id = std::move(id);
    record.name = std::move(name);
    record.is_primary = primary;
    record.rect = rect;
    record.native_width = static_cast<std::uint32_t>(rect.right - rect.left);
    record.native_height = static_cast<std::uint32_t>(rect.bottom - rect.top);
    record.physical_width_mm = 597.7;
    record.physical_height_mm = 336.2;
    return record;
}

// Saves what the window shows as <name>.png in the screenshot folder of the build.
void save_screenshot(QQuickWindow* window, const char* name) {
    const QString folder = QStringLiteral(ZARN_TEST_OUTPUT_DIR "/controller-screenshots");
    QDir().mkpath(folder);
    const QString file = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    EXPECT_TRUE(window->grabWindow().save(file)) << file.toStdString();
}

// A step that waits `ms` from when it is first polled, so that the window's colour animations
// have ended before a picture is taken.
std::function<bool()> pause(int ms) {
    auto clock = std::make_shared<QElapsedTimer>();
    return [clock, ms] {
        if (!clock->isValid()) {
            clock->start();
        }
        return clock->elapsed() >= ms;
    };
}

// Two steps of a user who picks the manual reference (the last row of the reference list) and
// opens the planner with the geometry button, then types the reference's width, height and
// diagonal into the planner.
std::vector<std::function<bool()>> enter_manual_reference(QuickAccessWindow& window, QString width,
                                                          QString height, QString diagonal) {
    QQuickWindow* native = window.root_window_adapter();
    return {
        [&window, native] {
            window.set_reference_index(static_cast<int>(window.get_reference_ids().size()));
            return QMetaObject::invokeMethod(native, "reference_display_changed") &&
                   QMetaObject::invokeMethod(native, "configure_reference_requested");
        },
        [&window, native, width, height, diagonal] {
            if (!window.get_planner_open()) {
                return false;
            }
            window.set_width_text(width);
            window.set_height_text(height);
            window.set_diagonal_text(diagonal);
            return QMetaObject::invokeMethod(native, "plan_input_edited");
        },
    };
}

// A display as the enumeration reports it, with its refresh rate and its EDID size in whole
// millimetres.
DisplayRecord display(std::string id, std::string name, std::string device, bool primary,
                      DisplayRect rect, std::uint32_t refresh_hz, double width_mm,
                      double height_mm) {
    DisplayRecord record = display(std::move(id), std::move(name), primary, rect);
    record.device = std::move(device);
    record.refresh_numerator = refresh_hz * 1000;
    record.refresh_denominator = 1000;
    record.physical_width_mm = width_mm;
    record.physical_height_mm = height_mm;
    return record;
}

// A laptop whose 15.6″ 3840 × 2160 panel is the primary display, with a 27″ 2560 × 1440 monitor
// to its right.
std::vector<DisplayRecord> laptop_with_monitor() {
    return {
        display("\\\\?\\DISPLAY#LPN156A#4&1f3a2b7c&0&UID8388688#{e6f07b5f-ee97-4a90-b076-"
                "33f57bf4eaa7}",
                "Built-in display", "\\\\.\\DISPLAY1", true, {0, 0, 3840, 2160}, 60, 345.0, 194.0),
        display("\\\\?\\DISPLAY#MON2701#5&2c9d1e0a&0&UID4353#{e6f07b5f-ee97-4a90-b076-"
                "33f57bf4eaa7}",
                "External display", "\\\\.\\DISPLAY2", false, {3840, 0, 6400, 1440}, 144, 597.0,
                336.0),
    };
}

// An element of the page the window shows now, or null.
QObject* page_element(QQuickWindow* window, const char* page_slot, const char* name) {
    auto* slot = window->findChild<QObject*>(QLatin1String(page_slot));
    auto* page = slot == nullptr ? nullptr : slot->property("item").value<QObject*>();
    return page == nullptr ? nullptr : page->findChild<QObject*>(QLatin1String(name));
}

// Counts the timer events of the kinds of timer the controller starts (QTimer objects, and the
// object behind each QTimer::singleShot), except those of one timer (the script's). Qt's own
// objects that time themselves with startTimer, such as the image caches that expire unused
// images after 30 s, are not the controller's and are not counted.
class TimerEventCounter : public QObject {
public:
    explicit TimerEventCounter(const QObject* ignored) : ignored_(ignored) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TimerEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    TimerEventCounter(const TimerEventCounter&) = delete;
    TimerEventCounter& operator=(const TimerEventCounter&) = delete;

    int take() { return std::exchange(count_, 0); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Timer && receiver != ignored_ && is_timer(*receiver)) {
            ++count_;
        }
        return false;
    }

private:
    static bool is_timer(const QObject& object) {
        return object.inherits("QTimer") ||
               std::string_view(object.metaObject()->className()) == "QSingleShotTimer";
    }

    const QObject* ignored_;
    int count_ = 0;
};

// Runs steps one after another on the UI thread: each step is polled every 5 ms until it
// gives true; a step that never does within the deadline fails the test and ends the loop.
class Script {
public:
    using Step = std::function<bool()>;

    explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {}

    void start() {
        clock_.start();
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    [[nodiscard]] std::size_t finished_steps() const { return next_; }
    [[nodiscard]] const QObject* timer() const { return &timer_; }

private:
    void poll() {
        if (next_ < steps_.size() && steps_[next_]()) {
            ++next_;
            clock_.restart();
        }
        if (next_ == steps_.size() || clock_.elapsed() > 10'000) {
            timer_.stop();
            QCoreApplication::quit();
        }
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QTimer timer_;
    QElapsedTimer clock_;
};

class QuickAccessControllerTest : public ::testing::Test {
protected:
    QuickAccessControllerTest() {
        services.platform = &platform;
        services.flyout = &flyout;
        services.worker = worker;
        services.files = &files;
        worker->displays = std::vector<DisplayRecord>{
            display("\\\\?\\DISPLAY#A", "Left", true, {0, 0, 1920, 1080}),
            display("\\\\?\\DISPLAY#B", "Right", false, {1920, 0, 4480, 1440})};
    }

    fakes::ControllerPlatformFake platform;
    fakes::FlyoutPlatformFake flyout;
    std::shared_ptr<fakes::WorkerServicesFake> worker =
        std::make_shared<fakes::WorkerServicesFake>();
    fakes::FakeConfigFileSystem files;
    QuickAccessServices services;
};

TEST_F(QuickAccessControllerTest, AnotherControllerRunningEndsAtOnceWithSuccess) {
    platform.instance = fakes::ControllerPlatformFake::Instance::already_running;
    bool ready = false;
    services.on_ready = [&](QuickAccessWindow&, TrayIcon&) { ready = true; };
    EXPECT_TRUE(run_quick_access(true, services).has_value());
    EXPECT_FALSE(ready);
    EXPECT_EQ(platform.log, (std::vector<std::string>{"acquire"}));
}

TEST_F(QuickAccessControllerTest, StartUpFailuresReturnTheirTextAndReleaseTheGuard) {
    platform.instance = fakes::ControllerPlatformFake::Instance::fails;
    auto failed = run_quick_access(true, services);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(std::get<std::string>(failed.error()),
              "CreateMutexW(tray) failed: Access denied. (0x80070005)");

    platform.instance = fakes::ControllerPlatformFake::Instance::acquired;
    platform.listener_error = "CreateEventW(shutdown) failed: Access denied. (0x80070005)";
    platform.log.clear();
    failed = run_quick_access(true, services);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(std::get<std::string>(failed.error()), platform.listener_error);
    EXPECT_EQ(platform.log, (std::vector<std::string>{"acquire", "listen", "release guard"}));
}

TEST_F(QuickAccessControllerTest, ShutdownSignalledBeforeTheLoopRunsIsKept) {
    services.on_ready = [&](QuickAccessWindow&, TrayIcon&) { platform.shutdown_signal(); };
    ASSERT_TRUE(run_quick_access(false, services).has_value());
    EXPECT_EQ(platform.log,
              (std::vector<std::string>{"acquire", "listen", "wait for worker", "release guard"}));
}

TEST_F(QuickAccessControllerTest, SessionFromStartToStopAsTheWindowShowsIt) {
    worker->starts = {{"", ""}};
    std::unique_ptr<Script> script;
    services.on_ready = [&](QuickAccessWindow& window, TrayIcon& tray) {
        QQuickWindow* native = window.root_window_adapter();
        script = std::make_unique<Script>(std::vector<Script::Step>{
            [&] { return window.get_display_ids().size() == 2; },
            [&, native] {
                EXPECT_TRUE(native->isVisible());
                EXPECT_EQ(window.get_status_text(), "Choose a display to start");
                window.set_selected_display_index(1);
                return QMetaObject::invokeMethod(native, "start_requested");
            },
            [&] { return window.get_status_text() == "Mapping is active"; },
            [&] {
                EXPECT_TRUE(window.get_running());
                EXPECT_EQ(tray.get_status(), "Running");
                report_status(worker->callbacks.at(0), FrameRate{60});
                return true;
            },
            [&] { return window.get_frame_rate_known() && window.get_frame_rate() == 60; },
            [native] { return QMetaObject::invokeMethod(native, "stop_requested"); },
            [&] { return window.get_status_text() == "Choose a display to start"; },
            [&] {
                EXPECT_FALSE(window.get_running());
                EXPECT_EQ(window.get_frame_rate(), 0);
                // The tray's Exit ends the loop.
                return QMetaObject::invokeMethod(tray.root_object(), "exit_requested");
            },
        });
        script->start();
    };
    ASSERT_TRUE(run_quick_access(true, services).has_value());
    EXPECT_EQ(script->finished_steps(), 8u);
    EXPECT_EQ(worker->log,
              (std::vector<std::string>{"enumerate", "start \\\\?\\DISPLAY#B",
                                        "stop \\\\?\\DISPLAY#B", "release \\\\?\\DISPLAY#B"}));
    // The flyout was placed at the cursor's monitor edge: bottom taskbar, clamped right.
    ASSERT_FALSE(flyout.moves.empty());
    EXPECT_EQ(flyout.moves.front(), (ScreenPoint{1920 - 384, 1032 - 488 - 8}));
}

// `zarn shutdown`, the tray's Exit or the end of the Windows session while the worker starts a
// session: the start ends there (undoing its work), and the controller ends without waiting for
// the start to finish.
TEST_F(QuickAccessControllerTest, AQuitDuringTheStartEndsTheStart) {
    worker->starts = {{"", "", true}};
    std::unique_ptr<Script> script;
    services.on_ready = [&](QuickAccessWindow& window, TrayIcon&) {
        QQuickWindow* native = window.root_window_adapter();
        script = std::make_unique<Script>(std::vector<Script::Step>{
            [&] { return window.get_display_ids().size() == 2; },
            [&, native] {
                window.set_selected_display_index(1);
                return QMetaObject::invokeMethod(native, "start_requested");
            },
            [&] { return window.get_status_text() == "Creating virtual display…"; },
            [&] {
                platform.shutdown_signal();
                return true;
            },
        });
        script->start();
    };
    ASSERT_TRUE(run_quick_access(true, services).has_value());
    EXPECT_EQ(script->finished_steps(), 4u);
    EXPECT_EQ(worker->log,
              (std::vector<std::string>{"enumerate", "start \\\\?\\DISPLAY#B",
                                        "start stopped \\\\?\\DISPLAY#B"}));
}

// The mirror window covers the target without taking the foreground: a flyout on the target
// would keep it unseen and take the keys typed next. A start onto another display leaves the
// flyout shown, a start onto the flyout's own display hides it.
TEST_F(QuickAccessControllerTest, StartOntoTheFlyoutsDisplayHidesIt) {
    worker->starts = {{"", ""}, {"", ""}};
    std::unique_ptr<Script> script;
    services.on_ready = [&](QuickAccessWindow& window, TrayIcon& tray) {
        QQuickWindow* native = window.root_window_adapter();
        const auto start_onto = [&, native](int index) {
            return [&, native, index] {
                window.set_selected_display_index(index);
                return QMetaObject::invokeMethod(native, "start_requested");
            };
        };
        const auto started = [&] { return window.get_running() && !window.get_busy(); };
        script = std::make_unique<Script>(std::vector<Script::Step>{
            [&] { return window.get_display_ids().size() == 2; },
            [&, native] {
                // Placed at the bottom right of the left display.
                EXPECT_TRUE(native->isVisible());
                EXPECT_EQ(flyout.window_rect(0), (DisplayRect{1536, 536, 1920, 1024}));
                return true;
            },
            start_onto(1),
            started,
            [native] {
                EXPECT_TRUE(native->isVisible());
                return QMetaObject::invokeMethod(native, "stop_requested");
            },
            [&] { return !window.get_running() && !window.get_busy(); },
            start_onto(0),
            started,
            [&, native, icon = tray.root_object()] {
                EXPECT_FALSE(native->isVisible());
                EXPECT_EQ(window.get_status_text(), "Mapping is active");
                return QMetaObject::invokeMethod(icon, "exit_requested");
            },
        });
        script->start();
    };
    ASSERT_TRUE(run_quick_access(true, services).has_value());
    EXPECT_EQ(script->finished_steps(), 9u);
    EXPECT_EQ(worker->log, (std::vector<std::string>{
                               "enumerate", "start \\\\?\\DISPLAY#B", "stop \\\\?\\DISPLAY#B",
                               "release \\\\?\\DISPLAY#B", "start \\\\?\\DISPLAY#A",
                               "stop \\\\?\\DISPLAY#A", "release \\\\?\\DISPLAY#A"}));
}

// Where the target lies is decided once the session has started: the layout changed after the
// display list was refreshed (here the two displays swapped sides, the flyout moving with its
// display), so the list's rectangles no longer say where the target is. A start onto the
// display that the flyout left keeps it shown; a start onto the display it now lies on hides it.
struct LayoutChange {
    const char* name;
    int target;  // the row started onto
    bool shown;  // the flyout after the start
};

class StartAfterALayoutChange : public QuickAccessControllerTest,
                                public ::testing::WithParamInterface<LayoutChange> {};

TEST_P(StartAfterALayoutChange, DecidesByWhereTheSessionFoundTheTarget) {
    worker->starts = {{"", ""}};
    std::unique_ptr<Script> script;
    services.on_ready = [&](QuickAccessWindow& window, TrayIcon& tray) {
        QQuickWindow* native = window.root_window_adapter();
        script = std::make_unique<Script>(std::vector<Script::Step>{
            [&] { return window.get_display_ids().size() == 2; },
            [&, native] {
                // Listed: A {0, 0, 1920, 1080} with the flyout, B {1920, 0, 4480, 1440}.
                EXPECT_EQ(flyout.window_rect(0), (DisplayRect{1536, 536, 1920, 1024}));
                worker->displays = std::vector<DisplayRecord>{
                    display("\\\\?\\DISPLAY#A", "Left", false, {2560, 0, 4480, 1080}),
                    display("\\\\?\\DISPLAY#B", "Right", true, {0, 0, 2560, 1440})};
                flyout.moves.push_back({4096, 536});
                window.set_selected_display_index(GetParam().target);
                return QMetaObject::invokeMethod(native, "start_requested");
            },
            [&] { return window.get_running() && !window.get_busy(); },
            [&, native, icon = tray.root_object()] {
                EXPECT_EQ(native->isVisible(), GetParam().shown);
                return QMetaObject::invokeMethod(icon, "exit_requested");
            },
        });
        script->start();
    };
    ASSERT_TRUE(run_quick_access(true, services).has_value());
    EXPECT_EQ(script->finished_steps(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    BothWays, StartAfterALayoutChange,
    ::testing::Values(LayoutChange{"OntoTheDisplayTheFlyoutLeft", 1, true},
                      LayoutChange{"OntoTheDisplayTheFlyoutNowLiesOn", 0, false}),
    [](const ::testing::TestParamInfo<LayoutChange>& info) { return info.param.name; });

TEST_F(QuickAccessControllerTest, RendererFailureShowsTheStopUnexpectedly) {
    worker->starts = {{"", ""}};
    // Short enough to see the detail expire here (and for its timer not to outlive the test).
    services.detail_lifetime = std::chrono::milliseconds(500);
    std::unique_ptr<Script> script;
    services.on_ready = [&](QuickAccessWindow& window, TrayIcon&) {
        QQuickWindow* native = window.root_window_adapter();
        script = std::make_unique<Script>(std::vector<Script::Step>{
            [&] { return window.get_display_ids().size() == 2; },
            [native] { return QMetaObject::invokeMethod(native, "start_requested"); },
            [&] { return window.get_running(); },
            [&] {
                report_status(worker->callbacks.at(0), RendererFailed{"Device lost"});
                return true;
            },
            [&] { return window.get_status_text() == "Mapping stopped unexpectedly"; },
            [&, native] {
                EXPECT_EQ(window.get_status_detail(), "Device lost");
                EXPECT_TRUE(window.get_has_error());
                return QMetaObject::invokeMethod(native, "hide_requested");
            },
            [native] { return !native->isVisible(); },
            // The detail expires; the error flag stays until the next status.
            [&] { return window.get_status_detail().isEmpty(); },
            [&] {
                EXPECT_EQ(window.get_status_text(), "Choose a display to start");
                EXPECT_EQ(window.get_state_label(), "Stopped");
                EXPECT_TRUE(window.get_has_error());
                return true;
            },
        });
        script->start();
    };
    ASSERT_TRUE(run_quick_access(true, services).has_value());
    EXPECT_EQ(script->finished_steps(), 9u);
}

TEST_F(QuickAccessControllerTest, PlannerSaveWritesTheConfigurationAndPlacesTheFlyoutAgain) {
    files.folders.insert("/data");
    files.environment["LOCALAPPDATA"] = "/data";
    std::unique_ptr<Script> script;
    std::size_t moves_before_save = 0;
    services.on_ready = [&](QuickAccessWindow& window, TrayIcon& tray) {
        QQuickWindow* native = window.root_window_adapter();
        const auto manual = enter_manual_reference(window, QStringLiteral("5120"),
                                                   QStringLiteral("2880"), QStringLiteral("27"));
        script = std::make_unique<Script>(std::vector<Script::Step>{
            [&] { return window.get_display_ids().size() == 2; },
            manual[0],
            manual[1],
            [&] { return window.get_plan_can_save(); },
            [&, native] {
                moves_before_save = flyout.moves.size();
                return QMetaObject::invokeMethod(native, "save_plan_requested");
            },
            [&] { return !window.get_planner_open() && window.get_has_saved_geometry(); },
            // The main page is placed again a turn after the switch.
            [&] { return flyout.moves.size() > moves_before_save; },
            [&] { return QMetaObject::invokeMethod(tray.root_object(), "exit_requested"); },
        });
        script->start();
    };
    ASSERT_TRUE(run_quick_access(true, services).has_value());
    EXPECT_EQ(script->finished_steps(), 8u);
    auto loaded = load_config(files, "/data/ZARN/config-v1.json");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->config.target_id, std::optional<std::string>("\\\\?\\DISPLAY#A"));
    EXPECT_EQ(loaded->config.reference_source, std::optional(ReferenceSource::manual()));
    ASSERT_TRUE(loaded->config.sizing.has_value());
    EXPECT_EQ(loaded->config.sizing->reference.native_pixels.width, 5120u);
}

// The README's pictures: what a user sees with a 27″ monitor as the reference for a 15.6″ 4K
// panel, each state reached through the window's own callbacks on the running controller with a
// fake session: idle after the geometry was calculated (light and dark), the reference list
// open, mapping at 60 frames per second, the mapping stopped by a lost device, and the planner
// with a valid manual plan, also with its aspect-ratio list open.
TEST_F(QuickAccessControllerTest, ReadmePicturesShowStatesTheControllerReaches) {
    files.folders.insert("/data");
    files.environment["LOCALAPPDATA"] = "/data";
    worker->displays = laptop_with_monitor();
    worker->starts = {{"", ""}};
    const std::string device_lost = RendererError{RendererErrorKind::DeviceLost, {}}.to_text();
    SystemAppearance::instance().apply({});
    std::unique_ptr<Script> script;
    services.on_ready = [&](QuickAccessWindow& window, TrayIcon& tray) {
        QQuickWindow* native = window.root_window_adapter();
        const auto main_element = [native](const char* name) {
            return page_element(native, "main_page_slot", name);
        };
        const auto planner_element = [native](const char* name) {
            return page_element(native, "planner_page_slot", name);
        };
        const auto manual = enter_manual_reference(window, QStringLiteral("2560"),
                                                   QStringLiteral("1440"), QStringLiteral("27"));
        script = std::make_unique<Script>(std::vector<Script::Step>{
            [&] { return window.get_display_ids().size() == 2; },
            [&, native] {
                // The panel is the target and the monitor the reference, as chosen at first.
                EXPECT_EQ(window.get_selected_display_index(), 0);
                EXPECT_EQ(window.get_reference_names(),
                          (QStringList{"External display", "Manual"}));
                EXPECT_EQ(window.get_reference_index(), 0);
                EXPECT_TRUE(window.get_geometry_ready());
                return QMetaObject::invokeMethod(native, "calculate_geometry_requested");
            },
            [&] { return window.get_has_saved_geometry(); },
            pause(400),
            [&, native] {
                EXPECT_EQ(window.get_state_label(), "Stopped");
                EXPECT_TRUE(window.get_status_detail().isEmpty());
                save_screenshot(native, "idle-light");
                SystemAppearance::instance().set_color_scheme(ColorScheme::dark);
                return true;
            },
            pause(400),
            [&, native] {
                save_screenshot(native, "idle-dark");
                SystemAppearance::instance().set_color_scheme(ColorScheme::light);
                return true;
            },
            pause(400),
            [main_element] {
                return QMetaObject::invokeMethod(main_element("reference_display_list"),
                                                 "show_popup");
            },
            [main_element] {
                return main_element("reference_display_list")->property("popup_open").toBool();
            },
            pause(400),
            [&, native, main_element] {
                save_screenshot(native, "list-popup");
                return QMetaObject::invokeMethod(main_element("reference_display_list"),
                                                 "close_popup") &&
                       QMetaObject::invokeMethod(native, "start_requested");
            },
            [&] { return window.get_running() && !window.get_busy(); },
            // The flyout lay on the panel, which the mirror now covers: hidden, and opened again
            // from the tray.
            [&, native, icon = tray.root_object()] {
                EXPECT_FALSE(native->isVisible());
                return QMetaObject::invokeMethod(icon, "open_requested");
            },
            [native] { return native->isVisible(); },
            [&] {
                report_status(worker->callbacks.at(0), FrameRate{60});
                return true;
            },
            [&] { return window.get_frame_rate_known() && window.get_frame_rate() == 60; },
            pause(400),
            [&, native] {
                EXPECT_EQ(window.get_status_text(), "Mapping is active");
                EXPECT_EQ(tray.get_status(), "Running");
                save_screenshot(native, "mapping-active");
                report_status(worker->callbacks.at(0), RendererFailed{device_lost});
                return true;
            },
            [&] { return window.get_status_text() == "Mapping stopped unexpectedly"; },
            pause(400),
            [&, native] {
                EXPECT_EQ(window.get_status_detail().toStdString(), device_lost);
                EXPECT_FALSE(window.get_running());
                save_screenshot(native, "stopped-unexpectedly");
                return true;
            },
            // The manual reference, entered on the planner.
            manual[0],
            manual[1],
            [&] { return window.get_plan_can_save(); },
            [planner_element] { return planner_element("planner_title") != nullptr; },
            pause(400),
            [&, native, planner_element] {
                EXPECT_TRUE(window.get_plan_message().isEmpty());
                save_screenshot(native, "planner");
                return QMetaObject::invokeMethod(planner_element("aspect_ratio_list"),
                                                 "show_popup");
            },
            [planner_element] {
                return planner_element("aspect_ratio_list")->property("popup_open").toBool();
            },
            pause(400),
            [&, native] {
                save_screenshot(native, "planner-list-popup");
                return QMetaObject::invokeMethod(tray.root_object(), "exit_requested");
            },
        });
        script->start();
    };
    ASSERT_TRUE(run_quick_access(true, services).has_value());
    EXPECT_EQ(script->finished_steps(), 31u);
    SystemAppearance::instance().apply({});
}

// The main page's summary is the saved sizing's plan, which a mapping uses: a Refresh after an
// unsaved edit leaves it as it was; after a save it follows.
TEST_F(QuickAccessControllerTest, RefreshKeepsTheSavedPlanUntilTheEditIsSaved) {
    files.folders.insert("/data");
    files.environment["LOCALAPPDATA"] = "/data";
    AppConfig config;
    config.target_id = "\\\\?\\DISPLAY#A";
    config.reference_source = ReferenceSource::manual();
    SizingRequest sizing;
    sizing.reference = {{3840, 2160}, DiagonalMm{27.45 * 25.4}, AspectRatio{16, 9}, Rotation::deg0};
    sizing.target = {{1920, 1080}, DimensionsMm{597.7, 336.2}, std::nullopt, Rotation::deg0};
    sizing.preferred_refresh_millihz = 240000;
    config.sizing = sizing;
    ASSERT_TRUE(save_config(files, "/data/ZARN/config-v1.json", config).has_value());
    const auto saved_plan = calculate_sizing_plan(sizing);
    ASSERT_TRUE(saved_plan.has_value());
    const QString saved_size = QString::number(saved_plan->virtual_width) +
                               QStringLiteral(" \u00D7 ") +
                               QString::number(saved_plan->virtual_height);
    const QString marker = QStringLiteral("before the refresh");
    QString edited_size;
    std::unique_ptr<Script> script;
    services.on_ready = [&](QuickAccessWindow& window, TrayIcon& tray) {
        QQuickWindow* native = window.root_window_adapter();
        const auto refresh = [&, native] {
            window.set_status_text(marker);
            return QMetaObject::invokeMethod(native, "refresh_requested");
        };
        script = std::make_unique<Script>(std::vector<Script::Step>{
            [&] { return window.get_display_ids().size() == 2; },
            [&, native] {
                EXPECT_EQ(window.get_virtual_size_text(), saved_size);
                EXPECT_TRUE(window.get_reference_is_manual());
                EXPECT_EQ(window.get_diagonal_text(), "27.4");
                return QMetaObject::invokeMethod(native, "configure_reference_requested");
            },
            [&, native] {
                if (!window.get_planner_open()) {
                    return false;
                }
                window.set_width_text(QStringLiteral("5120"));
                window.set_height_text(QStringLiteral("2880"));
                return QMetaObject::invokeMethod(native, "plan_input_edited");
            },
            [&] {
                edited_size = window.get_plan_size_text();
                return window.get_plan_can_save() && edited_size != saved_size;
            },
            refresh,
            [&] { return window.get_status_text() != marker; },
            [&, native] {
                EXPECT_EQ(window.get_virtual_size_text(), saved_size);
                EXPECT_EQ(window.get_status_text(), QStringLiteral("Planned ") + saved_size +
                                                        QStringLiteral(" \u00B7 Preview only"));
                EXPECT_EQ(window.get_plan_size_text(), edited_size);
                return QMetaObject::invokeMethod(native, "save_plan_requested");
            },
            [&] { return !window.get_planner_open(); },
            refresh,
            [&] { return window.get_status_text() != marker; },
            [&, icon = tray.root_object()] {
                EXPECT_EQ(window.get_virtual_size_text(), edited_size);
                return QMetaObject::invokeMethod(icon, "exit_requested");
            },
        });
        script->start();
    };
    ASSERT_TRUE(run_quick_access(true, services).has_value());
    EXPECT_EQ(script->finished_steps(), 11u);
    auto loaded = load_config(files, "/data/ZARN/config-v1.json");
    ASSERT_TRUE(loaded.has_value());
    ASSERT_TRUE(loaded->config.sizing.has_value());
    EXPECT_EQ(loaded->config.sizing->reference.native_pixels.width, 5120u);
    // The diagonal field was not edited: the saved 27.45" stays.
    EXPECT_EQ(loaded->config.sizing->reference.physical,
              PhysicalMeasurement(DiagonalMm{27.45 * 25.4}));
}

TEST_F(QuickAccessControllerTest, NoControllerTimerRunsWhileTheFlyoutIsHidden) {
    // A short focus check, so that a running one shows within a few turns.
    services.focus_check_period = std::chrono::milliseconds(5);
    std::unique_ptr<Script> script;
    std::unique_ptr<TimerEventCounter> timers;
    QElapsedTimer span;
    const auto after = [&span](int ms) { return span.elapsed() >= ms; };
    std::vector<int> counts;
    services.on_ready = [&](QuickAccessWindow& window, TrayIcon& tray) {
        QQuickWindow* native = window.root_window_adapter();
        QObject* icon = tray.root_object();
        const auto begin_span = [&] {
            timers->take();
            span.start();
            return true;
        };
        script = std::make_unique<Script>(std::vector<Script::Step>{
            [&] { return window.get_display_ids().size() == 2; },
            begin_span,
            [&] { return after(300); },
            [&, icon] {
                counts.push_back(timers->take());  // hidden
                return QMetaObject::invokeMethod(icon, "open_requested");
            },
            [native] { return native->isVisible(); },
            begin_span,
            [&] { return after(300); },
            [&, native] {
                counts.push_back(timers->take());  // shown
                return QMetaObject::invokeMethod(native, "hide_requested");
            },
            [native] { return !native->isVisible(); },
            begin_span,
            [&] { return after(300); },
            [&, icon] {
                counts.push_back(timers->take());  // hidden again
                return QMetaObject::invokeMethod(icon, "exit_requested");
            },
        });
        timers = std::make_unique<TimerEventCounter>(script->timer());
        script->start();
    };
    ASSERT_TRUE(run_quick_access(false, services).has_value());
    EXPECT_EQ(script->finished_steps(), 12u);
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[0], 0);
    EXPECT_GT(counts[1], 10);
    EXPECT_EQ(counts[2], 0);
}

TEST_F(QuickAccessControllerTest, TrayToggleOpenAndFocusLossShowAndHideTheFlyout) {
    services.focus_check_period = std::chrono::milliseconds(5);
    std::unique_ptr<Script> script;
    services.on_ready = [&](QuickAccessWindow& window, TrayIcon& tray) {
        QQuickWindow* native = window.root_window_adapter();
        QObject* icon = tray.root_object();
        script = std::make_unique<Script>(std::vector<Script::Step>{
            [&, native, icon] {
                EXPECT_FALSE(native->isVisible());
                return QMetaObject::invokeMethod(icon, "icon_activated");
            },
            // Shown, placed once and brought to the foreground a turn later.
            [&, native] { return native->isVisible() && flyout.foreground_requests == 1; },
            [&, icon] {
                EXPECT_EQ(flyout.moves.size(), 1u);
                return QMetaObject::invokeMethod(icon, "icon_activated");
            },
            [native] { return !native->isVisible(); },
            [icon] { return QMetaObject::invokeMethod(icon, "open_requested"); },
            [&, native] { return native->isVisible() && flyout.foreground_requests == 2; },
            // Opening an open flyout keeps it shown (placed and raised again).
            [icon] { return QMetaObject::invokeMethod(icon, "open_requested"); },
            [&, native] { return native->isVisible() && flyout.foreground_requests == 3; },
            [&] {
                flyout.foreground = 4242;  // another program took the foreground
                return true;
            },
            [native] { return !native->isVisible(); },
            [icon] { return QMetaObject::invokeMethod(icon, "exit_requested"); },
        });
        script->start();
    };
    ASSERT_TRUE(run_quick_access(false, services).has_value());
    EXPECT_EQ(script->finished_steps(), 11u);
    EXPECT_EQ(flyout.moves.size(), 3u);
}

}  // namespace
}  // namespace zarn

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zarn::prepare_ui_toolkit();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
