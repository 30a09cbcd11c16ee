#include <pthread.h>

#include <array>
#include <cerrno>
#include <string>

#include "common/thread_name.hpp"

namespace zarn {

std::expected<void, SystemError> set_current_thread_name(std::string_view name) {
    // The kernel keeps at most 15 bytes and a NUL.
    const std::string shortened(name.substr(0, 15));
    const int result = ::pthread_setname_np(::pthread_self(), shortened.c_str());
    if (result != 0) {
        return std::unexpected(SystemError{result, "pthread_setname_np failed"});
    }
    return {};
}

std::string current_thread_name() {
    std::array<char, 64> buffer{};
    if (::pthread_getname_np(::pthread_self(), buffer.data(), buffer.size()) != 0) {
        return {};
    }
    return std::string(buffer.data());
}

}  // namespace zarn
