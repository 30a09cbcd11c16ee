#pragma once
// Names the calling thread for debuggers and crash reports.

#include <expected>
#include <string>
#include <string_view>

#include "common/system_error.hpp"

namespace zarn {

// Gives the calling thread its name. On Windows through SetThreadDescription (resolved at run
// time; systems without it report an error); elsewhere through the POSIX thread name, which the
// system cuts to 15 bytes.
std::expected<void, SystemError> set_current_thread_name(std::string_view name);

// The calling thread's name as the system reports it; empty when it has none or cannot say.
[[nodiscard]] std::string current_thread_name();

}  // namespace zarn
