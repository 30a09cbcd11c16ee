#include "common/standard_stream.hpp"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

namespace zarn {

std::expected<void, std::uint32_t> write_standard_line(StandardStream stream,
                                                       std::string_view text) {
    static std::mutex output_lock;
    static std::mutex error_lock;
    const bool output = stream == StandardStream::output;
    std::string line(text);
    line += '\n';
    const std::lock_guard lock(output ? output_lock : error_lock);
    std::FILE* file = output ? stdout : stderr;
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size() || std::fflush(file) != 0) {
        return std::unexpected(static_cast<std::uint32_t>(errno != 0 ? errno : EIO));
    }
    return {};
}

}  // namespace zarn
