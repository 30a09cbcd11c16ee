#pragma once
// The session gate: a named file mapping in the global namespace that admits one mapping session
// per machine and publishes the requested mode for the indirect display driver, which opens it
// by name and reads its 24 bytes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "virtual_display/virtual_mode.hpp"

namespace zarn {

inline constexpr char16_t kSessionGateName[] = u"Global\\ZARNSession-v5";
inline constexpr std::size_t kSessionGateSize = 24;
inline constexpr std::uint32_t kSessionGateTag = 0x5A414735;
inline constexpr std::uint32_t kSessionGateLayoutVersion = 5;

// Little-endian: tag, layout version, width, height, refresh numerator, refresh denominator.
[[nodiscard]] std::array<std::uint8_t, kSessionGateSize> session_gate_content(
    const VirtualMode& mode) noexcept;

// The gate's access rules: a protected list granting generic all access to the user (the SID in
// string form), the local system, the local service account and the built-in administrators.
[[nodiscard]] std::string session_gate_sddl(std::string_view user_sid);

}  // namespace zarn
