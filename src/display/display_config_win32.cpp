/*
 * Adapts the Windows display-configuration calls and a SetupAPI registry read to the portable
 * records of DisplayConfigApi. Each Win32DisplayConfig method makes one system call or a short
 * chain of them, converts the raw structures through display_path_from, display_mode_info_from or
 * whole_array, and returns the system status unchanged so the enumeration can decide what to
 * retry. read_edid goes from a monitor interface path to that device's registry key and returns
 * the raw EDID value. The argument-free enumerate_displays runs the portable enumeration over a
 * Win32DisplayConfig made for that call.
 */
#include <windows.h>
// windows.h first.
#include <setupapi.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/unique_handle_win32.hpp"
#include "common/win32_text.hpp"
#include "display/display_enumeration.hpp"
#include "display/display_structs_win32.hpp"
#include "display/display_win32.hpp"

namespace zarn {
namespace {

// Build-time checks on the layouts of the system structures these conversions read and fill, so
// headers with other sizes stop the build here.
static_assert(sizeof(DISPLAYCONFIG_PATH_INFO) == 72);
static_assert(sizeof(DISPLAYCONFIG_MODE_INFO) == 64);
static_assert(sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME) == 84);
static_assert(sizeof(DISPLAYCONFIG_TARGET_DEVICE_NAME) == 420);
static_assert(sizeof(DISPLAYCONFIG_ADAPTER_NAME) == 276);
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32);
static_assert(sizeof(SP_DEVINFO_DATA) == 32);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8);

// GUID_DEVINTERFACE_MONITOR.
constexpr GUID kMonitorInterface = {
    0xE6F07B5F, 0xEE97, 0x4A90, {0xB0, 0x76, 0x33, 0xF5, 0x7B, 0xF4, 0xEA, 0xA7}};

constexpr DWORD kMinimumEdidSize = 128;

DisplayAdapterId from_luid(const LUID& luid) {
    return {luid.LowPart, luid.HighPart};
}

LUID to_luid(const DisplayAdapterId& id) {
    LUID luid{};
    luid.LowPart = id.low_part;
    luid.HighPart = id.high_part;
    return luid;
}

// Copies all N units, including the first NUL and anything after it; decode_name in the
// enumeration trims at the first NUL later.
template <std::size_t N>
std::u16string whole_array(const WCHAR (&units)[N]) {
    return std::u16string(reinterpret_cast<const char16_t*>(units), N);
}

// Fills only the header of a zero-initialised request: the type, the size of the whole request
// structure, the adapter and the source or target id. DisplayConfigGetDeviceInfo gets a pointer to
// this header and writes the rest.
template <class Request>
Request device_info_request(DISPLAYCONFIG_DEVICE_INFO_TYPE type, const DisplayAdapterId& adapter,
                            std::uint32_t id) {
    Request request{};
    request.header.type = type;
    request.header.size = sizeof(Request);
    request.header.adapterId = to_luid(adapter);
    request.header.id = id;
    return request;
}

// Destroys a device information set; its own failure is ignored.
void drop_device_info_list(HDEVINFO set) noexcept {
    (void)::SetupDiDestroyDeviceInfoList(set);
}

// Both null and INVALID_HANDLE_VALUE count as no set, and a valid set is released through
// drop_device_info_list.
struct DeviceInfoListTraits {
    using type = HDEVINFO;
    static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool is_valid(type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(type h) noexcept { drop_device_info_list(h); }
};
using UniqueDeviceInfoList = UniqueWin32<DeviceInfoListTraits>;

}  // namespace

// The rotation passes through as the raw number, and an invalid modeInfoIdx keeps its value so
// mode_of_type can reject it later.
DisplayPath display_path_from(const DISPLAYCONFIG_PATH_INFO& path) noexcept {
    DisplayPath out;
    out.source.adapter_id = from_luid(path.sourceInfo.adapterId);
    out.source.id = path.sourceInfo.id;
    out.source.mode_index = path.sourceInfo.modeInfoIdx;
    out.target.adapter_id = from_luid(path.targetInfo.adapterId);
    out.target.id = path.targetInfo.id;
    out.target.mode_index = path.targetInfo.modeInfoIdx;
    out.target.rotation = static_cast<std::uint32_t>(path.targetInfo.rotation);
    out.target.refresh_numerator = path.targetInfo.refreshRate.Numerator;
    out.target.refresh_denominator = path.targetInfo.refreshRate.Denominator;
    return out;
}

// Reads only the union member that infoType selects; for a desktop-image mode or any other type,
// every size and position field stays 0.
DisplayModeInfo display_mode_info_from(const DISPLAYCONFIG_MODE_INFO& mode) noexcept {
    DisplayModeInfo out;
    out.info_type = static_cast<std::uint32_t>(mode.infoType);
    if (mode.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE) {
        out.source_width = mode.sourceMode.width;
        out.source_height = mode.sourceMode.height;
        out.position_x = mode.sourceMode.position.x;
        out.position_y = mode.sourceMode.position.y;
    } else if (mode.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_TARGET) {
        out.active_cx = mode.targetMode.targetVideoSignalInfo.activeSize.cx;
        out.active_cy = mode.targetMode.targetVideoSignalInfo.activeSize.cy;
    }
    return out;
}

std::uint32_t Win32DisplayConfig::buffer_sizes(std::uint32_t& path_count,
                                               std::uint32_t& mode_count) {
    UINT32 paths = 0;
    UINT32 modes = 0;
    const LONG result = ::GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &paths, &modes);
    path_count = paths;
    mode_count = modes;
    return static_cast<std::uint32_t>(result);
}

DisplayConfigQuery Win32DisplayConfig::query(std::uint32_t path_count, std::uint32_t mode_count) {
    // At least one element each, so the call always gets valid array pointers; the counts passed
    // are the requested ones.
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(std::max<std::uint32_t>(path_count, 1));
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(std::max<std::uint32_t>(mode_count, 1));
    // In/out counts: the call reads the capacities from them and writes back how many entries it
    // filled.
    UINT32 paths_written = path_count;
    UINT32 modes_written = mode_count;
    const LONG result = ::QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &paths_written, paths.data(),
                                             &modes_written, modes.data(), nullptr);
    DisplayConfigQuery out;
    out.result = static_cast<std::uint32_t>(result);
    out.path_count = paths_written;
    out.mode_count = modes_written;
    if (result == ERROR_SUCCESS) {
        // The vectors are filled only on success and get the requested number of entries; the
        // enumeration uses only up to the written count.
        out.paths.reserve(path_count);
        for (std::uint32_t i = 0; i < path_count; ++i) {
            out.paths.push_back(display_path_from(paths[i]));
        }
        out.modes.reserve(mode_count);
        for (std::uint32_t i = 0; i < mode_count; ++i) {
            out.modes.push_back(display_mode_info_from(modes[i]));
        }
    }
    return out;
}

std::uint32_t Win32DisplayConfig::source_name(const DisplayPathSource& source,
                                              std::u16string& gdi_device_name) {
    // On success the whole viewGdiDeviceName array becomes gdi_device_name; on failure the output
    // string keeps its old contents.
    auto request = device_info_request<DISPLAYCONFIG_SOURCE_DEVICE_NAME>(
        DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME, source.adapter_id, source.id);
    const LONG result = ::DisplayConfigGetDeviceInfo(&request.header);
    if (result == ERROR_SUCCESS) {
        gdi_device_name = whole_array(request.viewGdiDeviceName);
    }
    return static_cast<std::uint32_t>(result);
}

std::uint32_t Win32DisplayConfig::target_name(const DisplayPathTarget& target,
                                              DisplayTargetNames& names) {
    auto request = device_info_request<DISPLAYCONFIG_TARGET_DEVICE_NAME>(
        DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME, target.adapter_id, target.id);
    const LONG result = ::DisplayConfigGetDeviceInfo(&request.header);
    if (result == ERROR_SUCCESS) {
        names.friendly_name = whole_array(request.monitorFriendlyDeviceName);
        names.monitor_device_path = whole_array(request.monitorDevicePath);
    }
    return static_cast<std::uint32_t>(result);
}

std::uint32_t Win32DisplayConfig::adapter_name(const DisplayAdapterId& adapter,
                                               std::u16string& adapter_device_path) {
    auto request = device_info_request<DISPLAYCONFIG_ADAPTER_NAME>(
        DISPLAYCONFIG_DEVICE_INFO_GET_ADAPTER_NAME, adapter, 0);
    const LONG result = ::DisplayConfigGetDeviceInfo(&request.header);
    if (result == ERROR_SUCCESS) {
        adapter_device_path = whole_array(request.adapterDevicePath);
    }
    return static_cast<std::uint32_t>(result);
}

std::optional<std::vector<std::uint8_t>> Win32DisplayConfig::read_edid(
    std::string_view monitor_id) {
    // Lists the present devices that expose the monitor interface class; the set is released on
    // every return path.
    UniqueDeviceInfoList set(::SetupDiGetClassDevsW(&kMonitorInterface, nullptr, nullptr,
                                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set) {
        return std::nullopt;
    }
    // monitor_id is the decoded monitorDevicePath of a target, opened here as a device interface
    // path within that set.
    const std::wstring interface_path = to_wide(monitor_id);
    SP_DEVICE_INTERFACE_DATA interface_data{};
    interface_data.cbSize = sizeof(interface_data);
    if (!::SetupDiOpenDeviceInterfaceW(set.get(), interface_path.c_str(), 0, &interface_data)) {
        return std::nullopt;
    }

    // Only asks for the size; the call reports failure by design.
    DWORD required = 0;
    (void)::SetupDiGetDeviceInterfaceDetailW(set.get(), &interface_data, nullptr, 0, &required,
                                             nullptr);
    // A reported size below the fixed part of the detail structure means the size query failed, so
    // no buffer is built.
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        return std::nullopt;
    }
    // Rounds up to whole 8-byte elements, so required 100 gives 13 elements or 104 bytes; the
    // uint64 elements also align the structure.
    std::vector<std::uint64_t> detail_buffer((required + 7) / 8);  // 8-byte aligned, zeroed
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detail_buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    // This call also fills device, which SetupDiOpenDevRegKey needs to find the device's registry
    // key.
    if (!::SetupDiGetDeviceInterfaceDetailW(set.get(), &interface_data, detail, required, nullptr,
                                            &device)) {
        return std::nullopt;
    }

    UniqueRegistryKey key(
        ::SetupDiOpenDevRegKey(set.get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ));
    if (!key) {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD size = 0;
    // This first query only learns the type and size; a missing value, a non-binary type or fewer
    // than kMinimumEdidSize bytes ends the read.
    if (::RegQueryValueExW(key.get(), L"EDID", nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size < kMinimumEdidSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> edid(size);
    DWORD read = size;
    if (::RegQueryValueExW(key.get(), L"EDID", nullptr, nullptr, edid.data(), &read) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The second read may report fewer bytes than the first, and the vector is cut to that count
    // but never grown past the first size.
    edid.resize(std::min(read, size));
    return edid;
}

std::expected<std::vector<DisplayRecord>, DisplayError> enumerate_displays() {
    Win32DisplayConfig api;
    return enumerate_displays(api);
}

}  // namespace zarn
