#include <windows.h>

#include <string>

#include "common/system_error_win32.hpp"
#include "common/thread_name.hpp"
#include "common/win32_text.hpp"

namespace zarn {
namespace {

// SetThreadDescription and GetThreadDescription (Windows 10 1607 and later), declared here
// because the MinGW-w64 headers in use do not, and resolved at run time so that the program
// still starts where kernel32 lacks them.
using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

template <class Fn>
Fn kernel32_function(const char* name) {
    HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel32 == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(kernel32, name)));
}

}  // namespace

std::expected<void, SystemError> set_current_thread_name(std::string_view name) {
    const auto set_description = kernel32_function<SetThreadDescriptionFn>("SetThreadDescription");
    if (set_description == nullptr) {
        return std::unexpected(system_error_from_win32(ERROR_PROC_NOT_FOUND));
    }
    const std::wstring wide = to_wide(name);
    // Success codes other than S_OK occur (Wine returns 0x10000000).
    const HRESULT result = set_description(::GetCurrentThread(), wide.c_str());
    if (FAILED(result)) {
        return std::unexpected(system_error_from_hresult(result));
    }
    return {};
}

std::string current_thread_name() {
    const auto get_description = kernel32_function<GetThreadDescriptionFn>("GetThreadDescription");
    if (get_description == nullptr) {
        return {};
    }
    PWSTR description = nullptr;
    if (FAILED(get_description(::GetCurrentThread(), &description)) || description == nullptr) {
        return {};
    }
    std::string name = from_wide(description);
    ::LocalFree(description);
    return name;
}

}  // namespace zarn
