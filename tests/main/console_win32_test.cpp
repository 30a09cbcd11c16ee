// The console with the real Win32 services (the DPI step left out: it fails under Wine), its
// standard streams on pipes, and the shutdown signal with a second process listening.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_handle_win32.hpp"
#include "config/config_file.hpp"
#include "config_folder.hpp"
#include "fakes/console_fakes.hpp"
#include "input/input_capture_win32.hpp"
#include "main/console_output_win32.hpp"
#include "main/console_services_win32.hpp"
#include "support/console_screen_win32.hpp"
#include "support/sibling_executable_win32.hpp"
#include "ui/shutdown_signal.hpp"

namespace zarn {
namespace {

ConsoleServices real_services() {
    ConsoleServices services = win32_console_services();
    services.make_dpi_aware = nullptr;
    return services;
}

// Points a standard handle at another handle while it lives.
class StdHandleSwap {
public:
    StdHandleSwap(DWORD which, HANDLE handle) : which_(which), previous_(::GetStdHandle(which)) {
        ::SetStdHandle(which, handle);
    }
    ~StdHandleSwap() { ::SetStdHandle(which_, previous_); }
    StdHandleSwap(const StdHandleSwap&) = delete;
    StdHandleSwap& operator=(const StdHandleSwap&) = delete;

private:
    DWORD which_;
    HANDLE previous_;
};

TEST(Win32OutputStream, LinesFromSeveralThreadsArriveWhole) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 4096));
    UniqueHandle reader_handle(read_end);
    UniqueHandle writer_handle(write_end);

    std::string received;
    std::thread reader([&] {
        char buffer[1024];
        DWORD got = 0;
        while (::ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            received.append(buffer, got);
        }
    });
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    {
        StdHandleSwap swap(STD_OUTPUT_HANDLE, write_end);
        Win32OutputStream out(STD_OUTPUT_HANDLE);
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&out, t] {
                for (int i = 0; i < kLines; ++i) {
                    // Long enough that torn lines would show.
                    const std::string line = "fps=" + std::to_string(t) + "-" + std::to_string(i) +
                                             "-" + std::string(300, static_cast<char>('a' + t));
                    EXPECT_TRUE(out.write_line(line).has_value());
                }
            });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
    }
    writer_handle.reset();  // end of the pipe for the reader
    reader.join();

    std::set<std::string> lines;
    std::size_t start = 0;
    while (start < received.size()) {
        const std::size_t end = received.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        lines.insert(received.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            const std::string line = "fps=" + std::to_string(t) + "-" + std::to_string(i) + "-" +
                                     std::string(300, static_cast<char>('a' + t));
            EXPECT_EQ(lines.count(line), 1u) << line.substr(0, 12);
        }
    }
}

TEST(Win32OutputStream, ClosedPipeIsABrokenPipeError) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
    UniqueHandle writer_handle(write_end);
    ::CloseHandle(read_end);
    StdHandleSwap swap(STD_ERROR_HANDLE, write_end);
    Win32OutputStream err(STD_ERROR_HANDLE);
    const auto written = err.write_line("warning: nobody reads this");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, "BrokenPipe") << written.error().debug();
}

TEST(Win32OutputStream, MissingStandardHandleDropsTheLine) {
    StdHandleSwap swap(STD_OUTPUT_HANDLE, nullptr);
    Win32OutputStream out(STD_OUTPUT_HANDLE);
    EXPECT_TRUE(out.write_line("dropped").has_value());
}

// The commands' own lines and the input capture's warnings (from their writer thread) on a
// console whose code page is not UTF-8: a localised system message in them must show as it was
// written. (The window scanner's warnings: scanner_warning_win32_test.cpp.)
TEST(ConsoleWin32, LinesReachAConsoleUnchangedWhateverItsCodePage) {
    testing::ConsoleScreen screen;
    ASSERT_TRUE(screen.ready());
    const std::string system_text = testing::kLocalisedSystemText;
    const std::string command_line =
        "Error: Os { code: 5, kind: PermissionDenied, message: \"" + system_text + "\" }";
    const std::string input_line =
        "warning: input capture failed: ClipCursor failed: " + system_text + " (0x80070005)";

    Win32OutputStream err(STD_ERROR_HANDLE);
    ASSERT_TRUE(err.write_line(command_line).has_value());
    set_input_line_writer({});
    Win32InputPlatform().write_line(input_line);
    ASSERT_TRUE(wait_for_input_lines(std::chrono::milliseconds(5000)));

    EXPECT_EQ(screen.row(0), command_line);
    EXPECT_EQ(screen.row(1), input_line);
}

bool running_under_wine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A Windows without SetProcessDpiAwarenessContext: the step's error ends the program, the command
// line is not looked at.
TEST(ConsoleWin32, DpiStepReportsAMissingFunctionAsItsError) {
    constexpr const char* kMissing = "SetProcessDpiAwarenessContextMissing";
    const auto missing = make_process_dpi_aware_through(kMissing);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().hresult, static_cast<std::int32_t>(0x8007007F));  // proc not found

    ConsoleServices services = real_services();
    services.make_dpi_aware = [] { return make_process_dpi_aware_through(kMissing); };
    const fakes::ConsoleRun result = fakes::run_console(services, {"--version"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("Error: Error { code: HRESULT(0x8007007F), message: \""))
        << result.err;
}

TEST(ConsoleWin32, DpiStepCallsTheSystem) {
    const auto aware = make_process_dpi_aware();
    if (running_under_wine()) {
        // Wine refuses every context with ERROR_INVALID_PARAMETER.
        ASSERT_FALSE(aware.has_value());
        EXPECT_EQ(aware.error().hresult, static_cast<std::int32_t>(0x80070057));
    } else {
        EXPECT_TRUE(aware.has_value()) << aware.error().display();
    }
}

TEST(ConsoleWin32, ConfigCommandsWithRealServices) {
    testing::LocalAppDataFolder folder;
    const ConsoleServices services = real_services();
    const std::string path = path_to_utf8(folder.config_file());
    ASSERT_TRUE(folder.config_file().is_absolute());

    fakes::ConsoleRun result = fakes::run_console(services, {"config", "path"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, path + "\n");

    // A configuration saved by the system, then shown, cleared and reset.
    AppConfig config;
    config.target_id = "\\\\?\\DISPLAY#WINE#1";
    ASSERT_TRUE(save_config(folder.config_file(), config).has_value());
    result = fakes::run_console(services, {"config", "show"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.out.find("\"target_id\": \"\\\\\\\\?\\\\DISPLAY#WINE#1\""), std::string::npos)
        << result.out;
    result = fakes::run_console(services, {"config", "clear-target"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "saved=" + path + "\n");
    EXPECT_EQ(load_config(folder.config_file())->config.target_id, std::nullopt);
    result = fakes::run_console(services, {"config", "reset"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "reset=" + path + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder.config_file()));
}

std::filesystem::path helper_path() {
    return testing::sibling_executable(L"zarn_shutdown_listener_helper.exe");
}

// All shutdown steps in one test: they share the one event name of the session.
TEST(ShutdownSignal, NotRunningThenSignalledListenerWakesThenNotRunning) {
    const ConsoleServices services = real_services();

    fakes::ConsoleRun result = fakes::run_console(services, {"shutdown"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "shutdown=not-running\n");
    EXPECT_EQ(result.err, "");

    const std::wstring ready_name = L"Local\\ZARNShutdownTestReady-" +
                                    std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(::GetTickCount64());
    UniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str()));
    ASSERT_TRUE(ready);

    const std::filesystem::path helper = helper_path();
    ASSERT_TRUE(std::filesystem::exists(helper)) << helper.string();
    std::wstring command_line = L"\"" + helper.native() + L"\" " + ready_name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(helper.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                                 nullptr, nullptr, &startup, &process));
    UniqueHandle process_handle(process.hProcess);
    UniqueHandle thread_handle(process.hThread);

    HANDLE waits[] = {ready.get(), process.hProcess};
    ASSERT_EQ(::WaitForMultipleObjects(2, waits, FALSE, 30'000), WAIT_OBJECT_0)
        << "the listener did not get ready";

    result = fakes::run_console(services, {"shutdown"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "shutdown=signaled\n");
    EXPECT_EQ(result.err, "");

    ASSERT_EQ(::WaitForSingleObject(process.hProcess, 30'000), WAIT_OBJECT_0)
        << "the listener did not wake";
    DWORD exit_code = 99;
    ASSERT_TRUE(::GetExitCodeProcess(process.hProcess, &exit_code));
    EXPECT_EQ(exit_code, 0u) << "0: signalled, 2: no signal, 3: set-up failure";

    // The listener closed the only handle: the event is gone.
    const auto again = signal_shutdown();
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_FALSE(*again);

    // Another kind of object under the event's name: OpenEventW fails with error 6, which is
    // not "nobody listens".
    UniqueHandle impostor(::CreateMutexW(nullptr, FALSE, kShutdownEventName));
    ASSERT_TRUE(impostor);
    result = fakes::run_console(services, {"shutdown"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("Error: \"OpenEventW(shutdown) failed: ")) << result.err;
    EXPECT_NE(result.err.find("(0x80070006)"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace zarn
