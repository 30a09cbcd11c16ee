// `zarn ui` over the whole controller on the real window (offscreen) with fake system services:
// its exit codes and error lines, with the controller's texts as message errors and the
// toolkit's errors in their own form.

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/config_file_system_fake.hpp"
#include "fakes/console_fakes.hpp"
#include "fakes/controller_platform_fake.hpp"
#include "fakes/worker_services_fake.hpp"
#include "main/console.hpp"
#include "main/quick_access_command.hpp"
#include "quick-access/quick_access_window.hpp"

namespace zarn {
namespace {

using Instance = fakes::ControllerPlatformFake::Instance;

struct UiCommandCase {
    const char* name;
    Instance instance;
    // What the running controller does once it is ready: nothing (it never gets there), end on
    // the shutdown signal, or leave its event loop with a failure code.
    enum class Then { nothing, shutdown, loop_fails } then;
    int exit_code;
    const char* error_line;
};

TEST(UiCommand, ExitCodesAndErrorLines) {
    const UiCommandCase cases[] = {
        {"another controller runs", Instance::already_running, UiCommandCase::Then::nothing, 0, ""},
        {"ended by zarn shutdown", Instance::acquired, UiCommandCase::Then::shutdown, 0, ""},
        {"tray mutex fails", Instance::fails, UiCommandCase::Then::nothing, 1,
         "Error: \"CreateMutexW(tray) failed: Access denied. (0x80070005)\"\n"},
        {"event loop fails", Instance::acquired, UiCommandCase::Then::loop_fails, 1,
         "Error: UiError(\"the event loop ended with code 3\")\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::ControllerPlatformFake platform;
        fakes::FlyoutPlatformFake flyout;
        fakes::FakeConfigFileSystem files;
        platform.instance = c.instance;
        QuickAccessServices controller;
        controller.platform = &platform;
        controller.flyout = &flyout;
        controller.worker = std::make_shared<fakes::WorkerServicesFake>();
        controller.files = &files;
        bool shown = false;
        controller.on_ready = [&](QuickAccessWindow& window, TrayIcon&) {
            shown = window.root_window_adapter()->isVisible();
            if (c.then == UiCommandCase::Then::shutdown) {
                platform.shutdown_signal();
            } else if (c.then == UiCommandCase::Then::loop_fails) {
                QTimer::singleShot(0, [] { QCoreApplication::exit(3); });
            }
        };

        ConsoleServices services;
        services.config_files = &files;
        services.run_quick_access = [&] { return run_quick_access_command(true, controller); };
        fakes::CapturedOutput out;
        fakes::CapturedOutput err;
        const std::vector<std::string> command_line{"zarn", "ui"};
        EXPECT_EQ(run_zarn(command_line, services, out, err), c.exit_code);
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(err.text(), c.error_line);
        // `zarn ui` shows the window at once.
        EXPECT_EQ(shown, c.then != UiCommandCase::Then::nothing);
    }
}

TEST(UiCommand, ControllerErrorsBecomeTheirCommandErrors) {
    EXPECT_EQ(debug_form(command_error_from(QuickAccessError(UiError{"no \"platform\""}))),
              "UiError(\"no \\\"platform\\\"\")");
    EXPECT_EQ(debug_form(command_error_from(
                  QuickAccessError(std::string("failed to start mapping worker: busy")))),
              "\"failed to start mapping worker: busy\"");
}

}  // namespace
}  // namespace zarn
