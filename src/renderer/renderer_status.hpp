#pragma once
// What a running renderer reports to the owner of its session, and the callback that receives it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace zarn {

// Presented frames per second over the last report period; at most about once a second.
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

// Shared by the renderer's threads and released when the last of them lets go. It is called on
// the draw worker (FrameRate) and on the renderer thread (RendererFailed), never on the thread
// that started the renderer, so it must be safe to call from any thread; the draw worker calls it
// between two frames, so it must not block for long.
using StatusCallback = std::shared_ptr<const std::function<void(const RendererStatus&)>>;

[[nodiscard]] inline StatusCallback make_status_callback(
    std::function<void(const RendererStatus&)> callback) {
    return std::make_shared<const std::function<void(const RendererStatus&)>>(std::move(callback));
}

}  // namespace zarn
