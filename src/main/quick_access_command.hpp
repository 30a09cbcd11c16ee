#pragma once
// The Quick Access controller as `zarn ui` and the tray program run it: its result in the form
// both programs report.

#include <expected>

#include "main/command_error.hpp"
#include "ui/quick_access_controller.hpp"

namespace zarn {

// The toolkit's errors stay themselves (their debug form is the toolkit's); the controller's
// texts ("CreateMutexW(tray) failed: ...") become message errors.
[[nodiscard]] CommandError command_error_from(QuickAccessError error);

// Runs the controller (run_quick_access) and gives its result as a command's: success also when
// another controller of this session already runs.
[[nodiscard]] std::expected<void, CommandError> run_quick_access_command(
    bool show_now, QuickAccessServices& services);

}  // namespace zarn
