#include <windows.h>

#include <cstring>
#include <string>

#include "common/win32_text.hpp"
#include "display/display_modes.hpp"
#include "display/display_structs_win32.hpp"
#include "display/display_win32.hpp"

namespace zarn {
namespace {

static_assert(sizeof(DEVMODEW) == 220);
static_assert(sizeof(DisplayModeRecord::system_record) == sizeof(DEVMODEW));
static_assert(kDmPosition == DM_POSITION && kDmBitsPerPel == DM_BITSPERPEL &&
              kDmPelsWidth == DM_PELSWIDTH && kDmPelsHeight == DM_PELSHEIGHT &&
              kDmDisplayFrequency == DM_DISPLAYFREQUENCY);
static_assert(kCdsUpdateRegistry == CDS_UPDATEREGISTRY && kCdsFullscreen == CDS_FULLSCREEN &&
              kCdsNoReset == CDS_NORESET && kDispChangeSuccessful == DISP_CHANGE_SUCCESSFUL);

}  // namespace

DisplayModeRecord mode_record_from(const DEVMODEW& mode) noexcept {
    DisplayModeRecord record;
    record.width = mode.dmPelsWidth;
    record.height = mode.dmPelsHeight;
    record.frequency = mode.dmDisplayFrequency;
    record.position_x = mode.dmPosition.x;
    record.position_y = mode.dmPosition.y;
    record.fields = mode.dmFields;
    std::memcpy(record.system_record.data(), &mode, sizeof(DEVMODEW));
    return record;
}

DEVMODEW devmode_from(const DisplayModeRecord& record) noexcept {
    DEVMODEW mode{};
    std::memcpy(&mode, record.system_record.data(), sizeof(DEVMODEW));
    mode.dmSize = sizeof(DEVMODEW);
    mode.dmDriverExtra = 0;
    mode.dmPelsWidth = record.width;
    mode.dmPelsHeight = record.height;
    mode.dmDisplayFrequency = record.frequency;
    mode.dmPosition.x = record.position_x;
    mode.dmPosition.y = record.position_y;
    mode.dmFields = record.fields;
    return mode;
}

std::optional<DisplayModeRecord> Win32DisplaySettings::enum_mode(std::string_view device,
                                                                 std::uint32_t index) {
    const std::wstring name = to_wide(device);
    DEVMODEW mode{};
    mode.dmSize = sizeof(DEVMODEW);
    mode.dmDriverExtra = 0;
    if (!::EnumDisplaySettingsExW(name.c_str(), index, &mode, 0)) {
        return std::nullopt;
    }
    return mode_record_from(mode);
}

std::int32_t Win32DisplaySettings::change(std::optional<std::string_view> device,
                                          const DisplayModeRecord* record, std::uint32_t flags) {
    std::wstring name;
    if (device) {
        name = to_wide(*device);
    }
    DEVMODEW mode{};
    if (record != nullptr) {
        mode = devmode_from(*record);
    }
    return ::ChangeDisplaySettingsExW(device ? name.c_str() : nullptr,
                                      record != nullptr ? &mode : nullptr, nullptr, flags, nullptr);
}

std::expected<void, DisplayError> set_display_mode(const DisplayRecord& display,
                                                   const VirtualMode& mode) {
    Win32DisplaySettings settings;
    return set_display_mode(settings, display, mode);
}

std::expected<void, DisplayError> apply_saved_topology(std::span<const DisplayRecord> saved) {
    Win32DisplayConfig config;
    Win32DisplaySettings settings;
    return apply_saved_topology(config, settings, saved);
}

}  // namespace zarn
