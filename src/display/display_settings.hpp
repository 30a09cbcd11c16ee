#pragma once
// The GDI display-settings calls (EnumDisplaySettingsExW, ChangeDisplaySettingsExW) behind a
// small interface.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zarn {

// DEVMODEW.dmFields bits and ChangeDisplaySettingsExW flags and results used here.
inline constexpr std::uint32_t kDmPosition = 0x00000020;
inline constexpr std::uint32_t kDmBitsPerPel = 0x00040000;
inline constexpr std::uint32_t kDmPelsWidth = 0x00080000;
inline constexpr std::uint32_t kDmPelsHeight = 0x00100000;
inline constexpr std::uint32_t kDmDisplayFrequency = 0x00400000;
inline constexpr std::uint32_t kCdsUpdateRegistry = 0x00000001;
inline constexpr std::uint32_t kCdsFullscreen = 0x00000004;
inline constexpr std::uint32_t kCdsNoReset = 0x10000000;
inline constexpr std::int32_t kDispChangeSuccessful = 0;

// One mode record as EnumDisplaySettingsExW filled it. The named fields are the ones the display
// operations read or change; `system_record` keeps the whole record (a DEVMODEW) as enumerated,
// so that every other field goes back to the system unchanged.
struct DisplayModeRecord {
    std::uint32_t width = 0;      // dmPelsWidth
    std::uint32_t height = 0;     // dmPelsHeight
    std::uint32_t frequency = 0;  // dmDisplayFrequency
    std::int32_t position_x = 0;  // dmPosition
    std::int32_t position_y = 0;
    std::uint32_t fields = 0;  // dmFields
    std::array<std::uint8_t, 220> system_record{};
};

class DisplaySettingsApi {
public:
    virtual ~DisplaySettingsApi() = default;

    // EnumDisplaySettingsExW(device, index, flags 0) into a cleared record (dmSize 220,
    // dmDriverExtra 0); nothing when the call returns zero.
    virtual std::optional<DisplayModeRecord> enum_mode(std::string_view device,
                                                       std::uint32_t index) = 0;

    // ChangeDisplaySettingsExW(device, record, no window, flags, no parameter); no device and no
    // record apply the settings staged before. Returns the DISP_CHANGE result.
    virtual std::int32_t change(std::optional<std::string_view> device,
                                const DisplayModeRecord* record, std::uint32_t flags) = 0;
};

}  // namespace zarn
