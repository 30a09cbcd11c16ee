// Another application's windows for the window migration tests. Each argument is one window:
// "n:L,T,R,B" normal, "m:L,T,R,B" maximised, "h:L,T,R,B" created hidden. Prints one line per
// window with its handle in hexadecimal once every window is in its state, then pumps messages
// until standard input closes. An "f" on standard input freezes it: it prints "frozen", then its
// windows' thread waits on an event (set when standard input closes) and answers nothing, like a
// hung application.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <thread>
#include <vector>

namespace {

constexpr wchar_t kClassName[] = L"ZarnMigrationHelperWindow";

void pump(DWORD milliseconds) {
    const ULONGLONG end = ::GetTickCount64() + milliseconds;
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (::GetTickCount64() < end);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    if (::RegisterClassW(&wc) == 0) {
        return 1;
    }
    std::vector<HWND> windows;
    for (int i = 1; i < argc; ++i) {
        wchar_t kind = 0;
        long l = 0, t = 0, r = 0, b = 0;
        if (std::swscanf(argv[i], L"%lc:%ld,%ld,%ld,%ld", &kind, &l, &t, &r, &b) != 5) {
            return 2;
        }
        HWND w = ::CreateWindowExW(0, kClassName, L"zarn helper", WS_OVERLAPPEDWINDOW, l, t, r - l,
                                   b - t, nullptr, nullptr, wc.hInstance, nullptr);
        if (w == nullptr) {
            return 3;
        }
        if (kind != L'h') {
            ::ShowWindow(w, SW_SHOWNORMAL);
            pump(30);
        }
        if (kind == L'm') {
            // A maximise right after the first show may be undone: pump and check.
            for (int attempt = 0; attempt < 20 && !::IsZoomed(w); ++attempt) {
                ::ShowWindow(w, SW_MAXIMIZE);
                pump(30);
            }
            if (!::IsZoomed(w)) {
                return 4;
            }
        }
        windows.push_back(w);
    }
    for (HWND w : windows) {
        std::printf("%llx\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(w)));
    }
    std::fflush(stdout);

    std::atomic<bool> done{false};
    std::atomic<bool> frozen{false};
    HANDLE input_closed = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread reader([&] {
        char buffer[64];
        DWORD read = 0;
        while (
            ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &read, nullptr) &&
            read > 0) {
            if (std::memchr(buffer, 'f', read) != nullptr) {
                frozen.store(true);
            }
        }
        done.store(true);
        ::SetEvent(input_closed);
    });
    while (!done.load()) {
        if (frozen.load()) {
            std::printf("frozen\n");
            std::fflush(stdout);
            ::WaitForSingleObject(input_closed, INFINITE);
        }
        pump(10);
    }
    reader.join();
    return 0;
}
