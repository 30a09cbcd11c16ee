#pragma once
// The Quick Access controller on the real system, for `zarn ui` and the tray program.

#include <expected>
#include <functional>

#include "main/command_error.hpp"
#include "ui/controller_platform_win32.hpp"

namespace zarn {

// Runs the controller with the Win32 controller and flyout platforms and a mapping worker over
// the real session platform and the configuration file; `show_now` as run_quick_access; `console`
// what the console's control events do (`zarn ui` quits the controller in order). Only in a build
// with the window.
[[nodiscard]] std::expected<void, CommandError> run_quick_access_win32(
    bool show_now, ConsoleEvents console = ConsoleEvents::system_default);

// `zarn ui`'s controller (the window shown at once) where the program is built with the window;
// nothing where it is not, and the command then says that it is not available in this build.
[[nodiscard]] std::function<std::expected<void, CommandError>()> ui_command_win32();

}  // namespace zarn
