#pragma once
// The draw worker's typed error and the texts it becomes when it leaves the worker.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zarn {

enum class RendererErrorKind {
    AccessLost,  // "desktop duplication access was lost"
    DeviceLost,  // "D3D11 render device was lost"
    Message,     // its own text
};

struct RendererError {
    RendererErrorKind kind = RendererErrorKind::Message;
    std::string message;  // for Message

    [[nodiscard]] static RendererError text(std::string message) {
        return {RendererErrorKind::Message, std::move(message)};
    }
    [[nodiscard]] std::string to_text() const;

    friend bool operator==(const RendererError&, const RendererError&) = default;
};

inline constexpr std::int32_t kDxgiErrorDeviceRemoved = static_cast<std::int32_t>(0x887A0005);
inline constexpr std::int32_t kDxgiErrorDeviceReset = static_cast<std::int32_t>(0x887A0007);
inline constexpr std::int32_t kDxgiErrorAccessLost = static_cast<std::int32_t>(0x887A0026);

// Device removed or reset: DeviceLost; access lost: AccessLost; anything else: "DXGI/D3D11 call
// failed: HRESULT(0x887A0001)".
[[nodiscard]] RendererError renderer_error_from_hresult(std::int32_t hresult);

// The shader compiler's message blob as text: UTF-8 with invalid sequences replaced, trailing
// NULs removed, then white space at both ends; nothing when no text remains.
[[nodiscard]] std::optional<std::string> compiler_message_text(std::span<const unsigned char> blob);

}  // namespace zarn
