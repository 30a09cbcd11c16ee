#pragma once
// The Win32 implementation of the controller's system services.

#include <memory>

#include "ui/controller_platform.hpp"

namespace zarn {

inline constexpr wchar_t kTrayMutexName[] = L"Local\\ZARNTray-v1";

// What the console's control events do to a controller run from a console (`zarn ui`). In
// either case the end of the Windows session (log-off, shutdown) raises the shutdown signal once
// the shutdown listener runs, and the process is held until the platform is destroyed, after the
// controller's teardown, for at most kConsoleCloseWait (ConsoleControlHandler's session-end
// window): Qt's own windows answer WM_ENDSESSION at once, and the system would end the process
// before the teardown stops a running session. A WM_CLOSE at that window (taskkill without /F)
// raises the signal too, without a hold.
enum class ConsoleEvents {
    // Left to the system, which ends the process at once (the tray program has no console).
    system_default,
    // Ctrl+C, Ctrl+Break and closing the console raise the shutdown signal, as `zarn shutdown`
    // does, once the shutdown listener runs: the controller quits in order and stops a running
    // session first. A close holds the process as the session's end does.
    quit_controller,
};

[[nodiscard]] std::unique_ptr<ControllerPlatform> new_win32_controller_platform(
    ConsoleEvents console = ConsoleEvents::system_default);

}  // namespace zarn
