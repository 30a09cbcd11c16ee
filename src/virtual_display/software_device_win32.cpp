#include "virtual_display/software_device_win32.hpp"

#include <windows.h>

#include <string>

#include "common/system_error_win32.hpp"
#include "virtual_display/virtual_display.hpp"

namespace zarn {
namespace {

struct SoftwareDeviceTag;
using HSoftwareDevice = SoftwareDeviceTag*;
using SoftwareDeviceCreateCallback = VOID(WINAPI*)(HSoftwareDevice device, HRESULT create_result,
                                                   PVOID context, PCWSTR instance_id);
// The property array is always empty here, so its element type stays opaque.
using SwDeviceCreateFunction = HRESULT(WINAPI*)(PCWSTR enumerator, PCWSTR parent,
                                                const SoftwareDeviceCreateInfo* info,
                                                ULONG property_count, const void* properties,
                                                SoftwareDeviceCreateCallback callback,
                                                PVOID context, HSoftwareDevice* device);
using SwDeviceCloseFunction = VOID(WINAPI*)(HSoftwareDevice device);

static_assert(sizeof(wchar_t) == sizeof(char16_t));

VOID WINAPI on_device_created(HSoftwareDevice device, HRESULT create_result, PVOID context,
                              PCWSTR instance_id) noexcept {
    device_created_callback(device, create_result, context,
                            reinterpret_cast<const char16_t*>(instance_id));
}

PCWSTR wide(const std::u16string& text) {
    return reinterpret_cast<PCWSTR>(text.c_str());
}

SystemError unavailable(const char* function, std::string reason, DWORD code) {
    std::string message = std::string("cfgmgr32.dll ") + reason + " " + function;
    if (std::string text = win32_message(code); !text.empty()) {
        message += ": " + text;
    }
    return SystemError{hresult_from_win32(code), std::move(message)};
}

class Win32SoftwareDevice final : public SoftwareDeviceApi {
public:
    Win32SoftwareDevice() {
        // Never unloaded: creation reports may still arrive late.
        HMODULE module = ::LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) {
            missing_ = unavailable("SwDeviceCreate", "could not be loaded for", ::GetLastError());
            return;
        }
        create_ = reinterpret_cast<SwDeviceCreateFunction>(
            reinterpret_cast<void*>(::GetProcAddress(module, "SwDeviceCreate")));
        if (create_ == nullptr) {
            missing_ = unavailable("SwDeviceCreate", "does not export", ::GetLastError());
            return;
        }
        close_ = reinterpret_cast<SwDeviceCloseFunction>(
            reinterpret_cast<void*>(::GetProcAddress(module, "SwDeviceClose")));
        if (close_ == nullptr) {
            missing_ = unavailable("SwDeviceClose", "does not export", ::GetLastError());
            create_ = nullptr;
        }
    }

    std::expected<SoftwareDeviceHandle, SystemError> create(const SoftwareDeviceInfo& info,
                                                            void* context) override {
        if (create_ == nullptr) {
            return std::unexpected(missing_);
        }
        const GUID container = guid_from(info.container_id);
        const SoftwareDeviceCreateInfo create_info = software_device_create_info(info, container);

        HSoftwareDevice device = nullptr;
        const HRESULT result =
            create_(wide(info.enumerator_name), wide(info.parent_instance), &create_info, 0,
                    nullptr, &on_device_created, context, &device);
        if (FAILED(result)) {
            return std::unexpected(system_error_from_hresult(result));
        }
        return device;
    }

    void close(SoftwareDeviceHandle handle) noexcept override {
        if (close_ != nullptr && handle != nullptr) {
            close_(static_cast<HSoftwareDevice>(handle));
        }
    }

    SystemError error_from_hresult(std::int32_t hresult) override {
        return system_error_from_hresult(hresult);
    }

private:
    SwDeviceCreateFunction create_ = nullptr;
    SwDeviceCloseFunction close_ = nullptr;
    SystemError missing_;
};

}  // namespace

GUID guid_from(const DeviceGuid& id) noexcept {
    return GUID{id.data1,
                id.data2,
                id.data3,
                {id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5],
                 id.data4[6], id.data4[7]}};
}

SoftwareDeviceCreateInfo software_device_create_info(const SoftwareDeviceInfo& info,
                                                     const GUID& container) noexcept {
    SoftwareDeviceCreateInfo create_info{};
    create_info.cbSize = sizeof(SoftwareDeviceCreateInfo);
    create_info.pszInstanceId = wide(info.instance_id);
    create_info.pszzHardwareIds = wide(info.hardware_ids);
    create_info.pszzCompatibleIds = nullptr;
    create_info.pContainerId = &container;
    create_info.CapabilityFlags = info.capability_flags;
    create_info.pszDeviceDescription = wide(info.description);
    create_info.pszDeviceLocation = wide(info.location);
    create_info.pSecurityDescriptor = nullptr;
    return create_info;
}

SoftwareDeviceApi& system_software_device() {
    static Win32SoftwareDevice api;
    return api;
}

std::expected<VirtualDisplayHandle, SystemError> create_virtual_display() {
    return create_virtual_display(system_software_device());
}

}  // namespace zarn
