#include "tray/tray_main.hpp"

#include <utility>

namespace zarn {

int tray_main(const TrayEntry& entry, OutputStream& err) {
    std::expected<void, CommandError> result;
    if (auto aware = entry.make_dpi_aware(); !aware) {
        result = std::unexpected(CommandError(std::move(aware.error())));
    } else {
        result = entry.run_tray();
    }
    if (result) {
        return 0;
    }
    // Without a console the line is normally not seen; the exit code is what remains.
    (void)err.write_line("Error: " + debug_form(result.error()));
    return 1;
}

}  // namespace zarn
