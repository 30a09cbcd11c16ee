#include "main/map_command.hpp"

#include <utility>

#include "common/printable_text.hpp"
#include "main/status_lines.hpp"
#include "mapping/mapping_session.hpp"
#include "mapping/prepare.hpp"

namespace zarn {

std::expected<void, CommandError> run_map(const MapRequest& request, MapServices& services,
                                          OutputStream& out, OutputStream& err) {
    auto prepared = prepare_mapping(request.target_id, services.config_files, services.platform);
    if (!prepared) {
        return std::unexpected(std::move(prepared.error()));
    }
    // Declared before the session: the session is dropped first (its renderer lets go of the
    // callback), then the last status lines are written.
    StatusLineWriter status_lines(out, err);
    // A stop asked for before the start (Ctrl+C, or a close during prepare) starts nothing; one
    // asked for during the start ends it there and undoes what it did, quickly enough for the
    // time a close leaves the process. The command then ends as a stop does, with a warning for
    // each thing the unwind could not undo.
    auto started = start_mapping(services.platform, std::move(*prepared), status_lines.callback(),
                                 services.stop);
    if (!started && started.error().stage == MappingStage::stopped) {
        status_lines.finish();
        for (const std::string& not_undone : started.error().not_undone) {
            (void)err.write_line(warning_line(not_undone));
        }
        if (auto written = out.write_line("stopped"); !written) {
            return std::unexpected(std::move(written.error()));
        }
        return {};
    }
    if (!started) {
        return std::unexpected(std::move(started.error()));
    }
    MappingSession session = std::move(*started);

    if (auto written = out.write_line("running=" + session.virtual_display_id()); !written) {
        return std::unexpected(std::move(written.error()));
    }
    if (request.hold_ms) {
        hold_for(services.stop, *request.hold_ms);
    } else {
        if (auto written = out.write_line("Press Enter to stop."); !written) {
            return std::unexpected(std::move(written.error()));
        }
        if (auto line = read_line(services.input, services.stop); !line) {
            return std::unexpected(std::move(line.error()));
        }
    }

    auto stopped = stop_mapping(session);
    {
        MappingSession dropped = std::move(session);
    }
    status_lines.finish();
    if (!stopped) {
        return std::unexpected(std::move(stopped.error()));
    }
    if (auto written = out.write_line("stopped"); !written) {
        return std::unexpected(std::move(written.error()));
    }
    return {};
}

}  // namespace zarn
