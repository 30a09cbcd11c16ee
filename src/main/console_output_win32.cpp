/*
 * Writes one console line to the chosen standard stream, turning a Win32 failure into an IoError.
 */
#include "main/console_output_win32.hpp"

#include "common/standard_stream.hpp"
#include "common/system_error_win32.hpp"

namespace zarn {

std::expected<void, IoError> Win32OutputStream::write_line(std::string_view text) {
    // Any id other than STD_OUTPUT_HANDLE selects standard error.
    const auto written = write_standard_line(
        which_ == STD_OUTPUT_HANDLE ? StandardStream::output : StandardStream::error, text);
    if (!written) {
        return std::unexpected(IoError::from_os(written.error(), win32_message(written.error())));
    }
    return {};
}

}  // namespace zarn
