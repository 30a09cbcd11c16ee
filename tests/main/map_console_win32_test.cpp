// Standard input and the console's stop request of `map` on the real system: a pipe as standard
// input, and the control handler called as the system would call it for Ctrl+C.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/unique_handle_win32.hpp"
#include "main/map_console_win32.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;

// A pipe that stands in for standard input for the duration of a test.
class PipedStandardInput {
public:
    PipedStandardInput() {
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        EXPECT_TRUE(::CreatePipe(&read, &write, nullptr, 0));
        read_.reset(read);
        write_.reset(write);
        previous_ = ::GetStdHandle(STD_INPUT_HANDLE);
        ::SetStdHandle(STD_INPUT_HANDLE, read);
    }
    ~PipedStandardInput() { ::SetStdHandle(STD_INPUT_HANDLE, previous_); }

    void write(std::string_view bytes) {
        DWORD written = 0;
        EXPECT_TRUE(::WriteFile(write_.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                &written, nullptr));
    }
    void close_writer() { write_.reset(); }

private:
    UniqueHandle read_;
    UniqueHandle write_;
    HANDLE previous_ = nullptr;
};

TEST(MapConsoleWin32, ReadsBytesUpToTheLineFeedWithoutDecoding) {
    PipedStandardInput pipe;
    Win32StandardInput input;
    Win32ConsoleInterrupt stop;
    pipe.write("caf\xE9 \xFF\n");
    EXPECT_TRUE(read_line(input, stop).has_value());
    pipe.close_writer();
    char buffer[8];
    const auto end = input.read(buffer);
    ASSERT_TRUE(end.has_value()) << end.error().debug();
    EXPECT_EQ(*end, 0u) << "a closed pipe is the end of the input";
    EXPECT_TRUE(read_line(input, stop).has_value());
}

TEST(MapConsoleWin32, ControlCAbortsABlockedReadAndWaits) {
    EXPECT_FALSE(console_interrupt_handler(CTRL_C_EVENT)) << "not armed: the next handler runs";

    PipedStandardInput pipe;  // nothing is ever written
    std::atomic<bool> armed{false};
    std::atomic<bool> line_read{false};
    std::thread reader([&] {
        Win32StandardInput input;
        Win32ConsoleInterrupt stop;
        armed = true;
        const auto line = read_line(input, stop);
        EXPECT_TRUE(line.has_value()) << line.error().debug();
        EXPECT_TRUE(stop.requested());
        EXPECT_TRUE(stop.wait_for(std::chrono::hours(24 * 365 * 1000))) << "no wait once requested";
        line_read = true;
    });
    while (!armed) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(100ms);  // the reader is now inside ReadFile
    EXPECT_TRUE(console_interrupt_handler(CTRL_C_EVENT));
    reader.join();
    EXPECT_TRUE(line_read);
    EXPECT_FALSE(console_interrupt_handler(CTRL_BREAK_EVENT)) << "disarmed with its request";
}

TEST(MapConsoleWin32, WaitEndsAfterItsTimeWithoutARequest) {
    Win32ConsoleInterrupt stop;
    EXPECT_FALSE(stop.requested());
    EXPECT_FALSE(stop.wait_for(10ms));
    EXPECT_FALSE(stop.wait_for(0ms));
}

}  // namespace
}  // namespace zarn
