// The configuration file's operations on Windows.

#include <windows.h>

#include <algorithm>
#include <string>

#include "common/system_error_win32.hpp"
#include "common/unique_handle_win32.hpp"
#include "common/win32_text.hpp"
#include "config/config_file.hpp"
#include "config/config_file_win32.hpp"

namespace zarn {

// Missing files, folders, drives and network shares all map to not_found, which create_folder_tree
// answers by creating the parent first; both existence codes map to already_exists; anything else
// is other.
FileError::Kind file_error_kind(std::uint32_t win32_code) noexcept {
    switch (win32_code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return FileError::Kind::not_found;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return FileError::Kind::already_exists;
        // Without a backup name, both leave the configuration path without its file and the new
        // bytes only in the replacement file (1177 keeps the old file under another name).
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
            return FileError::Kind::replacement_not_moved;
        default:
            return FileError::Kind::other;
    }
}

namespace {

// A failing file operation: the system's message and " (os error N)".
FileError file_error(DWORD code) {
    return FileError{file_error_kind(code), win32_os_error_text(code)};
}

// A failing replace or move: the system's message and the HRESULT in parentheses.
FileError replace_error(DWORD code) {
    return FileError{file_error_kind(code), system_error_from_win32(code).display()};
}

// Wine's ReplaceFileW fails on relative paths; the full path names the same file on Windows.
std::wstring full_path(const std::filesystem::path& path) {
    const std::wstring& given = path.native();
    // With no buffer GetFullPathNameW returns the size needed including the terminating NUL; on
    // failure the given path is used as it is.
    DWORD size = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return given;
    }
    std::wstring full(size, L'\0');
    size = ::GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
    // The second call returns the length without the NUL; a value not below the buffer's size
    // means the buffer became too small between the calls, and the given path is used instead.
    if (size == 0 || size >= full.size()) {
        return given;
    }
    full.resize(size);
    return full;
}

// Sharing everything lets other programs read, write and delete the file while it is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Win32ConfigFileSystem final : public ConfigFileSystem {
public:
    std::optional<std::filesystem::path::string_type> environment_variable(
        std::string_view name) override {
        const std::wstring wide_name = to_wide(name);
        std::wstring value;
        // Asking with no buffer returns the size needed including the NUL, while a successful call
        // returns the length without it; if the value grew between calls the returned size is
        // again at least the buffer's and the loop retries.
        DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
        while (size != 0) {
            value.resize(size);
            size = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
            if (size < value.size()) {
                value.resize(size);
                return value;
            }
        }
        // A zero from either call ends the loop; only ERROR_ENVVAR_NOT_FOUND means unset, and any
        // other zero gives an empty value, which config_path refuses like an unset one.
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return std::nullopt;
        }
        return std::wstring();
    }

    std::expected<std::string, ReadError> read_file(const std::filesystem::path& path) override {
        UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // UniqueHandle counts both null and INVALID_HANDLE_VALUE as invalid, so a failed
        // CreateFileW is caught here.
        if (!file) {
            return std::unexpected(ReadError{ReadStep::open, file_error(::GetLastError())});
        }
        std::string bytes;
        char buffer[65536];
        for (;;) {
            DWORD count = 0;
            if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) {
                return std::unexpected(ReadError{ReadStep::read, file_error(::GetLastError())});
            }
            // A successful ReadFile that reports zero bytes marks the end of the file.
            if (count == 0) {
                return bytes;
            }
            bytes.append(buffer, count);
        }
    }

    std::expected<void, FileError> create_directory(const std::filesystem::path& folder) override {
        if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
            return std::unexpected(file_error(::GetLastError()));
        }
        return {};
    }

    bool is_directory(const std::filesystem::path& path) override {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }

    std::expected<void, WriteError> write_new_file(const std::filesystem::path& path,
                                                   std::string_view bytes) override {
        // CREATE_NEW fails with ERROR_FILE_EXISTS when the name is taken, which becomes
        // already_exists.
        UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            return std::unexpected(WriteError{WriteStep::create, file_error(::GetLastError())});
        }
        while (!bytes.empty()) {
            // WriteFile takes a DWORD count, so bytes go out in chunks of at most 1 GiB; a short
            // write only shrinks the remainder.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
                return std::unexpected(WriteError{WriteStep::write, file_error(::GetLastError())});
            }
            bytes.remove_prefix(written);
        }
        // Flushing makes the bytes durable before the caller swaps the file into place; a failure
        // is reported as the write step so the caller removes the file.
        if (!::FlushFileBuffers(file.get())) {
            return std::unexpected(WriteError{WriteStep::write, file_error(::GetLastError())});
        }
        return {};
    }

    // Any name with readable attributes counts, a folder included.
    bool exists(const std::filesystem::path& path) override {
        return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    std::expected<void, FileError> replace_file(const std::filesystem::path& replaced,
                                                const std::filesystem::path& replacement) override {
        const std::wstring target = full_path(replaced);
        const std::wstring source = full_path(replacement);
        // No backup name is passed, so an ERROR_UNABLE_TO_MOVE_REPLACEMENT failure can leave the
        // target missing; replace_error marks it replacement_not_moved for save_config to recover.
        if (!::ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH,
                            nullptr, nullptr)) {
            return std::unexpected(replace_error(::GetLastError()));
        }
        return {};
    }

    std::expected<void, FileError> move_file(const std::filesystem::path& from,
                                             const std::filesystem::path& to) override {
        // MOVEFILE_REPLACE_EXISTING overwrites a target that appeared meanwhile, and
        // MOVEFILE_WRITE_THROUGH returns only after the move is flushed to the disk.
        if (!::MoveFileExW(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return std::unexpected(replace_error(::GetLastError()));
        }
        return {};
    }

    std::expected<void, FileError> remove_file(const std::filesystem::path& path) override {
        if (!::DeleteFileW(path.c_str())) {
            return std::unexpected(file_error(::GetLastError()));
        }
        return {};
    }

    std::uint32_t process_id() override { return ::GetCurrentProcessId(); }
};

}  // namespace

ConfigFileSystem& default_config_file_system() {
    // One instance, built on the first call and used by every overload that takes no file system.
    static Win32ConfigFileSystem file_system;
    return file_system;
}

}  // namespace zarn
