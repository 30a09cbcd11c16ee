#include "mapping/session_gate.hpp"

namespace zarn {

std::array<std::uint8_t, kSessionGateSize> session_gate_content(const VirtualMode& mode) noexcept {
    const std::uint32_t fields[] = {
        kSessionGateTag, kSessionGateLayoutVersion, mode.width,
        mode.height,     mode.refresh_numerator,    mode.refresh_denominator};
    std::array<std::uint8_t, kSessionGateSize> bytes{};
    std::size_t at = 0;
    for (const std::uint32_t field : fields) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes[at++] = static_cast<std::uint8_t>(field >> shift);
        }
    }
    return bytes;
}

std::string session_gate_sddl(std::string_view user_sid) {
    std::string sddl = "D:P(A;;GA;;;";
    sddl += user_sid;
    sddl += ")(A;;GA;;;SY)(A;;GA;;;LS)(A;;GA;;;BA)";
    return sddl;
}

}  // namespace zarn
