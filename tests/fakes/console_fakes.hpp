#pragma once
// Fakes for the console program: captured standard streams, fixed service answers, and a
// runner that gives the exit code with everything written.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/display_record.hpp"
#include "main/console.hpp"
#include "main/output_stream.hpp"

namespace zarn::fakes {

// A standard stream that keeps what was written; it can be told to refuse every write.
class CapturedOutput final : public OutputStream {
public:
    std::expected<void, IoError> write_line(std::string_view text) override {
        const std::lock_guard lock(mutex_);
        if (failure_) {
            return std::unexpected(*failure_);
        }
        text_.append(text);
        text_ += '\n';
        ++lines_;
        return {};
    }

    void fail_with(IoError error) { failure_ = std::move(error); }

    [[nodiscard]] std::string text() const {
        const std::lock_guard lock(mutex_);
        return text_;
    }
    // How many write calls succeeded.
    [[nodiscard]] int writes() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
    int lines_ = 0;
    std::optional<IoError> failure_;
};

// A display record as enumeration gives it: "Monitor" on \\.\DISPLAY1 at 60 Hz, primary when
// its rectangle starts at (0, 0).
inline DisplayRecord sample_display(std::string id, DisplayRect rect, bool is_virtual = false) {
    DisplayRecord record;
    record.id = std::move(id);
    record.name = "Monitor";
    record.device = "\\\\.\\DISPLAY1";
    record.rect = rect;
    record.native_width = static_cast<std::uint32_t>(rect.right - rect.left);
    record.native_height = static_cast<std::uint32_t>(rect.bottom - rect.top);
    record.refresh_numerator = 60000;
    record.refresh_denominator = 1000;
    record.is_primary = rect.left == 0 && rect.top == 0;
    record.is_virtual = is_virtual;
    return record;
}

struct ConsoleRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the program with the arguments after the program's name "zarn".
inline ConsoleRun run_console(const ConsoleServices& services,
                              std::initializer_list<std::string_view> arguments,
                              CapturedOutput* out_stream = nullptr) {
    std::vector<std::string> command_line{"zarn"};
    for (const std::string_view argument : arguments) {
        command_line.emplace_back(argument);
    }
    CapturedOutput own_out;
    CapturedOutput err;
    CapturedOutput& out = out_stream != nullptr ? *out_stream : own_out;
    ConsoleRun run;
    run.exit_code = run_zarn(command_line, services, out, err);
    run.out = out.text();
    run.err = err.text();
    return run;
}

// The usage text as written to standard error: the fixed seven lines.
inline std::string usage_text() {
    return "usage:\n"
           "  zarn --version\n"
           "  zarn list\n"
           "  zarn map [--target <monitor-device-path>] [--hold-ms <milliseconds>]\n"
           "  zarn config path|show|set-target <monitor-device-path>|clear-target|reset\n"
           "  zarn shutdown\n"
           "  zarn ui\n";
}

}  // namespace zarn::fakes
