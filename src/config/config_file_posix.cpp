// The configuration file's operations on POSIX systems (the host build).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/system_error.hpp"
#include "config/config_file.hpp"

namespace zarn {
namespace {

// ENOTDIR, a path component that is not a folder, is mapped to not_found like ENOENT; every code
// other than these and EEXIST is other.
FileError errno_error(int code) {
    FileError error;
    if (code == ENOENT || code == ENOTDIR) {
        error.kind = FileError::Kind::not_found;
    } else if (code == EEXIST) {
        error.kind = FileError::Kind::already_exists;
    }
    error.text = os_error_text(std::strerror(code), static_cast<std::uint32_t>(code));
    return error;
}

// Owns one descriptor and closes it on destruction; a negative value, such as a failed open's -1,
// is not closed, and copying is forbidden so each descriptor is closed once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            (void)::close(fd_);
        }
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

class PosixConfigFileSystem final : public ConfigFileSystem {
public:
    std::optional<std::filesystem::path::string_type> environment_variable(
        std::string_view name) override {
        // The value is copied into the result at once; a variable that is set but empty gives an
        // empty string rather than nullopt.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    }

    std::expected<std::string, ReadError> read_file(const std::filesystem::path& path) override {
        // O_CLOEXEC keeps the descriptor out of any program this process executes.
        FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.get() < 0) {
            return std::unexpected(ReadError{ReadStep::open, errno_error(errno)});
        }
        std::string bytes;
        char buffer[65536];
        // Reads 64 KiB at a time until read returns 0 at end of file; a call interrupted by a
        // signal is retried rather than reported.
        for (;;) {
            const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return std::unexpected(ReadError{ReadStep::read, errno_error(errno)});
            }
            if (count == 0) {
                return bytes;
            }
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
    }

    std::expected<void, FileError> create_directory(const std::filesystem::path& folder) override {
        // Mode 0777 is reduced by the process umask, as for any mkdir.
        if (::mkdir(folder.c_str(), 0777) != 0) {
            return std::unexpected(errno_error(errno));
        }
        return {};
    }

    bool is_directory(const std::filesystem::path& path) override {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    std::expected<void, WriteError> write_new_file(const std::filesystem::path& path,
                                                   std::string_view bytes) override {
        // O_EXCL makes the create fail with EEXIST when the name is taken, which save_config
        // answers by trying another name.
        FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.get() < 0) {
            return std::unexpected(WriteError{WriteStep::create, errno_error(errno)});
        }
        // write may accept fewer bytes than asked; the loop drops what was written and continues
        // until nothing remains.
        while (!bytes.empty()) {
            const ssize_t count = ::write(file.get(), bytes.data(), bytes.size());
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return std::unexpected(WriteError{WriteStep::write, errno_error(errno)});
            }
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
        // fsync pushes the bytes to the disk before the file is closed and renamed; its failure
        // counts as the write step, so the caller removes the file.
        if (::fsync(file.get()) != 0) {
            return std::unexpected(WriteError{WriteStep::write, errno_error(errno)});
        }
        return {};
    }

    bool exists(const std::filesystem::path& path) override {
        struct stat info {};
        // lstat does not follow a symbolic link, so a link whose target is missing still exists.
        return ::lstat(path.c_str(), &info) == 0;
    }

    // rename() replaces the destination in one step; both operations are the same here.
    std::expected<void, FileError> replace_file(const std::filesystem::path& replaced,
                                                const std::filesystem::path& replacement) override {
        // The arguments swap order: the replacement is the source of the rename and the replaced
        // file its destination.
        return move_file(replacement, replaced);
    }

    std::expected<void, FileError> move_file(const std::filesystem::path& from,
                                             const std::filesystem::path& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) {
            return std::unexpected(errno_error(errno));
        }
        return {};
    }

    std::expected<void, FileError> remove_file(const std::filesystem::path& path) override {
        if (::unlink(path.c_str()) != 0) {
            return std::unexpected(errno_error(errno));
        }
        return {};
    }

    std::uint32_t process_id() override { return static_cast<std::uint32_t>(::getpid()); }
};

}  // namespace

ConfigFileSystem& default_config_file_system() {
    // A function-local static gives one instance, built on the first call.
    static PosixConfigFileSystem file_system;
    return file_system;
}

}  // namespace zarn
