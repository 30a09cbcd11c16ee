/*
 * Classifies Win32 error codes into kind words, and builds and prints IoError values from them.
 * from_os stores the kind it looked up, so debug only formats the stored fields.
 */
#include "main/io_error.hpp"

#include <array>
#include <utility>

#include "main/debug_form.hpp"

namespace zarn {

IoError IoError::from_os(std::uint32_t win32_code, std::string message) {
    return IoError{win32_code, std::string(io_error_kind(win32_code)), std::move(message)};
}

// For example, code 232 gives Os { code: 232, kind: BrokenPipe, message: "..." }. The kind is
// written bare; only the message is quoted and escaped.
std::string IoError::debug() const {
    return debug_record(
        "Os", {{"code", std::to_string(code)}, {"kind", kind}, {"message", debug_text(message)}});
}

std::string_view io_error_kind(std::uint32_t win32_code) {
    struct Entry {
        std::uint32_t code;
        std::string_view kind;
    };
    static constexpr std::array<Entry, 16> kKinds{{
        {2, "NotFound"},          // ERROR_FILE_NOT_FOUND
        {3, "NotFound"},          // ERROR_PATH_NOT_FOUND
        {5, "PermissionDenied"},  // ERROR_ACCESS_DENIED
        {8, "OutOfMemory"},       // ERROR_NOT_ENOUGH_MEMORY
        {14, "OutOfMemory"},      // ERROR_OUTOFMEMORY
        {39, "StorageFull"},      // ERROR_HANDLE_DISK_FULL
        {80, "AlreadyExists"},    // ERROR_FILE_EXISTS
        {87, "InvalidInput"},     // ERROR_INVALID_PARAMETER
        {109, "BrokenPipe"},      // ERROR_BROKEN_PIPE
        {112, "StorageFull"},     // ERROR_DISK_FULL
        {121, "TimedOut"},        // ERROR_SEM_TIMEOUT
        {183, "AlreadyExists"},   // ERROR_ALREADY_EXISTS
        {232, "BrokenPipe"},      // ERROR_NO_DATA (the pipe is being closed)
        {258, "TimedOut"},        // WAIT_TIMEOUT
        {995, "Interrupted"},     // ERROR_OPERATION_ABORTED
        {1460, "TimedOut"},       // ERROR_TIMEOUT
    }};
    // A linear search over the sixteen entries. Several codes share a kind, and any code not
    // listed, including 0, gives Uncategorized.
    for (const Entry& entry : kKinds) {
        if (entry.code == win32_code) {
            return entry.kind;
        }
    }
    return "Uncategorized";
}

}  // namespace zarn
