/*
 * Files live in `files` as a map from path to bytes, and folders live in `folders` as a set. An
 * empty path or a bare root counts as a directory, so a folder can be created only under a root or
 * a folder already in the set. Each call that changes something appends to `log` before it checks
 * its armed failure, so failed calls are logged too. `replace_file` and `move_file` both end in
 * the private `rename`, which moves the bytes to the new key and overwrites whatever is stored
 * there.
 */
#pragma once
// An in-memory ConfigFileSystem: files, folders and environment in maps, with a failure that
// can be armed for each operation and a log of the calls that change something.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/config_file.hpp"

namespace zarn::fakes {

class FakeConfigFileSystem final : public ConfigFileSystem {
public:
    using path = std::filesystem::path;

    // Looked up by exact name, so names differing only in case are different variables.
    std::map<std::string, path::string_type> environment;
    // A key whose value is an empty string is a file that exists with no content, as an armed
    // `write_failure` leaves it.
    std::map<path, std::string> files;
    std::set<path> folders;
    // Returned unchanged by every `process_id` call.
    std::uint32_t pid = 4812;

    // Armed failures; each stays armed until reset.
    std::optional<FileError> open_failure;
    // Reached only when `open_failure` is unset and the file exists, so a missing file always
    // reports the open step.
    std::optional<FileError> read_failure;
    std::optional<FileError> create_directory_failure;
    std::optional<FileError> create_failure;
    std::optional<FileError> write_failure;  // the file stays with no content
    std::optional<FileError> replace_failure;
    std::optional<FileError> move_failure;
    std::optional<FileError> remove_failure;

    // "create_directory <p>", "create <p>", "replace <p> <- <q>", "move <p> -> <q>",
    // "remove <p>", in call order.
    std::vector<std::string> log;

    // Builds the FileError that both the armed failures and the built-in refusals return.
    static FileError error(FileError::Kind kind, std::string text = "fake failure (os error 5)") {
        return FileError{kind, std::move(text)};
    }

    std::optional<path::string_type> environment_variable(std::string_view name) override {
        auto found = environment.find(std::string(name));
        if (found == environment.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    std::expected<std::string, ReadError> read_file(const path& file) override {
        if (open_failure) {
            return std::unexpected(ReadError{ReadStep::open, *open_failure});
        }
        auto found = files.find(file);
        if (found == files.end()) {
            return std::unexpected(
                ReadError{ReadStep::open, error(FileError::Kind::not_found, "not found")});
        }
        if (read_failure) {
            return std::unexpected(ReadError{ReadStep::read, *read_failure});
        }
        return found->second;
    }

    std::expected<void, FileError> create_directory(const path& folder) override {
        log.push_back("create_directory " + folder.string());
        if (create_directory_failure) {
            return std::unexpected(*create_directory_failure);
        }
        // A file or a folder at the path blocks creation; this is checked before the parent, so an
        // existing path reports already_exists even without a parent.
        if (folders.contains(folder) || files.contains(folder)) {
            return std::unexpected(error(FileError::Kind::already_exists, "exists"));
        }
        // For "cfg", parent_path() is empty and counts as a directory; for "a/b" with "a" not in
        // `folders`, this fails with not_found "no parent".
        if (!is_directory(folder.parent_path())) {
            return std::unexpected(error(FileError::Kind::not_found, "no parent"));
        }
        folders.insert(folder);
        return {};
    }

    bool is_directory(const path& folder) override {
        // A path with no relative part (empty, or only a root such as "/") is treated as an
        // existing directory.
        return !folder.has_relative_path() || folders.contains(folder);
    }

    std::expected<void, WriteError> write_new_file(const path& file,
                                                   std::string_view bytes) override {
        log.push_back("create " + file.string());
        if (create_failure) {
            return std::unexpected(WriteError{WriteStep::create, *create_failure});
        }
        // An entry left empty by an earlier write failure still counts as existing, so a retry at
        // the same path fails here.
        if (files.contains(file)) {
            return std::unexpected(
                WriteError{WriteStep::create, error(FileError::Kind::already_exists, "exists")});
        }
        if (!is_directory(file.parent_path())) {
            return std::unexpected(
                WriteError{WriteStep::create, error(FileError::Kind::not_found, "no folder")});
        }
        // Inserts an empty entry before the write step, so an armed `write_failure` leaves the
        // file created but empty.
        files[file];
        if (write_failure) {
            return std::unexpected(WriteError{WriteStep::write, *write_failure});
        }
        files[file] = std::string(bytes);
        return {};
    }

    bool exists(const path& file) override {
        return files.contains(file) || folders.contains(file);
    }

    // A failure of kind replacement_not_moved behaves as the system's does: the replaced file
    // is gone and the new bytes stay in the replacement file.
    std::expected<void, FileError> replace_file(const path& replaced,
                                                const path& replacement) override {
        log.push_back("replace " + replaced.string() + " <- " + replacement.string());
        if (replace_failure) {
            // Only this kind changes state: the replaced file is erased and the replacement keeps
            // its bytes. Any other armed kind leaves both files as they were.
            if (replace_failure->kind == FileError::Kind::replacement_not_moved) {
                files.erase(replaced);
            }
            return std::unexpected(*replace_failure);
        }
        // The bytes of `replacement` move to `replaced`, overwriting its old content.
        return rename(replacement, replaced);
    }

    std::expected<void, FileError> move_file(const path& from, const path& to) override {
        log.push_back("move " + from.string() + " -> " + to.string());
        if (move_failure) {
            return std::unexpected(*move_failure);
        }
        return rename(from, to);
    }

    std::expected<void, FileError> remove_file(const path& file) override {
        log.push_back("remove " + file.string());
        if (remove_failure) {
            return std::unexpected(*remove_failure);
        }
        // erase returns the number of entries removed; zero means no file was there. Folders are
        // never removed by this call.
        if (files.erase(file) == 0) {
            return std::unexpected(error(FileError::Kind::not_found, "not found"));
        }
        return {};
    }

    std::uint32_t process_id() override { return pid; }

private:
    // A missing source returns not_found and changes nothing. The bytes are moved out before the
    // erase, because the erase invalidates `found`. Calling it with `from` equal to `to` still
    // leaves the file in place, since it is reinserted at `to`.
    std::expected<void, FileError> rename(const path& from, const path& to) {
        auto found = files.find(from);
        if (found == files.end()) {
            return std::unexpected(error(FileError::Kind::not_found, "not found"));
        }
        std::string bytes = std::move(found->second);
        files.erase(found);
        files[to] = std::move(bytes);
        return {};
    }
};

}  // namespace zarn::fakes
