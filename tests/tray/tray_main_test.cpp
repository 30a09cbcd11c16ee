// The tray program's entry: the DPI step comes first and a failure keeps the controller from
// starting; errors become the error line and exit code 1.

#include <gtest/gtest.h>

#include "fakes/console_fakes.hpp"
#include "tray/tray_main.hpp"

namespace zarn {
namespace {

TEST(TrayMain, RunsTheControllerOnlyAfterTheDpiStep) {
    struct Case {
        bool dpi_fails;
        bool run_fails;
        int exit_code;
        bool ran;
        const char* error_line;
    };
    const Case cases[] = {
        {false, false, 0, true, ""},
        {true, false, 1, false,
         "Error: Error { code: HRESULT(0x80070057), message: \"The parameter is incorrect.\" }\n"},
        {false, true, 1, true, "Error: \"CreateMutexW(tray) failed: 0x80070005\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exit_code);
        bool ran = false;
        fakes::CapturedOutput err;
        TrayEntry entry{
            [&]() -> std::expected<void, SystemError> {
                if (c.dpi_fails) {
                    return std::unexpected(SystemError{static_cast<std::int32_t>(0x80070057),
                                                       "The parameter is incorrect."});
                }
                return {};
            },
            [&]() -> std::expected<void, CommandError> {
                ran = true;
                if (c.run_fails) {
                    return std::unexpected(
                        CommandError(MessageError{"CreateMutexW(tray) failed: 0x80070005"}));
                }
                return {};
            }};
        EXPECT_EQ(tray_main(entry, err), c.exit_code);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(err.text(), c.error_line);
    }
}

}  // namespace
}  // namespace zarn
