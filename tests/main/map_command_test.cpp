// `zarn map` end to end through the console's entry, on the fake session platform with scripted
// standard input and stop requests.

#include <gtest/gtest.h>

#include <thread>

#include "fakes/config_file_system_fake.hpp"
#include "fakes/console_fakes.hpp"
#include "fakes/map_console_fake.hpp"
#include "main/map_command.hpp"
#include "mapping/mapping_fixture.hpp"

namespace zarn {
namespace {

using fakes::ConsoleRun;
using testing::kTargetId;
using testing::kVirtualId;

const std::string kRunning = "running=" + kVirtualId + "\n";
const std::string kPress = "Press Enter to stop.\n";

class MapCommandTest : public ::testing::Test {
protected:
    MapCommandTest() {
        services.run_mapping = [this](const MapRequest& request, OutputStream& out,
                                      OutputStream& err) {
            MapServices map{platform, config.files, input, stop};
            return run_map(request, map, out, err);
        };
    }

    ConsoleRun run(std::initializer_list<std::string_view> arguments,
                   fakes::CapturedOutput* out = nullptr) {
        return fakes::run_console(services, arguments, out);
    }

    // Whether the session was taken down: the gate is the last part released.
    bool stopped_in_full() const {
        const auto log = platform.log();
        return !log.empty() && log.back() == "release gate" &&
               std::find(log.begin(), log.end(), "stop_renderer") != log.end();
    }

    testing::ConfigFolder config;
    testing::SessionPlatform platform;
    fakes::FakeStandardInput input;
    fakes::FakeConsoleInterrupt stop;
    ConsoleServices services;
};

TEST_F(MapCommandTest, HoldZeroStartsAndStopsAtOnce) {
    const ConsoleRun result = run({"map", "--target", kTargetId, "--hold-ms", "0"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, kRunning + "stopped\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(stop.waits, 0);
    EXPECT_EQ(input.read_calls, 0);
    EXPECT_TRUE(stopped_in_full());
}

TEST_F(MapCommandTest, HoldsForTheWholeUnsigned64BitRange) {
    const ConsoleRun result =
        run({"map", "--target", kTargetId, "--hold-ms", "18446744073709551615"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(stop.waited_ms, 18446744073709551615u);
    EXPECT_EQ(result.out, kRunning + "stopped\n");

    stop = {};
    EXPECT_EQ(run({"map", "--target", kTargetId, "--hold-ms", "+1500"}).exit_code, 0);
    EXPECT_EQ(stop.waited_ms, 1500u);
    EXPECT_EQ(stop.waits, 2) << "500 ms, then one second";
}

TEST_F(MapCommandTest, AnyLineOrTheEndOfInputStops) {
    struct Case {
        const char* name;
        std::deque<std::expected<std::string, IoError>> reads;
        int read_calls;
    };
    const Case cases[] = {
        {"Enter", {"\r\n"}, 1},
        {"end of input", {}, 1},
        {"bytes that are not UTF-8", {std::string("caf\xE9 \xFF\xFE\n")}, 1},
        {"a line longer than one read", {std::string(300, 'x') + "\n"}, 2},
        {"a line in pieces, then more", {"ab", "c\nrest"}, 2},
        {"an aborted read is the stop", {std::unexpected(IoError::from_os(995, "aborted"))}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input = {};
        input.reads = c.reads;
        const ConsoleRun result = run({"map", "--target", kTargetId});
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, kRunning + kPress + "stopped\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(input.read_calls, c.read_calls);
    }
}

TEST_F(MapCommandTest, ReadErrorStillStopsTheSession) {
    input.reads.push_back(std::unexpected(IoError::from_os(6, "The handle is invalid.")));
    const ConsoleRun result = run({"map", "--target", kTargetId});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, kRunning + kPress);
    EXPECT_EQ(result.err,
              "Error: Os { code: 6, kind: Uncategorized, message: \"The handle is invalid.\" }\n");
    EXPECT_TRUE(stopped_in_full());
}

TEST_F(MapCommandTest, StopRequestWhileHoldingOrWaitingStopsInFull) {
    stop.request_at_wait = 1;
    ConsoleRun result = run({"map", "--target", kTargetId, "--hold-ms", "3600000"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, kRunning + "stopped\n");
    EXPECT_EQ(stop.waited_ms, 0u);
    EXPECT_TRUE(stopped_in_full());
}

TEST_F(MapCommandTest, StopRequestDuringTheStartUndoesItAndEndsAsAStop) {
    // Requested while the renderer waits for its first frame: no session runs, nothing is read,
    // and what the start did is undone, the saved layout last.
    for (const char* hold : {"3600000", ""}) {
        SCOPED_TRACE(*hold ? "--hold-ms" : "waiting for Enter");
        platform.clear_log();
        stop = {};
        input = {};
        input.reads.push_back("never read\n");
        platform.first_frame_time = std::chrono::seconds(5);
        platform.on_call = [this](const std::string& entry) {
            if (entry.starts_with("start_renderer")) {
                stop.is_requested = true;
            }
        };
        const ConsoleRun result = *hold ? run({"map", "--target", kTargetId, "--hold-ms", hold})
                                        : run({"map", "--target", kTargetId});
        platform.on_call = nullptr;
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, "stopped\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(input.read_calls, 0);
        EXPECT_EQ(stop.waits, 0);
        const auto log = platform.log();
        ASSERT_GE(log.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
                  (std::vector<std::string>{
                      "release windows", "release device", "release gate", "sleep 750",
                      "apply_saved_topology " + kTargetId + " " + testing::kOtherId}));
    }
}

// Still a stop ("stopped", exit code 0), but each thing the unwind could not undo is a warning
// line, made safe for the console: a window's class name in the error cannot split it.
TEST_F(MapCommandTest, StopDuringTheStartWarnsOfWhatItsUnwindCouldNotUndo) {
    platform.first_frame_time = std::chrono::seconds(5);
    platform.on_call = [this](const std::string& entry) {
        if (entry.starts_with("start_renderer")) {
            stop.is_requested = true;
        }
    };
    platform.return_error =
        "SetWindowPos restore failed: Access is denied. (0x80070005) (class "
        "\"Evil\nError: x\")";
    platform.apply_error = DisplayError{"could not apply saved physical topology: status -1"};
    const ConsoleRun result = run({"map", "--target", kTargetId, "--hold-ms", "0"});
    platform.on_call = nullptr;
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "stopped\n");
    EXPECT_EQ(result.err,
              "warning: windows were not moved back from the virtual display: SetWindowPos restore "
              "failed: "
              "Access is denied. (0x80070005) (class \"Evil\\nError: x\")\n"
              "warning: the saved display layout was not re-applied: could not apply saved "
              "physical topology: status -1\n");
}

TEST_F(MapCommandTest, StopRequestedBeforeTheStartStartsNothing) {
    struct Case {
        const char* name;
        bool sized;  // prepare looks at the displays, and the request comes then
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"before prepare", false, {}},
        {"during prepare", true, {"enumerate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.clear_log();
        stop = {};
        input = {};
        input.reads.push_back("never read\n");
        if (c.sized) {
            config.save(testing::sized_config(std::nullopt));
            platform.on_enumerate = [this] { stop.is_requested = true; };
        } else {
            stop.is_requested = true;
        }
        for (const char* hold : {"0", ""}) {
            SCOPED_TRACE(*hold ? "--hold-ms 0" : "waiting for Enter");
            platform.clear_log();
            const ConsoleRun result = *hold ? run({"map", "--target", kTargetId, "--hold-ms", hold})
                                            : run({"map", "--target", kTargetId});
            EXPECT_EQ(result.exit_code, 0) << result.err;
            EXPECT_EQ(result.out, "stopped\n");
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(platform.log(), c.log) << "nothing of the session was started";
            EXPECT_EQ(input.read_calls, 0);
            EXPECT_EQ(stop.waits, 0);
        }
        platform.on_enumerate = nullptr;
    }
}

TEST_F(MapCommandTest, StatusFromTheRenderersThreadsAndARendererFailure) {
    const std::string failure = "DXGI/D3D11 call failed: HRESULT(0x887A0026)";
    stop.on_wait = [&] {
        std::thread renderer([&] {
            platform.report(FrameRate{60});
            platform.report(RendererFailed{failure});
        });
        renderer.join();
    };
    platform.stop_error = failure;  // the stop reports the renderer's own error
    const ConsoleRun result = run({"map", "--target", kTargetId, "--hold-ms", "1000"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, kRunning + "fps=60\n") << "no stopped line";
    EXPECT_EQ(result.err, "renderer_error=" + failure +
                              "\nError: MappingError { stage: \"renderer-stop\", message: \"" +
                              failure + "\" }\n");
    EXPECT_TRUE(stopped_in_full());
}

TEST_F(MapCommandTest, FailedRunningLineStillStops) {
    fakes::CapturedOutput out;
    out.fail_with(IoError::from_os(232, "The pipe is being closed."));
    const ConsoleRun result = run({"map", "--target", kTargetId, "--hold-ms", "0"}, &out);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(
        result.err,
        "Error: Os { code: 232, kind: BrokenPipe, message: \"The pipe is being closed.\" }\n");
    EXPECT_TRUE(stopped_in_full());
}

TEST_F(MapCommandTest, PrepareAndStartFailuresAreMappingErrors) {
    platform.gate_error = "another ZARN mapping session is already running";
    ConsoleRun result = run({"map", "--target", kTargetId, "--hold-ms", "0"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Error: MappingError { stage: \"session-gate\", message: \"another ZARN mapping "
              "session is already running\" }\n");

    // What the failed start's unwind could not undo follows the error, one warning line each,
    // other programs' text escaped.
    platform.gate_error.reset();
    platform.renderer_error = "renderer did not present a first frame within 10 seconds";
    platform.return_error =
        "SetWindowPos restore failed: Access is denied. (0x80070005) (class \"Evil\nError: x\")";
    platform.apply_error = DisplayError{"could not apply saved physical topology: status -1"};
    result = run({"map", "--target", kTargetId, "--hold-ms", "0"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Error: MappingError { stage: \"first-frame\", message: \"renderer did not present "
              "a first frame within 10 seconds\" }\n"
              "warning: windows were not moved back from the virtual display: SetWindowPos "
              "restore failed: Access is denied. (0x80070005) (class \"Evil\\nError: x\")\n"
              "warning: the saved display layout was not re-applied: could not apply saved "
              "physical topology: status -1\n");
    platform.renderer_error.reset();
    platform.return_error.reset();
    platform.apply_error.reset();

    config.write("{ not json");
    result = run({"map", "--target", kTargetId, "--hold-ms", "0"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.err.starts_with("Error: MappingError { stage: \"config\", message: "))
        << result.err;
    EXPECT_TRUE(result.err.ends_with("; reset or repair the configuration before mapping\" }\n"))
        << result.err;
}

}  // namespace
}  // namespace zarn
