#include "virtual_display/virtual_display.hpp"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/utf.hpp"

namespace zarn {
namespace {

// E_OUTOFMEMORY, for a report that cannot be stored.
constexpr std::int32_t kOutOfMemory = static_cast<std::int32_t>(0x8007000E);

struct Pending {};
struct Created {
    std::string instance_id;
};
struct Failed {
    std::int32_t hresult = 0;
};
using CreationResult = std::variant<Pending, Created, Failed>;

// Shared by create_virtual_display and the creation report; each side holds one reference, so the
// state lives until both are done, whichever finishes first.
struct CreationState {
    std::mutex mutex;
    std::condition_variable changed;
    CreationResult result;
    // Set by the report: from then on the report owns and releases its own reference.
    bool reported = false;
};
using CreationReference = std::shared_ptr<CreationState>;

CreationResult result_of_report(std::int32_t create_result, const char16_t* instance_id) {
    if (create_result < 0) {
        return Failed{create_result};
    }
    const std::u16string_view id = instance_id != nullptr ? instance_id : u"";
    auto text = utf16_to_utf8_strict(id);
    if (!text) {
        return Failed{kInvalidArgument};
    }
    return Created{std::move(*text)};
}

}  // namespace

SoftwareDeviceInfo virtual_display_device_info() {
    SoftwareDeviceInfo info;
    info.enumerator_name = kVirtualDisplayEnumerator;
    info.parent_instance = kVirtualDisplayParent;
    info.instance_id = kVirtualDisplayInstanceId;
    info.hardware_ids = kVirtualDisplayHardwareId;
    info.hardware_ids += u'\0';
    info.hardware_ids += u'\0';
    info.container_id = kVirtualDisplayContainerId;
    info.capability_flags = kVirtualDisplayCapabilities;
    info.description = kVirtualDisplayDescription;
    info.location = kVirtualDisplayLocation;
    return info;
}

VirtualDisplayHandle::VirtualDisplayHandle(VirtualDisplayHandle&& other) noexcept
    : api_(other.api_), handle_(std::exchange(other.handle_, nullptr)) {}

VirtualDisplayHandle& VirtualDisplayHandle::operator=(VirtualDisplayHandle&& other) noexcept {
    if (this != &other) {
        reset();
        api_ = other.api_;
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void VirtualDisplayHandle::reset() noexcept {
    if (SoftwareDeviceHandle handle = std::exchange(handle_, nullptr); handle != nullptr) {
        api_->close(handle);
    }
}

void close_virtual_display(VirtualDisplayHandle handle) noexcept {
    handle.reset();
}

std::expected<VirtualDisplayHandle, SystemError> create_virtual_display(
    SoftwareDeviceApi& api, std::chrono::milliseconds timeout, StopSignal* stop) {
    const SoftwareDeviceInfo info = virtual_display_device_info();
    auto state = std::make_shared<CreationState>();
    auto callback_reference = std::make_unique<CreationReference>(state);

    auto created = api.create(info, callback_reference.get());
    if (!created) {
        return std::unexpected(std::move(created.error()));  // no report will come
    }
    // From here the report owns its reference and releases it, if it comes.
    CreationReference* const report_reference = callback_reference.release();
    const SoftwareDeviceHandle handle = *created;

    std::unique_lock lock(state->mutex);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (!std::holds_alternative<Pending>(state->result)) {
            CreationResult result = std::exchange(state->result, Pending{});
            lock.unlock();
            if (std::holds_alternative<Created>(result)) {
                return VirtualDisplayHandle(api, handle);
            }
            api.close(handle);
            return std::unexpected(api.error_from_hresult(std::get<Failed>(result).hresult));
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || (stop != nullptr && stop->requested())) {
            lock.unlock();
            // A report in flight completes before the close returns, and none comes after it:
            // when none came, its reference is released here.
            api.close(handle);
            lock.lock();
            const bool reported = state->reported;
            lock.unlock();
            if (!reported) {
                delete report_reference;
            }
            return std::unexpected(api.error_from_hresult(kDeviceCreationTimedOut));
        }
        // With a stop to look at, in slices: the report wakes the wait, the stop does not.
        const auto slice = stop != nullptr ? std::min<std::chrono::steady_clock::duration>(
                                                 deadline - now, kDeviceCreationStopCheck)
                                           : deadline - now;
        state->changed.wait_for(lock, slice);
    }
}

void device_created_callback(SoftwareDeviceHandle /*handle*/, std::int32_t create_result,
                             void* context, const char16_t* instance_id) noexcept {
    std::unique_ptr<CreationReference> reference(static_cast<CreationReference*>(context));
    if (!reference || !*reference) {
        return;
    }
    CreationState& state = **reference;
    CreationResult result;
    try {
        result = result_of_report(create_result, instance_id);
    } catch (const std::bad_alloc&) {
        result = Failed{kOutOfMemory};
    }
    {
        std::lock_guard lock(state.mutex);
        state.result = std::move(result);
        state.reported = true;
    }
    state.changed.notify_one();
}

}  // namespace zarn
