#pragma once
// The one error value a failed console command returns, and its debug form for the error line.

#include <string>
#include <variant>

#include "common/system_error.hpp"
#include "common/ui_error.hpp"
#include "config/app_config.hpp"
#include "display/display_record.hpp"
#include "main/console_error.hpp"
#include "main/io_error.hpp"
#include "mapping/mapping_error.hpp"

namespace zarn {

using CommandError = std::variant<MessageError, DisplayError, ConfigError, ParseIntError,
                                  SystemError, IoError, MappingError, UiError>;

// MessageError: the text quoted; DisplayError("..."); ConfigError("...");
// ParseIntError { kind: Empty }; Error { code: HRESULT(0x80070057), message: "..." };
// Os { code: 232, kind: BrokenPipe, message: "..." };
// MappingError { stage: "session-gate", message: "..." }; UiError("...").
[[nodiscard]] std::string debug_form(const CommandError& error);

}  // namespace zarn
