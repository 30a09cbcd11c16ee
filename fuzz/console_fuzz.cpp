// Fuzz target for the console's command line, against fake services and an in-memory
// configuration folder. The first byte chooses how the services answer; the rest, split at NUL
// bytes, is the argument vector. Every run ends with exit code 0, 1 or 2, and exit code 2
// writes exactly the usage text to standard error and nothing to standard output.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.hpp"
#include "config/config_json.hpp"
#include "fakes/config_file_system_fake.hpp"
#include "fakes/console_fakes.hpp"
#include "main/console.hpp"

namespace {

constexpr std::size_t kMaxArguments = 12;

[[noreturn]] void fail(const char* what, const std::vector<std::string>& command_line,
                       const zarn::fakes::CapturedOutput& out,
                       const zarn::fakes::CapturedOutput& err) {
    std::fprintf(stderr, "%s\n--- arguments ---\n", what);
    for (const std::string& argument : command_line) {
        std::fprintf(stderr, "[%s]\n", argument.c_str());
    }
    std::fprintf(stderr, "--- out ---\n%s--- err ---\n%s", out.text().c_str(), err.text().c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t flags = size > 0 ? data[0] : 0;
    const std::string_view rest =
        size > 0 ? std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1) : "";

    std::vector<std::string> command_line{"zarn"};
    for (std::size_t start = 0; !rest.empty() && command_line.size() <= kMaxArguments;) {
        const std::size_t end = rest.find('\0', start);
        command_line.emplace_back(rest.substr(start, end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }

    zarn::fakes::FakeConfigFileSystem files;
    files.environment["LOCALAPPDATA"] = std::filesystem::path("/appdata").native();
    files.folders.insert("/appdata");
    if ((flags & 0x08) != 0) {
        files.folders.insert("/appdata/ZARN");
        zarn::AppConfig config;
        config.target_id = "\\\\?\\DISPLAY#GSM5B09#5&1a2b3c&0&UID4352";
        files.files["/appdata/ZARN/config-v1.json"] = zarn::config_to_pretty_json(config);
    }
    if ((flags & 0x10) != 0) {
        files.write_failure = zarn::fakes::FakeConfigFileSystem::error(zarn::FileError::Kind::other,
                                                                       "Disk full. (os error 112)");
    }

    zarn::ConsoleServices services;
    services.config_files = &files;
    services.make_dpi_aware = [flags]() -> std::expected<void, zarn::SystemError> {
        if ((flags & 0x01) != 0) {
            return std::unexpected(
                zarn::SystemError{static_cast<std::int32_t>(0x80070005), "Access is denied."});
        }
        return {};
    };
    services.enumerate_displays =
        [flags]() -> std::expected<std::vector<zarn::DisplayRecord>, zarn::DisplayError> {
        if ((flags & 0x02) != 0) {
            return std::unexpected(zarn::DisplayError{"QueryDisplayConfig failed"});
        }
        return std::vector<zarn::DisplayRecord>{
            zarn::fakes::sample_display("\\\\?\\DISPLAY#GSM5B09#5&1a2b3c&0&UID4352",
                                        {0, 0, 1920, 1080}, false),
            zarn::fakes::sample_display("\\\\?\\DISPLAY#ZRN0001#1&2&0&UID1", {-1280, 0, 0, 1024},
                                        true),
        };
    };
    services.signal_shutdown = [flags]() -> std::expected<bool, std::string> {
        if ((flags & 0x04) != 0) {
            return std::unexpected(std::string("OpenEventW(shutdown) failed: denied"));
        }
        return (flags & 0x20) != 0;
    };
    services.run_mapping = [flags](const zarn::MapRequest&, zarn::OutputStream& out,
                                   zarn::OutputStream&) -> std::expected<void, zarn::CommandError> {
        (void)out.write_line("running=virtual");
        if ((flags & 0x40) != 0) {
            return std::unexpected(zarn::CommandError(zarn::MessageError{"mapping failed"}));
        }
        return {};
    };
    if ((flags & 0x80) != 0) {
        services.run_quick_access = []() -> std::expected<void, zarn::CommandError> { return {}; };
    }

    zarn::fakes::CapturedOutput out;
    zarn::fakes::CapturedOutput err;
    const int exit_code = zarn::run_zarn(command_line, services, out, err);
    if (exit_code != zarn::kExitSuccess && exit_code != zarn::kExitFailed &&
        exit_code != zarn::kExitUsage) {
        fail("exit code other than 0, 1 and 2", command_line, out, err);
    }
    if (exit_code == zarn::kExitUsage &&
        (err.text() != zarn::fakes::usage_text() || !out.text().empty())) {
        fail("exit code 2 without exactly the usage text", command_line, out, err);
    }
    if (exit_code != zarn::kExitUsage && err.text() == zarn::fakes::usage_text()) {
        fail("the usage text with an exit code other than 2", command_line, out, err);
    }
    if (exit_code == zarn::kExitFailed && err.text().empty()) {
        fail("exit code 1 without an error line", command_line, out, err);
    }
    return 0;
}
