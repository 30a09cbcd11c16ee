#pragma once
// A console of the test process's own whose screen buffer stands in for standard error, with
// the Western European code page (1252) for output, as on a German or French Windows: what the
// program writes there is read back from the screen's cells. Text written to it as UTF-8 bytes
// would show as code-page characters ("Ã©" for "é"); only the console's wide write keeps it.
// Under Wine the console host needs the X display.

#include <windows.h>

#include <string>

#include "common/unique_handle_win32.hpp"
#include "common/win32_text.hpp"

namespace zarn::testing {

class ConsoleScreen {
public:
    ConsoleScreen() : previous_(::GetStdHandle(STD_ERROR_HANDLE)) {
        (void)::FreeConsole();  // ctest's pipes are no console; a console of our own
        if (!::AllocConsole()) {
            return;
        }
        allocated_ = true;
        code_page_set_ = ::SetConsoleOutputCP(1252) != FALSE;
        screen_.reset(::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                  CONSOLE_TEXTMODE_BUFFER, nullptr));
        if (screen_) {
            // Wide enough that no line of a test wraps into the next row.
            (void)::SetConsoleScreenBufferSize(screen_.get(), COORD{400, 50});
            (void)::SetStdHandle(STD_ERROR_HANDLE, screen_.get());
        }
    }
    ~ConsoleScreen() {
        (void)::SetStdHandle(STD_ERROR_HANDLE, previous_);
        screen_.reset();
        if (allocated_) {
            (void)::FreeConsole();
        }
    }
    ConsoleScreen(const ConsoleScreen&) = delete;
    ConsoleScreen& operator=(const ConsoleScreen&) = delete;

    [[nodiscard]] bool ready() const {
        return screen_.valid() && code_page_set_ && ::GetConsoleOutputCP() == 1252;
    }

    // The characters of one row as UTF-8, without the blanks that fill the row's end.
    [[nodiscard]] std::string row(SHORT index) const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!::GetConsoleScreenBufferInfo(screen_.get(), &info)) {
            return {};
        }
        std::wstring cells(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        if (!::ReadConsoleOutputCharacterW(screen_.get(), cells.data(),
                                           static_cast<DWORD>(cells.size()), COORD{0, index},
                                           &read)) {
            return {};
        }
        cells.resize(read);
        cells.erase(cells.find_last_not_of(L' ') + 1);
        return from_wide(cells);
    }

private:
    HANDLE previous_;
    bool allocated_ = false;
    bool code_page_set_ = false;
    UniqueHandle screen_;
};

// A system message in the user's language, as FormatMessageW gives it there.
inline constexpr const char* kLocalisedSystemText =
    "Zugriff verweigert \xE2\x80\x93 Acc\xC3\xA8s refus\xC3\xA9";

}  // namespace zarn::testing
