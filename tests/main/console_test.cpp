// The console's command line, exit codes, usage text, error lines and the simple commands,
// against fake services.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config_folder.hpp"
#include "fakes/console_fakes.hpp"
#include "main/console.hpp"

namespace zarn {
namespace {

using fakes::ConsoleRun;
using fakes::run_console;
using fakes::usage_text;

DisplayRecord display(std::string id, DisplayRect rect, bool is_virtual = false) {
    return fakes::sample_display(std::move(id), rect, is_virtual);
}

class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest() {
        services.make_dpi_aware = [] { return std::expected<void, SystemError>{}; };
        services.enumerate_displays = [this] {
            return std::expected<std::vector<DisplayRecord>, DisplayError>(displays);
        };
        services.signal_shutdown = [this]() -> std::expected<bool, std::string> {
            ++shutdown_signals;
            return false;
        };
        services.run_mapping = [this](const MapRequest& request, OutputStream& out,
                                      OutputStream&) -> std::expected<void, CommandError> {
            mapped.push_back(request);
            (void)out.write_line("running=virtual");
            return {};
        };
    }

    ConsoleRun run(std::initializer_list<std::string_view> arguments) {
        return run_console(services, arguments);
    }

    testing::LocalAppDataFolder local_app_data;  // map without --target reads the configuration
    ConsoleServices services;
    std::vector<DisplayRecord> displays{display("\\\\?\\DISPLAY#AAA#1", {0, 0, 2560, 1440})};
    std::vector<MapRequest> mapped;
    int shutdown_signals = 0;
};

TEST_F(ConsoleTest, UsageTextIsTheFixedSevenLines) {
    const ConsoleRun result = run({});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, usage_text());
}

TEST_F(ConsoleTest, EmptyCommandLineWithoutProgramNameIsAUsageError) {
    fakes::CapturedOutput out;
    fakes::CapturedOutput err;
    EXPECT_EQ(run_zarn({}, services, out, err), 2);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), usage_text());
    EXPECT_EQ(err.writes(), 1);  // the whole text in one piece
}

struct CommandLineCase {
    std::vector<std::string> arguments;
    int exit_code;
    std::string out;
    // The whole of standard error; "<usage>" stands for the usage text.
    std::string err;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << "zarn";
    for (const std::string& argument : c.arguments) {
        *os << " [" << argument << "]";
    }
}

class CommandLineTable : public ConsoleTest,
                         public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineTable, GivesExpectedOutputAndExitCode) {
    const CommandLineCase& c = GetParam();
    std::vector<std::string> command_line{"zarn"};
    command_line.insert(command_line.end(), c.arguments.begin(), c.arguments.end());
    fakes::CapturedOutput out;
    fakes::CapturedOutput err;
    const int code = run_zarn(command_line, services, out, err);
    EXPECT_EQ(code, c.exit_code);
    EXPECT_EQ(out.text(), c.out);
    EXPECT_EQ(err.text(), c.err == "<usage>" ? usage_text() : c.err);
}

const std::string kUsage = "<usage>";

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandLineTable,
    ::testing::Values(
        // Command words match exactly, byte for byte.
        CommandLineCase{{"--version"}, 0, "zarn 1.2.0\n", ""},
        CommandLineCase{{"List"}, 2, "", kUsage}, CommandLineCase{{"LIST"}, 2, "", kUsage},
        CommandLineCase{{"--Version"}, 2, "", kUsage}, CommandLineCase{{"-v"}, 2, "", kUsage},
        CommandLineCase{{""}, 2, "", kUsage}, CommandLineCase{{"list "}, 2, "", kUsage},
        CommandLineCase{{"help"}, 2, "", kUsage}, CommandLineCase{{"Shutdown"}, 2, "", kUsage},
        CommandLineCase{{"UI"}, 2, "", kUsage}, CommandLineCase{{"MAP"}, 2, "", kUsage},
        CommandLineCase{{"Config", "path"}, 2, "", kUsage},
        // Commands without arguments refuse any further argument.
        CommandLineCase{{"list", "now"}, 2, "", kUsage},
        CommandLineCase{{"--version", "x"}, 2, "", kUsage},
        CommandLineCase{{"--version", ""}, 2, "", kUsage},
        CommandLineCase{{"shutdown", "now"}, 2, "", kUsage},
        CommandLineCase{{"shutdown"}, 0, "shutdown=not-running\n", ""},
        // ui ignores whatever follows; this build has no Quick Access controller.
        CommandLineCase{{"ui", "anything", "else"},
                        1,
                        "",
                        "Error: \"the ui command is not available in this build\"\n"},
        // map: options in any order, each once, each with a value.
        CommandLineCase{{"map", "--target", "d", "--hold-ms", "0"}, 0, "running=virtual\n", ""},
        CommandLineCase{{"map", "--hold-ms", "0", "--target", "d"}, 0, "running=virtual\n", ""},
        CommandLineCase{{"map", "--target"}, 1, "", "Error: \"--target requires a display id\"\n"},
        CommandLineCase{{"map", "--hold-ms"}, 1, "", "Error: \"--hold-ms requires a value\"\n"},
        CommandLineCase{{"map", "--target", "d", "--hold-ms"},
                        1,
                        "",
                        "Error: \"--hold-ms requires a value\"\n"},
        CommandLineCase{{"map", "--target", "a", "--target", "b"}, 2, "", kUsage},
        CommandLineCase{{"map", "--target", "a", "--target"}, 2, "", kUsage},
        CommandLineCase{{"map", "--hold-ms", "1", "--hold-ms", "2"}, 2, "", kUsage},
        CommandLineCase{{"map", "--Target", "a"}, 2, "", kUsage},
        CommandLineCase{{"map", "--target=a"}, 2, "", kUsage},
        CommandLineCase{{"map", "now"}, 2, "", kUsage},
        CommandLineCase{{"map", "--target", "a", "extra"}, 2, "", kUsage},
        // --hold-ms values.
        CommandLineCase{{"map", "--target", "d", "--hold-ms", "-5"},
                        1,
                        "",
                        "Error: ParseIntError { kind: InvalidDigit }\n"},
        CommandLineCase{{"map", "--target", "d", "--hold-ms", ""},
                        1,
                        "",
                        "Error: ParseIntError { kind: Empty }\n"},
        CommandLineCase{{"map", "--target", "d", "--hold-ms", "+"},
                        1,
                        "",
                        "Error: ParseIntError { kind: Empty }\n"},
        CommandLineCase{{"map", "--target", "d", "--hold-ms", "18446744073709551616"},
                        1,
                        "",
                        "Error: ParseIntError { kind: PosOverflow }\n"},
        CommandLineCase{
            {"map", "--hold-ms", "1.5"}, 1, "", "Error: ParseIntError { kind: InvalidDigit }\n"},
        // Arguments are taken in order: the first problem decides.
        CommandLineCase{{"map", "--hold-ms", "x", "--bogus"},
                        1,
                        "",
                        "Error: ParseIntError { kind: InvalidDigit }\n"},
        CommandLineCase{{"map", "--bogus", "--hold-ms", "x"}, 2, "", kUsage},
        // --target takes the next argument whatever it is.
        CommandLineCase{{"map", "--target", "--hold-ms", "5"}, 2, "", kUsage},
        // config: the subcommand matches exactly; only set-target takes a value.
        CommandLineCase{{"config"}, 2, "", kUsage},
        CommandLineCase{{"config", "Path"}, 2, "", kUsage},
        CommandLineCase{{"config", "delete"}, 2, "", kUsage},
        CommandLineCase{{"config", "path", "x"}, 2, "", kUsage},
        CommandLineCase{{"config", "show", "x"}, 2, "", kUsage},
        CommandLineCase{{"config", "reset", "x"}, 2, "", kUsage},
        CommandLineCase{{"config", "clear-target", "x"}, 2, "", kUsage},
        CommandLineCase{{"config", "set-target", "a", "b"}, 2, "", kUsage},
        CommandLineCase{{"config", "set-target"},
                        1,
                        "",
                        "Error: \"config set-target requires a display id\"\n"}));

TEST_F(ConsoleTest, MapHandsTargetAndHoldTimeToTheSession) {
    EXPECT_EQ(run({"map", "--hold-ms", "+1500", "--target", "\\\\?\\DISPLAY#B"}).exit_code, 0);
    EXPECT_EQ(run({"map", "--target", "x", "--hold-ms", "18446744073709551615"}).exit_code, 0);
    EXPECT_EQ(run({"map", "--target", "y"}).exit_code, 0);
    ASSERT_EQ(mapped.size(), 3u);
    EXPECT_EQ(mapped[0].target_id, "\\\\?\\DISPLAY#B");
    EXPECT_EQ(mapped[0].hold_ms, 1500u);
    EXPECT_EQ(mapped[1].hold_ms, 18446744073709551615u);
    EXPECT_EQ(mapped[2].target_id, "y");
    EXPECT_EQ(mapped[2].hold_ms, std::nullopt);
}

TEST_F(ConsoleTest, MapProblemsAreFoundBeforeAnySessionStarts) {
    (void)run({"map", "--target", "a", "--hold-ms", "-1"});
    (void)run({"map", "--target", "a", "--target", "b"});
    EXPECT_TRUE(mapped.empty());
}

TEST_F(ConsoleTest, MapWithoutSessionServiceFailsClearly) {
    services.run_mapping = nullptr;
    const ConsoleRun result = run({"map", "--target", "a"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: \"the map command is not available in this build\"\n");
}

TEST_F(ConsoleTest, MapSessionErrorEndsWithItsErrorLine) {
    services.run_mapping = [](const MapRequest&, OutputStream& out,
                              OutputStream&) -> std::expected<void, CommandError> {
        (void)out.write_line("running=v");
        return std::unexpected(MessageError{"stop failed"});
    };
    const ConsoleRun result = run({"map", "--target", "a", "--hold-ms", "0"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "running=v\n");  // output before the failure stays
    EXPECT_EQ(result.err, "Error: \"stop failed\"\n");
}

TEST_F(ConsoleTest, UiRunsTheControllerAndReportsItsError) {
    int runs = 0;
    services.run_quick_access = [&runs]() -> std::expected<void, CommandError> {
        ++runs;
        return {};
    };
    ConsoleRun result = run({"ui", "--whatever"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    services.run_quick_access = []() -> std::expected<void, CommandError> {
        return std::unexpected(MessageError{"CreateMutexW(tray) failed: denied (0x80070005)"});
    };
    result = run({"ui"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Error: \"CreateMutexW(tray) failed: denied (0x80070005)\"\n");
    services.run_quick_access = []() -> std::expected<void, CommandError> {
        return std::unexpected(UiError{"could not select the platform"});
    };
    result = run({"ui"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: UiError(\"could not select the platform\")\n");
    EXPECT_EQ(runs, 1);
}

TEST_F(ConsoleTest, DpiFailureIsReportedBeforeTheCommandLineIsRead) {
    services.make_dpi_aware = []() -> std::expected<void, SystemError> {
        return std::unexpected(
            SystemError{static_cast<std::int32_t>(0x80070057u), "The parameter is incorrect."});
    };
    for (const auto& arguments : {std::initializer_list<std::string_view>{}, {"list"}, {"bogus"}}) {
        const ConsoleRun result = run(arguments);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "Error: Error { code: HRESULT(0x80070057), message: \"The parameter is "
                  "incorrect.\" }\n");
    }
    EXPECT_TRUE(mapped.empty());
}

TEST_F(ConsoleTest, ListWritesOneLinePerDisplayInOrder) {
    DisplayRecord left = display("\\\\?\\DISPLAY#LEFT#2", {-1920, 0, 0, 1080});
    left.name = "";
    left.device = "\\\\.\\DISPLAY2";
    left.refresh_numerator = 59940;
    left.refresh_denominator = 1000;
    DisplayRecord primary = display("\\\\?\\DISPLAY#MAIN#1", {0, 0, 2560, 1440});
    primary.name = "Dell U2720Q";
    primary.native_width = 3840;  // native size stands as reported
    primary.native_height = 2160;
    DisplayRecord virtual_display =
        display("\\\\?\\DISPLAY#VIRT#3", {2560, -200, 6400, 1960}, true);
    DisplayRecord virtual_primary = display("\\\\?\\DISPLAY#VIRT#4", {0, 0, 800, 600}, true);
    displays = {left, primary, virtual_display, virtual_primary};
    const ConsoleRun result = run({"list"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "id=\\\\?\\DISPLAY#LEFT#2\tname=\tdevice=\\\\.\\DISPLAY2\trect=-1920,0,1920,1080\t"
              "native=1920x1080\trefresh=59940/1000\tphysical\n"
              "id=\\\\?\\DISPLAY#MAIN#1\tname=Dell U2720Q\tdevice=\\\\.\\DISPLAY1\t"
              "rect=0,0,2560,1440\tnative=3840x2160\trefresh=60000/1000\tprimary physical\n"
              "id=\\\\?\\DISPLAY#VIRT#3\tname=Monitor\tdevice=\\\\.\\DISPLAY1\t"
              "rect=2560,-200,3840,2160\tnative=3840x2160\trefresh=60000/1000\tvirtual\n"
              "id=\\\\?\\DISPLAY#VIRT#4\tname=Monitor\tdevice=\\\\.\\DISPLAY1\t"
              "rect=0,0,800,600\tnative=800x600\trefresh=60000/1000\tprimary virtual\n");
}

TEST_F(ConsoleTest, ListRectKeepsExtremeCoordinatesExact) {
    DisplayRecord wide = display("id", {0, 0, 1, 1});
    wide.rect = {INT32_MIN, -5, INT32_MAX, 5};
    wide.is_primary = false;
    EXPECT_EQ(display_line(wide),
              "id=id\tname=Monitor\tdevice=\\\\.\\DISPLAY1\trect=-2147483648,-5,4294967295,10\t"
              "native=1x1\trefresh=60000/1000\tphysical");
}

TEST_F(ConsoleTest, ListWithoutDisplaysWritesNothing) {
    displays.clear();
    const ConsoleRun result = run({"list"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

TEST_F(ConsoleTest, ListEnumerationFailureIsADisplayErrorLine) {
    services.enumerate_displays = []() -> std::expected<std::vector<DisplayRecord>, DisplayError> {
        return std::unexpected(DisplayError{"QueryDisplayConfig failed with Win32 error 87"});
    };
    const ConsoleRun result = run({"list"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Error: DisplayError(\"QueryDisplayConfig failed with Win32 error 87\")\n");
}

TEST_F(ConsoleTest, ShutdownReportsSignalledOrServiceError) {
    services.signal_shutdown = []() -> std::expected<bool, std::string> { return true; };
    ConsoleRun result = run({"shutdown"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "shutdown=signaled\n");
    services.signal_shutdown = []() -> std::expected<bool, std::string> {
        return std::unexpected(
            std::string("OpenEventW(shutdown) failed: Access denied. (0x80070005)"));
    };
    result = run({"shutdown"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: \"OpenEventW(shutdown) failed: Access denied. (0x80070005)\"\n");
}

TEST_F(ConsoleTest, ShutdownWithExtraArgumentSignalsNothing) {
    (void)run({"shutdown", "now"});
    EXPECT_EQ(shutdown_signals, 0);
}

TEST_F(ConsoleTest, UnwritableStandardOutputFailsTheCommand) {
    fakes::CapturedOutput out;
    out.fail_with(IoError::from_os(232, "The pipe is being closed."));
    const ConsoleRun result = run_console(services, {"--version"}, &out);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err,
              "Error: Os { code: 232, kind: BrokenPipe, message: \"The pipe is being closed.\" "
              "}\n");
}

TEST_F(ConsoleTest, UnwritableStandardErrorKeepsTheExitCode) {
    std::vector<std::string> usage_line{"zarn", "bogus"};
    std::vector<std::string> failing{"zarn", "map", "--hold-ms"};
    fakes::CapturedOutput out;
    fakes::CapturedOutput err;
    err.fail_with(IoError::from_os(6, "The handle is invalid."));
    EXPECT_EQ(run_zarn(usage_line, services, out, err), 2);
    EXPECT_EQ(run_zarn(failing, services, out, err), 1);
    EXPECT_EQ(out.text(), "");
}

TEST_F(ConsoleTest, EachLineIsOneWrite) {
    displays.push_back(display("\\\\?\\DISPLAY#B#2", {2560, 0, 4480, 1080}));
    fakes::CapturedOutput out;
    (void)run_console(services, {"list"}, &out);
    EXPECT_EQ(out.writes(), 2);
}

}  // namespace
}  // namespace zarn
