#pragma once
// A standard stream of the console: standard output or standard error.

#include <expected>
#include <string_view>

#include "main/io_error.hpp"

namespace zarn {

class OutputStream {
public:
    virtual ~OutputStream() = default;

    // Writes the text and one line feed as one piece and flushes them, so that lines written
    // from several threads never tear. The text may hold several lines itself.
    virtual std::expected<void, IoError> write_line(std::string_view text) = 0;
};

}  // namespace zarn
