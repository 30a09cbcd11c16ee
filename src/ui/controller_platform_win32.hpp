#pragma once
// The Win32 implementation of the controller's system services.

#include <memory>

#include "ui/controller_platform.hpp"

namespace zarn {

inline constexpr wchar_t kTrayMutexName[] = L"Local\\ZARNTray-v1";

[[nodiscard]] std::unique_ptr<ControllerPlatform> new_win32_controller_platform();

}  // namespace zarn
