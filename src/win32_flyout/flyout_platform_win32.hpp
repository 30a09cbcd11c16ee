#pragma once
// The Win32 implementation of the flyout's placement and focus queries.

#include <memory>

#include "ui/controller_platform.hpp"

namespace zarn {

[[nodiscard]] std::unique_ptr<FlyoutPlatform> new_win32_flyout_platform();

}  // namespace zarn
