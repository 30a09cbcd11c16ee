#pragma once
// The entry of the tray program: per-monitor DPI awareness first, then the Quick Access
// controller with the window hidden, so that only the notification-area icon shows.

#include <expected>
#include <functional>

#include "common/system_error.hpp"
#include "main/command_error.hpp"
#include "main/output_stream.hpp"

namespace zarn {

struct TrayEntry {
    // Makes the process per-monitor DPI aware (version 2).
    std::function<std::expected<void, SystemError>()> make_dpi_aware;
    // Runs the controller with the window hidden until it ends.
    std::function<std::expected<void, CommandError>()> run_tray;
};

// The program's exit code: 0 when the controller ended normally (or another one runs), 1 after
// writing "Error: " and the error's debug form to `err` (the DPI step's system error, or the
// controller's). The controller is not started when the DPI step fails. Arguments are ignored.
[[nodiscard]] int tray_main(const TrayEntry& entry, OutputStream& err);

}  // namespace zarn
