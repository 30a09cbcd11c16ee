/*
 * Parses the console command line and runs one command against injected services, turning the
 * outcome into an exit code. run_zarn performs the optional DPI step, drops the program name and
 * hands the arguments to a Console, whose run dispatches on the first word to one private method
 * per command. Each method returns an Outcome: success, a UsageError that ends in the usage text
 * with code 2, or a CommandError that report writes as one error line with code 1. Command output
 * goes through print to standard output, warnings through warn to standard error, and
 * configuration reads and writes through the ConfigFileSystem chosen at construction.
 */
#include "main/console.hpp"

#include <array>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/printable_text.hpp"
#include "config/config_json.hpp"
#include "main/map_options.hpp"

namespace zarn {

namespace {

// print_usage joins these with line feeds into a single write, so the array size must match the
// number of lines listed.
constexpr std::array<std::string_view, 7> kUsageLines{
    "usage:",
    "  zarn --version",
    "  zarn list",
    "  zarn map [--target <monitor-device-path>] [--hold-ms <milliseconds>]",
    "  zarn config path|show|set-target <monitor-device-path>|clear-target|reset",
    "  zarn shutdown",
    "  zarn ui",
};

// A command either succeeds, rejects its command line, or fails with one error value.
using Failure = std::variant<UsageError, CommandError>;
using Outcome = std::expected<void, Failure>;

// fail, usage and message build the failing results the command methods return. message wraps
// plain text as a MessageError, so it is reported as the quoted text alone.
std::unexpected<Failure> fail(CommandError error) {
    return std::unexpected(Failure(std::move(error)));
}
std::unexpected<Failure> usage() {
    return std::unexpected(Failure(UsageError{}));
}
std::unexpected<Failure> message(std::string text) {
    return fail(MessageError{std::move(text)});
}

// Holds only references, so the services and both streams must outlive it; run_zarn creates it for
// one run.
class Console {
public:
    Console(const ConsoleServices& services, OutputStream& out, OutputStream& err)
        : services_(services),
          files_(services.config_files != nullptr ? *services.config_files
                                                  : default_config_file_system()),
          out_(out),
          err_(err) {}

    Outcome run(std::span<const std::string> arguments) {
        if (arguments.empty()) {
            return usage();
        }
        const std::string& command = arguments.front();
        const auto rest = arguments.subspan(1);
        if (command == "--version") {
            return version(rest);
        }
        if (command == "list") {
            return list(rest);
        }
        if (command == "map") {
            return map(rest);
        }
        if (command == "config") {
            return config(rest);
        }
        if (command == "shutdown") {
            return shutdown(rest);
        }
        if (command == "ui") {
            return ui();
        }
        return usage();
    }

private:
    // A line of the command's own output on standard output; failing to write it fails the
    // command.
    Outcome print(std::string_view line) {
        // A failed write becomes the command's IoError, so `list` stops at the first line it
        // cannot write.
        if (auto written = out_.write_line(line); !written) {
            return fail(written.error());
        }
        return {};
    }

    // A warning on standard error; a failure to write it does not stop the command.
    void warn(std::string_view warning) { (void)err_.write_line(warning_line(warning)); }

    Outcome version(std::span<const std::string> rest) {
        if (!rest.empty()) {
            return usage();
        }
        return print(kZarnVersionLine);
    }

    // An empty enumerate_displays service becomes a message error, so `list` and `config
    // set-target` fail with a message in a build without it.
    std::expected<std::vector<DisplayRecord>, Failure> displays() {
        if (!services_.enumerate_displays) {
            return message("display enumeration is not available in this build");
        }
        auto records = services_.enumerate_displays();
        if (!records) {
            return fail(records.error());
        }
        return std::move(*records);
    }

    // Prints one line per record in enumeration order. An empty enumeration prints nothing and
    // succeeds.
    Outcome list(std::span<const std::string> rest) {
        if (!rest.empty()) {
            return usage();
        }
        auto records = displays();
        if (!records) {
            return std::unexpected(records.error());
        }
        for (const DisplayRecord& record : *records) {
            if (auto printed = print(display_line(record)); !printed) {
                return printed;
            }
        }
        return {};
    }

    // The steps run in this order: options, then the target (--target first, else the saved
    // config), then the mapping service. So a missing target is reported before an absent
    // run_mapping service, and a config warning is printed even when the command then fails.
    Outcome map(std::span<const std::string> rest) {
        auto options = parse_map_options(rest);
        if (!options) {
            // A rejected option layout ends in the usage text. Any other parse error is reported
            // as the command's own error value.
            return std::visit(
                [](auto&& error) -> Outcome {
                    using E = std::decay_t<decltype(error)>;
                    if constexpr (std::is_same_v<E, UsageError>) {
                        return usage();
                    } else {
                        return fail(error);
                    }
                },
                options.error());
        }
        MapRequest request{.target_id = {}, .hold_ms = options->hold_ms};
        if (options->target) {
            request.target_id = std::move(*options->target);
        } else {
            // The saved config is read only when --target was not given, so an unreadable config
            // does not stop an explicit target. Unlike the changing subcommands, map still uses a
            // config that has a warning.
            auto loaded = load();
            if (!loaded) {
                return std::unexpected(loaded.error());
            }
            if (loaded->warning) {
                warn(*loaded->warning);
            }
            if (!loaded->config.target_id) {
                return message("no --target was provided and no target_id is saved in config");
            }
            request.target_id = std::move(*loaded->config.target_id);
        }
        if (!services_.run_mapping) {
            return message("the map command is not available in this build");
        }
        if (auto ran = services_.run_mapping(request, out_, err_); !ran) {
            return fail(std::move(ran.error()));
        }
        return {};
    }

    // The configuration file's path, then its content.
    std::expected<LoadedConfig, Failure> load() {
        auto path = config_path(files_);
        if (!path) {
            return fail(path.error());
        }
        return load(*path);
    }

    std::expected<LoadedConfig, Failure> load(const std::filesystem::path& path) {
        auto loaded = load_config(files_, path);
        if (!loaded) {
            return fail(loaded.error());
        }
        return std::move(*loaded);
    }

    // Loads the configuration for a change: a configuration that was set aside is not
    // replaced.
    std::expected<AppConfig, Failure> load_for_change(const std::filesystem::path& path) {
        auto loaded = load(path);
        if (!loaded) {
            return std::unexpected(loaded.error());
        }
        // For example, a warning "X" fails set-target and clear-target with "X; run `zarn config
        // reset` before replacing a bad config", and nothing is saved.
        if (loaded->warning) {
            return message(*loaded->warning +
                           "; run `zarn config reset` before replacing a bad config");
        }
        return std::move(loaded->config);
    }

    // A failed save prints nothing. On success the line is saved= followed by the path as UTF-8.
    Outcome save(const std::filesystem::path& path, const AppConfig& config) {
        if (auto saved = save_config(files_, path, config); !saved) {
            return fail(saved.error());
        }
        return print("saved=" + path_to_utf8(path));
    }

    // The path is resolved before the subcommand is checked. So a path failure is reported even
    // for `zarn config` alone, which would otherwise give the usage text.
    Outcome config(std::span<const std::string> rest) {
        auto path = config_path(files_);
        if (!path) {
            return fail(path.error());
        }
        if (rest.empty()) {
            return usage();
        }
        const std::string& subcommand = rest.front();
        const auto more = rest.subspan(1);
        // set-target is checked first because it alone takes an argument. A missing id is a
        // message error; an extra word is a usage error.
        if (subcommand == "set-target") {
            if (more.empty()) {
                return message("config set-target requires a display id");
            }
            if (more.size() > 1) {
                return usage();
            }
            return set_target(*path, more.front());
        }
        if (subcommand != "path" && subcommand != "show" && subcommand != "reset" &&
            subcommand != "clear-target") {
            return usage();
        }
        if (!more.empty()) {
            return usage();
        }
        if (subcommand == "path") {
            return print(path_to_utf8(*path));
        }
        // show tolerates a warning: it writes the warning to standard error and still prints the
        // loaded config as pretty JSON.
        if (subcommand == "show") {
            auto loaded = load(*path);
            if (!loaded) {
                return std::unexpected(loaded.error());
            }
            if (loaded->warning) {
                warn(*loaded->warning);
            }
            return print(config_to_pretty_json(loaded->config));
        }
        // reset removes the file without loading it, so it also works on a config that
        // load_for_change refuses.
        if (subcommand == "reset") {
            if (auto removed = remove_config(files_, *path); !removed) {
                return fail(removed.error());
            }
            return print("reset=" + path_to_utf8(*path));
        }
        // clear-target
        auto config = load_for_change(*path);
        if (!config) {
            return std::unexpected(config.error());
        }
        // clear-target keeps every other saved field, and it writes the config back even when no
        // target was saved.
        config->target_id.reset();
        return save(*path, *config);
    }

    // The id must match exactly one enumerated display by display_ids_equal before the config is
    // loaded. No match and more than one match are both message errors, and a virtual display is
    // refused.
    Outcome set_target(const std::filesystem::path& path, const std::string& id) {
        auto records = displays();
        if (!records) {
            return std::unexpected(records.error());
        }
        const DisplayRecord* match = nullptr;
        for (const DisplayRecord& record : *records) {
            if (display_ids_equal(record.id, id)) {
                if (match != nullptr) {
                    return message("display id is ambiguous: " + id);
                }
                match = &record;
            }
        }
        if (match == nullptr) {
            return message("active physical display id not found: " + id);
        }
        if (match->is_virtual) {
            return message("the saved target cannot be the ZARN virtual display");
        }
        auto config = load_for_change(path);
        if (!config) {
            return std::unexpected(config.error());
        }
        config->target_id = id;  // as typed, not as the enumeration spells it
        return save(path, *config);
    }

    // A true result prints shutdown=signaled and a false one prints shutdown=not-running; both
    // succeed. Only the service's error text fails the command.
    Outcome shutdown(std::span<const std::string> rest) {
        if (!rest.empty()) {
            return usage();
        }
        if (!services_.signal_shutdown) {
            return message("the shutdown command is not available in this build");
        }
        auto signalled = services_.signal_shutdown();
        if (!signalled) {
            return message(std::move(signalled.error()));
        }
        return print(*signalled ? "shutdown=signaled" : "shutdown=not-running");
    }

    Outcome ui() {
        if (!services_.run_quick_access) {
            return message("the ui command is not available in this build");
        }
        if (auto ran = services_.run_quick_access(); !ran) {
            return fail(std::move(ran.error()));
        }
        return {};
    }

    const ConsoleServices& services_;
    ConfigFileSystem& files_;
    OutputStream& out_;
    OutputStream& err_;
};

// Always returns kExitFailed. The line reads "Error: " plus the debug form, for example Error:
// MappingError { stage: "session-gate", message: "..." }.
int report(OutputStream& err, const CommandError& error) {
    // A failure to write the error line changes nothing: the command failed.
    (void)err.write_line("Error: " + debug_form(error));
    // A failed start names after its error what its unwind could not undo (the saved display
    // layout not re-applied, windows left on the virtual display), one warning each.
    if (const auto* mapping = std::get_if<MappingError>(&error)) {
        for (const std::string& not_undone : mapping->not_undone) {
            (void)err.write_line(warning_line(not_undone));
        }
    }
    return kExitFailed;
}

}  // namespace

// The seven lines are joined by six line feeds with no final one, because write_line adds it.
// Returns kExitUsage.
int print_usage(OutputStream& err) {
    std::string text;
    for (const std::string_view line : kUsageLines) {
        if (!text.empty()) {
            text += '\n';
        }
        text += line;
    }
    (void)err.write_line(text);  // the last line feed comes with the write
    return kExitUsage;
}

std::string display_line(const DisplayRecord& display) {
    // Width and height are computed in 64 bits so that right minus left cannot overflow. For
    // example, left -1920 and right 0 give a width of 1920.
    const auto width = static_cast<std::int64_t>(display.rect.right) - display.rect.left;
    const auto height = static_cast<std::int64_t>(display.rect.bottom) - display.rect.top;
    std::string line = "id=" + display.id;
    line += "\tname=" + display.name;
    line += "\tdevice=" + display.device;
    line += "\trect=" + std::to_string(display.rect.left) + "," + std::to_string(display.rect.top) +
            "," + std::to_string(width) + "," + std::to_string(height);
    line += "\tnative=" + std::to_string(display.native_width) + "x" +
            std::to_string(display.native_height);
    line += "\trefresh=" + std::to_string(display.refresh_numerator) + "/" +
            std::to_string(display.refresh_denominator);
    // The last field reads "primary physical", "primary virtual", "physical" or "virtual".
    line += '\t';
    if (display.is_primary) {
        line += "primary ";
    }
    line += display.is_virtual ? "virtual" : "physical";
    return line;
}

int run_zarn(std::span<const std::string> command_line, const ConsoleServices& services,
             OutputStream& out, OutputStream& err) {
    // Before the command line is looked at: a failure here is reported even for a command line
    // that would be a usage error.
    if (services.make_dpi_aware) {
        if (auto aware = services.make_dpi_aware(); !aware) {
            return report(err, aware.error());
        }
    }
    // An empty command line has no program name to drop and leads to the usage text. Otherwise the
    // first entry, the program name, is skipped.
    const auto arguments = command_line.empty() ? command_line : command_line.subspan(1);
    Console console(services, out, err);
    const Outcome outcome = console.run(arguments);
    if (outcome) {
        return kExitSuccess;
    }
    // A CommandError is reported as the error line. The only other failure, UsageError, prints the
    // usage text.
    if (const auto* error = std::get_if<CommandError>(&outcome.error())) {
        return report(err, *error);
    }
    return print_usage(err);
}

}  // namespace zarn
