/*
 * Test helpers that change the real file system and the process environment and undo the change
 * when they go out of scope. TempFolder picks a folder name with a random 64-bit tag under the
 * system temp directory, creates it on construction and deletes it with all its contents on
 * destruction. ScopedEnvironment records the variable's earlier value, sets the new one, and on
 * destruction restores that value or removes the variable if there was none. Both are
 * non-copyable, so one destructor undoes each change; the Windows branch uses the wide-character
 * environment API, other platforms setenv, unsetenv and getenv.
 */
#pragma once
// Test helpers for the real file system: reading a whole file, a fresh absolute folder removed
// afterwards, and an environment variable set for the length of a test.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zarn::testing_support {

// Binary mode keeps bytes as stored, with no newline translation; a file that cannot be opened
// yields an empty string.
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        // Two 32-bit draws fill the high and low halves of the tag, making a clash with a folder
        // from another run unlikely.
        const std::uint64_t tag = (static_cast<std::uint64_t>(random()) << 32) ^ random();
        path_ = std::filesystem::absolute(std::filesystem::temp_directory_path() /
                                          ("zarn-config-test-" + std::to_string(tag)));
        // Throws if the folder cannot be created, failing the test at its start.
        std::filesystem::create_directories(path_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class ScopedEnvironment {
public:
    using Text = std::filesystem::path::string_type;

    ScopedEnvironment(std::string name, const Text& value) : name_(std::move(name)) {
        // Read before set so the destructor can put the earlier value back.
        original_ = get();
        set(value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        if (original_) {
            set(*original_);
        } else {
            unset();
        }
    }

#ifdef _WIN32
    void set(const Text& value) {
        ::SetEnvironmentVariableW(wide_name().c_str(), value.c_str());
    }
    void unset() {
        ::SetEnvironmentVariableW(wide_name().c_str(), nullptr);
    }

private:
    // Widens each byte separately, which is right only for ASCII names.
    std::wstring wide_name() const {
        return {name_.begin(), name_.end()};
    }
    std::optional<Text> get() const {
        wchar_t buffer[32768];
        const DWORD size = ::GetEnvironmentVariableW(wide_name().c_str(), buffer, 32768);
        // A zero length is also what an empty value returns, so only the not-found error code
        // means the variable is unset.
        if (size == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return std::nullopt;
        }
        return Text(buffer, size);
    }
#else
    void set(const Text& value) {
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    void unset() {
        ::unsetenv(name_.c_str());
    }

private:
    std::optional<Text> get() const {
        const char* value = std::getenv(name_.c_str());
        // getenv returns null only for an unset variable; an empty value is kept as an empty text.
        return value == nullptr ? std::nullopt : std::optional<Text>(value);
    }
#endif

    std::string name_;
    std::optional<Text> original_;
};

}  // namespace zarn::testing_support
