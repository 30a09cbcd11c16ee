#include "main/quick_access_win32.hpp"

#include <memory>

#include "config/config_file.hpp"
#include "main/quick_access_command.hpp"
#include "mapping/session_platform_win32.hpp"
#include "ui/controller_platform_win32.hpp"
#include "ui/quick_access_controller.hpp"
#include "ui/session_worker_services.hpp"
#include "win32_flyout/flyout_platform_win32.hpp"

namespace zarn {

std::expected<void, CommandError> run_quick_access_win32(bool show_now, ConsoleEvents console) {
    // Declared first, dropped last: a console close waits for its end, after the teardown.
    const std::unique_ptr<ControllerPlatform> platform = new_win32_controller_platform(console);
    const std::unique_ptr<FlyoutPlatform> flyout = new_win32_flyout_platform();
    ConfigFileSystem& files = default_config_file_system();
    QuickAccessServices services;
    services.platform = platform.get();
    services.flyout = flyout.get();
    // The worker owns the session platform: a worker left running (its join failed) keeps it.
    services.worker = new_session_worker_services(new_win32_session_platform(), files);
    services.files = &files;
    return run_quick_access_command(show_now, services);
}

std::function<std::expected<void, CommandError>()> ui_command_win32() {
    return [] { return run_quick_access_win32(true, ConsoleEvents::quit_controller); };
}

}  // namespace zarn
