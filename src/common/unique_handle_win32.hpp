#pragma once
// Owners of Win32 handles: the handle is closed when its owner is dropped, and a failure to
// close is ignored.

#include <windows.h>

#include <expected>
#include <utility>

#include "common/system_error.hpp"
#include "common/system_error_win32.hpp"

namespace zarn {

// Traits: `type`, `invalid()`, `is_valid(type)` and `close(type) noexcept`.
template <class Traits>
class UniqueWin32 {
public:
    using type = typename Traits::type;

    UniqueWin32() noexcept = default;
    explicit UniqueWin32(type handle) noexcept : handle_(handle) {}
    UniqueWin32(const UniqueWin32&) = delete;
    UniqueWin32& operator=(const UniqueWin32&) = delete;
    UniqueWin32(UniqueWin32&& other) noexcept : handle_(other.release()) {}
    UniqueWin32& operator=(UniqueWin32&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ~UniqueWin32() { reset(); }

    [[nodiscard]] type get() const noexcept { return handle_; }
    [[nodiscard]] bool valid() const noexcept { return Traits::is_valid(handle_); }
    explicit operator bool() const noexcept { return valid(); }

    type release() noexcept { return std::exchange(handle_, Traits::invalid()); }
    void reset(type handle = Traits::invalid()) noexcept {
        type old = std::exchange(handle_, handle);
        if (Traits::is_valid(old)) {
            Traits::close(old);
        }
    }

private:
    type handle_ = Traits::invalid();
};

struct KernelHandleTraits {
    using type = HANDLE;
    static type invalid() noexcept { return nullptr; }
    static bool is_valid(type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(type h) noexcept { (void)::CloseHandle(h); }
};

struct RegistryKeyTraits {
    using type = HKEY;
    static type invalid() noexcept { return nullptr; }
    static bool is_valid(type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(type h) noexcept { (void)::RegCloseKey(h); }
};

// Memory the system allocated with LocalAlloc for the caller (converted SIDs and security
// descriptors, formatted messages).
struct LocalMemoryTraits {
    using type = HLOCAL;
    static type invalid() noexcept { return nullptr; }
    static bool is_valid(type h) noexcept { return h != nullptr; }
    static void close(type h) noexcept { (void)::LocalFree(h); }
};

using UniqueHandle = UniqueWin32<KernelHandleTraits>;
using UniqueRegistryKey = UniqueWin32<RegistryKeyTraits>;
using UniqueLocalMemory = UniqueWin32<LocalMemoryTraits>;

// Closes a kernel handle and turns a failure into a system error; callers that do not care
// ignore the result explicitly.
[[nodiscard]] inline std::expected<void, SystemError> close_handle_checked(HANDLE handle) {
    if (!::CloseHandle(handle)) {
        return std::unexpected(last_system_error());
    }
    return {};
}

}  // namespace zarn
