/*
 * Checks how Win32 codes become HRESULTs and how error text is formatted. display() puts the hex
 * HRESULT in parentheses after the message, or shows the hex alone when the message is empty. The
 * hex is eight upper-case digits after a 0x prefix.
 */
#include "common/system_error.hpp"

#include <gtest/gtest.h>

namespace zarn {
namespace {

TEST(SystemError, DisplayFormWithAndWithoutMessage) {
    EXPECT_EQ((SystemError{hresult_from_win32(5), "Access is denied."}.display()),
              "Access is denied. (0x80070005)");
    EXPECT_EQ((SystemError{static_cast<std::int32_t>(0x8000FFFFu), ""}.display()), "0x8000FFFF");
    EXPECT_EQ(hresult_hex(0), "0x00000000");
    EXPECT_EQ(hresult_hex(static_cast<std::int32_t>(0x887A0026u)), "0x887A0026");
}

TEST(SystemError, HresultFromWin32KeepsZeroAndHresults) {
    EXPECT_EQ(hresult_from_win32(0), 0);
    // A Win32 code n maps to 0x80070000 | n: 2 gives 0x80070002, and 1176 (0x498) gives
    // 0x80070498, while zero stays zero.
    EXPECT_EQ(static_cast<std::uint32_t>(hresult_from_win32(2)), 0x80070002u);
    EXPECT_EQ(static_cast<std::uint32_t>(hresult_from_win32(1176)), 0x80070498u);
    // A value that already has the high bit set passes through unchanged.
    EXPECT_EQ(static_cast<std::uint32_t>(hresult_from_win32(0x80004001u)), 0x80004001u);
}

TEST(SystemError, TrimsLineEndsAndFormsOsErrors) {
    EXPECT_EQ(trim_line_end("Access denied.\r\n"), "Access denied.");
    EXPECT_EQ(trim_line_end("\r\n"), "");
    EXPECT_EQ(trim_line_end("no end"), "no end");
    EXPECT_EQ(os_error_text("The system cannot find the file specified.", 2),
              "The system cannot find the file specified. (os error 2)");
}

}  // namespace
}  // namespace zarn
