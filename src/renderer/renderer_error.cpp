#include "renderer/renderer_error.hpp"

#include "common/system_error.hpp"
#include "common/utf.hpp"

namespace zarn {

std::string RendererError::to_text() const {
    switch (kind) {
        case RendererErrorKind::AccessLost:
            return "desktop duplication access was lost";
        case RendererErrorKind::DeviceLost:
            return "D3D11 render device was lost";
        case RendererErrorKind::Message:
            break;
    }
    return message;
}

RendererError renderer_error_from_hresult(std::int32_t hresult) {
    if (hresult == kDxgiErrorDeviceRemoved || hresult == kDxgiErrorDeviceReset) {
        return {RendererErrorKind::DeviceLost, {}};
    }
    if (hresult == kDxgiErrorAccessLost) {
        return {RendererErrorKind::AccessLost, {}};
    }
    return RendererError::text("DXGI/D3D11 call failed: HRESULT(" + hresult_hex(hresult) + ")");
}

std::optional<std::string> compiler_message_text(std::span<const unsigned char> blob) {
    std::string_view bytes(reinterpret_cast<const char*>(blob.data()), blob.size());
    std::string text = utf16_to_utf8(utf8_to_utf16(bytes));
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

}  // namespace zarn
