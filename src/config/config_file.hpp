#pragma once
// The configuration file: locating, loading (tolerant), saving (validated, atomic) and removing
// it. The file operations go through ConfigFileSystem so that every failure can be tested.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.hpp"

namespace zarn {

inline constexpr std::string_view kConfigFolderName = "ZARN";
inline constexpr std::string_view kConfigFileName = "config-v1.json";

// A failure of one file operation.
struct FileError {
    enum class Kind {
        other,
        not_found,       // the file or a folder on its path does not exist
        already_exists,  // an exclusive create met an existing file
        // The replace left the replaced file possibly gone and the new bytes only in the
        // replacement file (Win32 ERROR_UNABLE_TO_MOVE_REPLACEMENT and _2).
        replacement_not_moved,
    };
    Kind kind = Kind::other;
    // The system's error as shown to the user: "message (os error N)" for file operations,
    // "message (0x8007XXXX)" for replace and move.
    std::string text;
    friend bool operator==(const FileError&, const FileError&) = default;
};

// The operations the configuration file needs from the operating system. Paths are passed as
// the caller gave them.
class ConfigFileSystem {
public:
    virtual ~ConfigFileSystem() = default;

    // The value of an environment variable as an operating-system string; nullopt when unset.
    [[nodiscard]] virtual std::optional<std::filesystem::path::string_type> environment_variable(
        std::string_view name) = 0;

    enum class ReadStep { open, read };
    struct ReadError {
        ReadStep step = ReadStep::open;
        FileError error;
    };
    // The whole file; others may read, write and delete it meanwhile.
    [[nodiscard]] virtual std::expected<std::string, ReadError> read_file(
        const std::filesystem::path& path) = 0;

    // Creates one folder: not_found when its parent is missing, already_exists when something
    // of that name exists.
    [[nodiscard]] virtual std::expected<void, FileError> create_directory(
        const std::filesystem::path& folder) = 0;

    [[nodiscard]] virtual bool is_directory(const std::filesystem::path& path) = 0;

    enum class WriteStep { create, write };
    struct WriteError {
        WriteStep step = WriteStep::create;
        FileError error;
    };
    // Creates a file that must not exist yet, writes `bytes`, flushes them to the disk and
    // closes it. After a failure at the write step the file exists and the caller removes it.
    [[nodiscard]] virtual std::expected<void, WriteError> write_new_file(
        const std::filesystem::path& path, std::string_view bytes) = 0;

    // Whether the file's attributes can be read.
    [[nodiscard]] virtual bool exists(const std::filesystem::path& path) = 0;

    // Replaces an existing file by another in one step, without a backup, written through.
    [[nodiscard]] virtual std::expected<void, FileError> replace_file(
        const std::filesystem::path& replaced, const std::filesystem::path& replacement) = 0;

    // Moves a file, replacing an existing destination, written through.
    [[nodiscard]] virtual std::expected<void, FileError> move_file(
        const std::filesystem::path& from, const std::filesystem::path& to) = 0;

    [[nodiscard]] virtual std::expected<void, FileError> remove_file(
        const std::filesystem::path& path) = 0;

    [[nodiscard]] virtual std::uint32_t process_id() = 0;
};

// The platform's file system: Win32 on Windows, POSIX elsewhere.
[[nodiscard]] ConfigFileSystem& default_config_file_system();

// %LOCALAPPDATA%\ZARN\config-v1.json; fails with "LOCALAPPDATA is not available" when the
// variable is unset or empty.
[[nodiscard]] std::expected<std::filesystem::path, ConfigError> config_path();
[[nodiscard]] std::expected<std::filesystem::path, ConfigError> config_path(ConfigFileSystem& fs);

// A missing file gives the default record; unusable content gives the default record and a
// warning and leaves the file alone. Never writes anything.
[[nodiscard]] std::expected<LoadedConfig, ConfigError> load_config(
    const std::filesystem::path& path);
[[nodiscard]] std::expected<LoadedConfig, ConfigError> load_config(
    ConfigFileSystem& fs, const std::filesystem::path& path);

// Validates the record and replaces the file atomically through a temporary file beside it.
[[nodiscard]] std::expected<void, ConfigError> save_config(const std::filesystem::path& path,
                                                           const AppConfig& config);
[[nodiscard]] std::expected<void, ConfigError> save_config(ConfigFileSystem& fs,
                                                           const std::filesystem::path& path,
                                                           const AppConfig& config);

// Deletes the file; a missing file is fine.
[[nodiscard]] std::expected<void, ConfigError> remove_config(const std::filesystem::path& path);
[[nodiscard]] std::expected<void, ConfigError> remove_config(ConfigFileSystem& fs,
                                                             const std::filesystem::path& path);

// A path as UTF-8 text for messages and output; what cannot be represented becomes U+FFFD.
[[nodiscard]] std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace zarn
