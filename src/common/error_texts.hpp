#pragma once

#include <span>
#include <string>

namespace zarn {

// Several error texts reported as one: "; " between two, in their order.
[[nodiscard]] inline std::string join_error_texts(std::span<const std::string> texts) {
    std::string joined;
    for (const std::string& text : texts) {
        if (!joined.empty()) {
            joined += "; ";
        }
        joined += text;
    }
    return joined;
}

}  // namespace zarn
