#pragma once
// The path of a helper program built next to the running test executable.

#include <windows.h>

#include <filesystem>
#include <string>

namespace zarn::testing {

inline std::filesystem::path sibling_executable(const wchar_t* file_name) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path() / file_name;
}

}  // namespace zarn::testing
