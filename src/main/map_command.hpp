#pragma once
// The body of `zarn map` once its options and target are settled: prepare, start, hold or wait
// for Enter, stop. Every way out after the start drops the session, so the virtual display, the
// gate and the moved windows never outlive the command.

#include <expected>

#include "config/config_file.hpp"
#include "main/command_error.hpp"
#include "main/console.hpp"
#include "main/output_stream.hpp"
#include "main/standard_input.hpp"
#include "mapping/session_platform.hpp"

namespace zarn {

struct MapServices {
    SessionPlatform& platform;
    ConfigFileSystem& config_files;
    StandardInput& input;
    // Ctrl+C and the like. While the session holds or waits: the stop runs in full, and the
    // command ends as after Enter. Before or during the start: the start ends where it stands,
    // undoing what it did, and the command writes "stopped" (after a "warning: " line for each
    // thing it could not undo).
    StopSignal& stop;
};

[[nodiscard]] std::expected<void, CommandError> run_map(const MapRequest& request,
                                                        MapServices& services, OutputStream& out,
                                                        OutputStream& err);

}  // namespace zarn
