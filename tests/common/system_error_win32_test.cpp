/*
 * Exercises the Win32 side of error reporting and the handle wrapper. A system message comes back
 * without its line end, and the Win32 and HRESULT lookups give the same text for one code. The
 * thread's last error is turned into an HRESULT, and UniqueHandle gives up ownership on move and
 * on reset.
 */
#include "common/system_error_win32.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include "common/unique_handle_win32.hpp"

namespace zarn {
namespace {

TEST(SystemErrorWin32, MessageHasNoLineEnd) {
    SystemError error = system_error_from_win32(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(error.hresult, static_cast<std::int32_t>(0x80070002u));
    ASSERT_FALSE(error.message.empty());
    EXPECT_NE(error.message.back(), '\n');
    EXPECT_NE(error.message.back(), '\r');
    EXPECT_EQ(error.display(), error.message + " (0x80070002)");
    EXPECT_EQ(system_error_from_hresult(error.hresult).message, error.message);
}

TEST(SystemErrorWin32, LastErrorIsReadAtOnce) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    // The read directly follows SetLastError, so no other call can overwrite the value in between.
    EXPECT_EQ(last_system_error().hresult, static_cast<std::int32_t>(0x80070005u));
    // The os-error form is the plain message followed by " (os error 2)", so the suffix is what
    // remains after the message's length.
    EXPECT_EQ(win32_os_error_text(2).substr(win32_message(2).size()), " (os error 2)");
}

TEST(UniqueHandle, ClosesAndMoves) {
    UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event.valid());
    HANDLE raw = event.get();
    UniqueHandle moved(std::move(event));
    EXPECT_FALSE(event.valid());
    EXPECT_EQ(moved.get(), raw);
    moved.reset();
    EXPECT_FALSE(moved.valid());
    // The sentinel INVALID_HANDLE_VALUE is not treated as an owned handle.
    EXPECT_FALSE(UniqueHandle(INVALID_HANDLE_VALUE).valid());
}

}  // namespace
}  // namespace zarn
