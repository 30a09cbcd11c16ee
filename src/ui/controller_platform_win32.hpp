#pragma once
// The Win32 implementation of the controller's system services.

#include <memory>

#include "ui/controller_platform.hpp"

namespace zarn {

inline constexpr wchar_t kTrayMutexName[] = L"Local\\ZARNTray-v1";

// What the console's control events do to a controller run from a console (`zarn ui`).
enum class ConsoleEvents {
    // Left to the system, which ends the process at once (the tray program has no console).
    system_default,
    // Ctrl+C, Ctrl+Break and closing the console raise the shutdown signal, as `zarn shutdown`
    // does, once the shutdown listener runs: the controller quits in order and stops a running
    // session first. A close holds the process until the platform is destroyed, after the
    // controller's teardown, for at most kConsoleCloseWait. (Log-off and shutdown are no console
    // events for a process with windows: console_control_win32.hpp.)
    quit_controller,
};

[[nodiscard]] std::unique_ptr<ControllerPlatform> new_win32_controller_platform(
    ConsoleEvents console = ConsoleEvents::system_default);

}  // namespace zarn
