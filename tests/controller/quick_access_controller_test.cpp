// The whole controller on the real window (offscreen), with fake system services, a fake
// mapping session and a fake configuration file: start-up failures, the shutdown signal before
// the loop, and a session from start to stop as the window shows it.

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakes/config_file_system_fake.hpp"
#include "fakes/controller_platform_fake.hpp"
#include "fakes/worker_services_fake.hpp"
#include "quick-access/quick_access_window.hpp"
#include "quick-access/tray_icon.hpp"
#include "quick-access/ui_toolkit.hpp"
#include "ui/quick_access_controller.hpp"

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
    return record;
}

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

TEST_F(QuickAccessControllerTest, RendererFailureShowsTheStopUnexpectedly) {
    worker->starts = {{"", ""}};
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
        });
        script->start();
    };
    ASSERT_TRUE(run_quick_access(true, services).has_value());
    EXPECT_EQ(script->finished_steps(), 7u);
}

}  // namespace
}  // namespace zarn

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zarn::prepare_ui_toolkit();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
