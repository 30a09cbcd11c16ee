#pragma once
// What a running renderer reports to its session, the result each renderer thread ends with,
// and the stop flag that ends them.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace zarn {

// Presented frames per second over the last report period (about once a second).
struct FrameRate {
    std::uint32_t frames_per_second = 0;
    friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

// The renderer has ended with this error; nothing follows it from that renderer.
struct RendererFailed {
    std::string message;
    friend bool operator==(const RendererFailed&, const RendererFailed&) = default;
};

using RendererStatus = std::variant<FrameRate, RendererFailed>;

// Shared by the renderer thread and the draw worker and called on them, never on the thread
// that started the renderer: it must be safe to call from any thread and return quickly (the
// draw worker calls it between two frames).
using StatusCallback = std::shared_ptr<const std::function<void(const RendererStatus&)>>;

template <class F>
[[nodiscard]] StatusCallback make_status_callback(F&& callback) {
    return std::make_shared<const std::function<void(const RendererStatus&)>>(
        std::forward<F>(callback));
}

// Calls the callback when there is one.
inline void report_status(const StatusCallback& callback, const RendererStatus& status) {
    if (callback && *callback) {
        (*callback)(status);
    }
}

// Success, or one complete English sentence without a final full stop.
using RendererResult = std::expected<void, std::string>;

// Only ever set, never cleared; plain atomic loads and stores, nothing else is ordered by it.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

}  // namespace zarn
