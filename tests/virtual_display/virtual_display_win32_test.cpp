// The software-device calls against the system itself. Wine's cfgmgr32.dll exports neither
// SwDeviceCreate nor SwDeviceClose, so creation must fail cleanly there; on Windows a real
// device would be created, which needs the driver, so the test runs only under Wine.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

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

// The units a PCWSTR points to, up to and with the first run of `nuls` NULs (two end a list).
std::wstring text_at(PCWSTR text, std::size_t nuls = 1) {
    if (text == nullptr) {
        return L"<null>";
    }
    std::wstring units;
    for (std::size_t run = 0; run < nuls; ++text) {
        units += *text;
        run = *text == L'\0' ? run + 1 : 0;
    }
    return units;
}

TEST(VirtualDisplayWin32, CreateInfoCarriesTheDeviceIdentityFieldByField) {
    const SoftwareDeviceInfo info = virtual_display_device_info();
    const GUID container = guid_from(info.container_id);
    const SoftwareDeviceCreateInfo create = software_device_create_info(info, container);

    EXPECT_EQ(create.cbSize, 72u);
    EXPECT_EQ(text_at(create.pszInstanceId), std::wstring(L"VirtualDisplay-01\0", 18));
    EXPECT_EQ(text_at(create.pszzHardwareIds, 2), std::wstring(L"ZARN\\IndirectDisplay\0\0", 22));
    EXPECT_EQ(create.pszzCompatibleIds, nullptr);
    ASSERT_EQ(create.pContainerId, &container);
    const GUID expected_container = {
        0x71D2C4B2, 0x0E4E, 0x4A65, {0x93, 0xC5, 0x80, 0xC9, 0xC6, 0x16, 0xF4, 0x2C}};
    EXPECT_TRUE(::IsEqualGUID(*create.pContainerId, expected_container));
    EXPECT_EQ(create.CapabilityFlags, 0x0Bu);
    EXPECT_EQ(text_at(create.pszDeviceDescription), std::wstring(L"ZARN Virtual Display\0", 21));
    EXPECT_EQ(text_at(create.pszDeviceLocation), std::wstring(L"Software device\0", 16));
    EXPECT_EQ(create.pSecurityDescriptor, nullptr);
}

}  // namespace
}  // namespace zarn
