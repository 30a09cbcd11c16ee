#include "main/quick_access_command.hpp"

#include <utility>

namespace zarn {

CommandError command_error_from(QuickAccessError error) {
    if (auto* toolkit = std::get_if<UiError>(&error)) {
        return CommandError(std::move(*toolkit));
    }
    return CommandError(MessageError{std::move(std::get<std::string>(error))});
}

std::expected<void, CommandError> run_quick_access_command(bool show_now,
                                                           QuickAccessServices& services) {
    if (auto ran = run_quick_access(show_now, services); !ran) {
        return std::unexpected(command_error_from(std::move(ran.error())));
    }
    return {};
}

}  // namespace zarn
