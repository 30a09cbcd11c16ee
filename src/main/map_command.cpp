#include "main/map_command.hpp"

#include <utility>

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
    // A stop asked for before the start (Ctrl+C, or a close during prepare) is not turned into a
    // session: a start can outlast the time a close leaves the process, which would end it with
    // the layout changed and windows half moved. The command ends as a stop does.
    if (services.stop.requested()) {
        if (auto written = out.write_line("stopped"); !written) {
            return std::unexpected(std::move(written.error()));
        }
        return {};
    }
    // Declared before the session: the session is dropped first (its renderer lets go of the
    // callback), then the last status lines are written.
    StatusLineWriter status_lines(out, err);
    auto started = start_mapping(services.platform, std::move(*prepared), status_lines.callback());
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
