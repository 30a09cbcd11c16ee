#pragma once
// A software-device service in memory. By default a creation succeeds and nothing reports it;
// the test decides when and how the creation report arrives, through `on_create` and `report`.
// As the system's, close waits for a report being delivered and refuses any report after it.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "virtual_display/software_device.hpp"
#include "virtual_display/virtual_display.hpp"

namespace zarn::fakes {

class FakeSoftwareDevice final : public SoftwareDeviceApi {
public:
    // Called inside create with the new handle and the report's context.
    std::function<void(SoftwareDeviceHandle, void* context)> on_create;
    std::optional<SystemError> create_error;
    SoftwareDeviceHandle next_handle = reinterpret_cast<SoftwareDeviceHandle>(0x5A00);

    int create_calls = 0;
    std::optional<SoftwareDeviceInfo> last_info;
    void* last_context = nullptr;

    std::expected<SoftwareDeviceHandle, SystemError> create(const SoftwareDeviceInfo& info,
                                                            void* context) override {
        ++create_calls;
        last_info = info;
        if (create_error) {
            return std::unexpected(*create_error);
        }
        last_context = context;
        if (on_create) {
            on_create(next_handle, context);
        }
        return next_handle;
    }

    void close(SoftwareDeviceHandle handle) noexcept override {
        const std::lock_guard delivery(delivery_mutex_);
        const std::lock_guard lock(mutex_);
        closed_.push_back(handle);
    }

    // Delivers the creation report for `handle` to device_created_callback, as the system's
    // thread does; false when the device was closed first (the report is never delivered).
    bool report(SoftwareDeviceHandle handle, std::int32_t create_result, void* context,
                const char16_t* instance_id) {
        const std::lock_guard delivery(delivery_mutex_);
        {
            const std::lock_guard lock(mutex_);
            if (std::find(closed_.begin(), closed_.end(), handle) != closed_.end()) {
                return false;
            }
        }
        device_created_callback(handle, create_result, context, instance_id);
        return true;
    }

    SystemError error_from_hresult(std::int32_t hresult) override {
        return SystemError{hresult, "fake system text"};
    }

    std::vector<SoftwareDeviceHandle> closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    std::mutex delivery_mutex_;  // held while a report is delivered and while closing
    mutable std::mutex mutex_;
    std::vector<SoftwareDeviceHandle> closed_;
};

}  // namespace zarn::fakes
