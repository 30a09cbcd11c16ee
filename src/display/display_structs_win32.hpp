#pragma once
// The copies between the system's display structures and the portable records, apart from the
// calls that fill or take them.

#include <windows.h>

#include "display/display_config.hpp"
#include "display/display_settings.hpp"

namespace zarn {

// A path and a mode record out of QueryDisplayConfig.
[[nodiscard]] DisplayPath display_path_from(const DISPLAYCONFIG_PATH_INFO& path) noexcept;
[[nodiscard]] DisplayModeInfo display_mode_info_from(const DISPLAYCONFIG_MODE_INFO& mode) noexcept;

// A mode as EnumDisplaySettingsExW filled it: the named fields and the whole record.
[[nodiscard]] DisplayModeRecord mode_record_from(const DEVMODEW& mode) noexcept;

// The DEVMODEW handed to ChangeDisplaySettingsExW: the record as it was enumerated, with
// dmSize 220, dmDriverExtra 0, and the size, rate, position and dmFields the record now holds.
[[nodiscard]] DEVMODEW devmode_from(const DisplayModeRecord& record) noexcept;

}  // namespace zarn
