#pragma once
// The console program `zarn`: its command line, output lines, usage text and exit codes. The
// program's entry runs here with the services it needs, so that the same code runs in zarn.exe
// with the real system and in tests with fakes.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/system_error.hpp"
#include "config/config_file.hpp"
#include "display/display_record.hpp"
#include "main/command_error.hpp"
#include "main/output_stream.hpp"

namespace zarn {

inline constexpr std::string_view kZarnVersionLine = "zarn 1.2.0";

// Exit codes.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;  // the error line was written to standard error
inline constexpr int kExitUsage = 2;   // the usage text was written to standard error

// What `map` hands to the mapping session: the target display and how long to hold it.
struct MapRequest {
    std::string target_id;
    std::optional<std::uint64_t> hold_ms;  // nothing: wait for Enter
};

struct ConsoleServices {
    // Makes the process per-monitor DPI aware (version 2); no step when empty.
    std::function<std::expected<void, SystemError>()> make_dpi_aware;
    std::function<std::expected<std::vector<DisplayRecord>, DisplayError>()> enumerate_displays;
    // The configuration file's operating-system calls; the platform's own when null.
    ConfigFileSystem* config_files = nullptr;
    // Sets the shutdown event: true signalled, false no controller listens, or an error text.
    std::function<std::expected<bool, std::string>()> signal_shutdown;
    // Runs one mapping session in the foreground (`map` after its options and target are
    // settled); `map` fails with a clear error while this is empty.
    std::function<std::expected<void, CommandError>(const MapRequest&, OutputStream& out,
                                                    OutputStream& err)>
        run_mapping;
    // Runs the Quick Access controller with its window shown (`ui`); `ui` fails with a clear
    // error while this is empty.
    std::function<std::expected<void, CommandError>()> run_quick_access;
};

// Writes the usage text to standard error in one piece (a failure to write it is ignored) and
// gives the exit code that ends the program at once.
[[nodiscard]] int print_usage(OutputStream& err);

// The `list` line of one display, without its line feed.
[[nodiscard]] std::string display_line(const DisplayRecord& display);

// The whole program: the DPI step, then one command chosen by the command line (the program's
// name first, then the arguments, as UTF-8). Returns the exit code.
[[nodiscard]] int run_zarn(std::span<const std::string> command_line,
                           const ConsoleServices& services, OutputStream& out, OutputStream& err);

}  // namespace zarn
