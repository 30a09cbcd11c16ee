// A second process for the single-instance tests: tries to take the tray guard and reports.
// Exit codes: 0 acquired, 4 another controller holds it, 3 error.

#include "ui/controller_platform_win32.hpp"

int wmain() {
    auto platform = zarn::new_win32_controller_platform();
    auto guard = platform->acquire_tray_instance();
    if (!guard) {
        return 3;
    }
    return *guard ? 0 : 4;
}
