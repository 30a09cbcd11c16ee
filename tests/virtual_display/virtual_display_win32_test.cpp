// The software-device calls against the system itself. Wine's cfgmgr32.dll exports neither
// SwDeviceCreate nor SwDeviceClose, so creation must fail cleanly there; on Windows a real
// device would be created, which needs the driver, so the test runs only under Wine.

#include <windows.h>

#include <gtest/gtest.h>

#include "virtual_display/software_device_win32.hpp"
#include "virtual_display/virtual_display.hpp"

namespace zarn {
namespace {

bool running_under_wine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(VirtualDisplayWin32, CreationFailsCleanlyWhenTheFunctionsAreMissing) {
    if (!running_under_wine()) {
        GTEST_SKIP() << "would create a real device; needs the indirect display driver";
    }
    for (int round = 0; round < 2; ++round) {
        auto device = create_virtual_display();
        ASSERT_FALSE(device.has_value());
        EXPECT_EQ(device.error().hresult, static_cast<std::int32_t>(0x8007007F));  // proc not found
        EXPECT_EQ(device.error().message.rfind("cfgmgr32.dll does not export SwDeviceCreate", 0),
                  0u)
            << device.error().message;
        EXPECT_NE(device.error().display().find("(0x8007007F)"), std::string::npos);
    }
    // Closing nothing is harmless when the functions are missing.
    system_software_device().close(nullptr);
}

}  // namespace
}  // namespace zarn
