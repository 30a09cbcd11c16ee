#include "main/standard_input.hpp"

#include <algorithm>
#include <array>

namespace zarn {

std::expected<void, IoError> read_line(StandardInput& input, StopSignal& stop) {
    std::array<char, 256> buffer{};
    for (;;) {
        if (stop.requested()) {
            return {};
        }
        auto count = input.read(buffer);
        if (!count) {
            const IoError& error = count.error();
            if (error.code == kReadAborted || error.code == kReadCancelled) {
                return {};
            }
            return std::unexpected(std::move(count.error()));
        }
        if (*count == 0) {
            return {};
        }
        const auto end =
            buffer.begin() + static_cast<std::ptrdiff_t>(std::min(*count, buffer.size()));
        if (std::find(buffer.begin(), end, '\n') != end) {
            return {};
        }
    }
}

void hold_for(StopSignal& stop, std::uint64_t milliseconds) {
    if (const auto rest = std::chrono::milliseconds(milliseconds % 1000); rest.count() > 0) {
        if (stop.wait_for(rest)) {
            return;
        }
    }
    auto seconds = static_cast<std::int64_t>(milliseconds / 1000);  // below 2^54
    while (seconds > 0) {
        const std::int64_t chunk = std::min(seconds, kLongestHoldWait.count());
        if (stop.wait_for(std::chrono::seconds(chunk))) {
            return;
        }
        seconds -= chunk;
    }
}

}  // namespace zarn
