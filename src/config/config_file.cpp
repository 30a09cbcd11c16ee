/*
 * Locates, loads, saves and removes the configuration file, doing every file operation through a
 * ConfigFileSystem so that the platform's implementation or a test double can be passed; the
 * overloads without one use default_config_file_system(). Loading and saving apply the same checks
 * to a record (supported version, no blank ids, a sizing request from which a plan can be
 * calculated), but loading turns a failed check into the default record plus a warning, while
 * saving refuses. Saving creates the folder tree, writes the JSON to a uniquely named temporary
 * file beside the target, then replaces or moves it over the target. The process-wide name counter
 * is the only state shared between calls.
 */
#include "config/config_file.hpp"

#include <atomic>

#include "common/utf.hpp"
#include "config/config_json.hpp"

namespace zarn {
namespace {

namespace fs = std::filesystem;

// How many taken temporary names save_config skips before giving up.
constexpr int kTemporaryNameAttempts = 32;

// Every attempt of every save in this process takes the next value.
std::atomic<std::uint64_t> temporary_name_counter{0};

std::unexpected<ConfigError> fail(std::string message) {
    return std::unexpected(ConfigError{std::move(message)});
}

// Unicode White_Space: tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000 to
// U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_white_space(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Blank means every UTF-16 unit is white space, so an empty text is blank too; an ill-formed byte
// becomes U+FFFD, which is not white space.
bool is_blank(std::string_view text) {
    for (char16_t c : utf8_to_utf16(text)) {
        if (!is_white_space(c)) {
            return false;
        }
    }
    return true;
}

bool has_blank_reference_id(const AppConfig& config) {
    return config.reference_source && config.reference_source->is_display() &&
           is_blank(config.reference_source->display_id());
}

// The folder and any missing folders above it.
std::expected<void, FileError> create_folder_tree(ConfigFileSystem& fs, const fs::path& folder) {
    if (!folder.has_relative_path()) {
        return {};  // empty, or a root: nothing to create
    }
    auto created = fs.create_directory(folder);
    if (created) {
        return {};
    }
    // Any other failure, such as already_exists, is fine when a folder of that name is already
    // there; a file of that name still fails.
    if (created.error().kind != FileError::Kind::not_found) {
        if (fs.is_directory(folder)) {
            return {};
        }
        return created;
    }
    const fs::path parent = folder.parent_path();
    // Each step shortens the path until an empty path or a root returns at the first check; the
    // comparison stops the recursion should a path be its own parent.
    if (parent != folder) {
        if (auto above = create_folder_tree(fs, parent); !above) {
            return above;
        }
    }
    created = fs.create_directory(folder);
    // The retry can fail because another process created the folder in between; an existing folder
    // then counts as success.
    if (!created && fs.is_directory(folder)) {
        return {};
    }
    return created;
}

// Process 1234 and counter 7 give ".config-v1.json.1234.7.tmp"; the process id separates processes
// and the counter separates attempts within one.
std::string temporary_name(std::uint32_t process_id, std::uint64_t counter) {
    return "." + std::string(kConfigFileName) + "." + std::to_string(process_id) + "." +
           std::to_string(counter) + ".tmp";
}

// UTF-16 on Windows, bytes that should be UTF-8 elsewhere.
template <class Char>
std::string native_to_utf8(std::basic_string_view<Char> text) {
    if constexpr (sizeof(Char) == sizeof(char16_t)) {
        return utf16_to_utf8(
            std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
    } else {
        // Round-tripping through UTF-16 replaces each byte that is not valid UTF-8 with U+FFFD.
        return utf16_to_utf8(utf8_to_utf16(text));
    }
}

}  // namespace

std::string path_to_utf8(const std::filesystem::path& path) {
    return native_to_utf8(std::basic_string_view(path.native()));
}

std::expected<std::filesystem::path, ConfigError> config_path(ConfigFileSystem& fs) {
    auto value = fs.environment_variable("LOCALAPPDATA");
    // An empty value is refused like an unset one, since it would make the path relative to the
    // current folder.
    if (!value || value->empty()) {
        return fail("LOCALAPPDATA is not available");
    }
    return fs::path(std::move(*value)) / fs::path(kConfigFolderName) / fs::path(kConfigFileName);
}

std::expected<LoadedConfig, ConfigError> load_config(ConfigFileSystem& fs, const fs::path& path) {
    const std::string shown = path_to_utf8(path);
    auto bytes = fs.read_file(path);
    if (!bytes) {
        const auto& failure = bytes.error();
        // Only a missing file at the open step gives the default record without a warning; a
        // failure at the read step is always an error, whatever its kind.
        if (failure.step == ConfigFileSystem::ReadStep::open) {
            if (failure.error.kind == FileError::Kind::not_found) {
                return LoadedConfig{};
            }
            return fail("could not open " + shown + ": " + failure.error.text);
        }
        return fail("could not read " + shown + ": " + failure.error.text);
    }

    // Each check below returns the default record with a warning instead of failing, so unusable
    // content never fails the load.
    const auto set_aside = [](std::string warning) {
        return LoadedConfig{AppConfig{}, std::move(warning)};
    };
    auto parsed = config_from_json(*bytes);
    if (!parsed) {
        return set_aside(shown + " is invalid and was left unchanged: " + parsed.error().display());
    }
    const AppConfig& config = *parsed;
    if (config.version != kSupportedConfigVersion) {
        return set_aside(shown + " uses unsupported config version " +
                         std::to_string(config.version) + " and was left unchanged");
    }
    if (config.target_id && is_blank(*config.target_id)) {
        return set_aside(shown + " contains an empty target id and was left unchanged");
    }
    if (has_blank_reference_id(config)) {
        return set_aside(shown + " contains an empty reference display id and was left unchanged");
    }
    if (config.sizing) {
        // The plan is calculated only to validate the request and is then discarded.
        if (auto plan = calculate_sizing_plan(*config.sizing); !plan) {
            return set_aside(shown +
                             " contains invalid sizing parameters and was left unchanged: " +
                             plan.error().message);
        }
    }
    return LoadedConfig{std::move(*parsed), std::nullopt};
}

std::expected<void, ConfigError> save_config(ConfigFileSystem& fs, const fs::path& path,
                                             const AppConfig& config) {
    if (config.version != kSupportedConfigVersion) {
        return fail("refusing to save unsupported config version " +
                    std::to_string(config.version));
    }
    if (config.target_id && is_blank(*config.target_id)) {
        return fail("target id cannot be empty");
    }
    if (has_blank_reference_id(config)) {
        return fail("reference display id cannot be empty");
    }
    if (config.sizing) {
        if (auto plan = calculate_sizing_plan(*config.sizing); !plan) {
            return fail("invalid sizing parameters: " + plan.error().message);
        }
    }
    // A root or empty path has no file name to write beside, e.g. "C:\" has no relative part.
    if (!path.has_relative_path()) {
        return fail("config path has no parent directory");
    }
    const fs::path folder = path.parent_path();
    if (auto created = create_folder_tree(fs, folder); !created) {
        return fail("could not create " + path_to_utf8(folder) + ": " + created.error().text);
    }

    std::string bytes = config_to_pretty_json(config);
    bytes += '\n';

    const std::uint32_t process_id = fs.process_id();
    std::optional<fs::path> temporary;
    // Each attempt takes a fresh counter value; an existing name moves on to the next value, while
    // any other create failure ends the save at once.
    for (int attempt = 0; attempt < kTemporaryNameAttempts && !temporary; ++attempt) {
        const std::uint64_t counter = temporary_name_counter.fetch_add(1);
        fs::path candidate = folder / fs::path(temporary_name(process_id, counter));
        auto written = fs.write_new_file(candidate, bytes);
        if (written) {
            temporary = std::move(candidate);
            break;
        }
        const auto& failure = written.error();
        if (failure.step == ConfigFileSystem::WriteStep::create) {
            if (failure.error.kind == FileError::Kind::already_exists) {
                continue;
            }
            return fail("could not create temporary config " + path_to_utf8(candidate) + ": " +
                        failure.error.text);
        }
        (void)fs.remove_file(candidate);
        // The partial temporary file was removed just before; a failure to remove it is ignored
        // and only the write error is reported.
        return fail("could not write temporary config " + path_to_utf8(candidate) + ": " +
                    failure.error.text);
    }
    if (!temporary) {
        return fail("could not allocate a unique temporary config file");
    }

    // On POSIX both calls rename; on Windows an existing target goes through ReplaceFileW and a
    // new one through MoveFileExW.
    auto replaced =
        fs.exists(path) ? fs.replace_file(path, *temporary) : fs.move_file(*temporary, path);
    if (replaced) {
        return {};
    }
    const std::string replace_failure =
        "could not atomically replace " + path_to_utf8(path) + ": " + replaced.error().text;
    if (replaced.error().kind == FileError::Kind::replacement_not_moved) {
        // The old file may be gone already and the new bytes exist only in the temporary file:
        // move it into place, and if that fails too, keep it rather than lose the settings.
        auto moved = fs.move_file(*temporary, path);
        if (moved) {
            return {};
        }
        return fail(replace_failure + "; the new configuration was kept in " +
                    path_to_utf8(*temporary) +
                    " (moving it into place failed: " + moved.error().text + ")");
    }
    (void)fs.remove_file(*temporary);
    // Any other failure deletes the temporary file, ignoring whether that works, and reports only
    // the replace error.
    return fail(replace_failure);
}

std::expected<void, ConfigError> remove_config(ConfigFileSystem& fs, const fs::path& path) {
    auto removed = fs.remove_file(path);
    // A file that is already gone counts as removed, so removal can be repeated.
    if (!removed && removed.error().kind != FileError::Kind::not_found) {
        return fail("could not remove " + path_to_utf8(path) + ": " + removed.error().text);
    }
    return {};
}

// These overloads pass the platform's file system to the ones above.
std::expected<std::filesystem::path, ConfigError> config_path() {
    return config_path(default_config_file_system());
}

std::expected<LoadedConfig, ConfigError> load_config(const fs::path& path) {
    return load_config(default_config_file_system(), path);
}

std::expected<void, ConfigError> save_config(const fs::path& path, const AppConfig& config) {
    return save_config(default_config_file_system(), path, config);
}

std::expected<void, ConfigError> remove_config(const fs::path& path) {
    return remove_config(default_config_file_system(), path);
}

}  // namespace zarn
