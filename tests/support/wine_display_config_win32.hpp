#pragma once
// The system's display configuration for tests under Wine. Wine refuses the adapter-name request
// (error 50), so a real enumeration fails there by design; this passes every call to the real
// implementation and answers only that request itself, with a path made from the adapter id.
// The path is not the virtual display's, unless a test marks the adapter as the virtual one.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_win32.hpp"

namespace zarn::testing {

class WineDisplayConfig final : public DisplayConfigApi {
public:
    // The adapter-name request for this adapter answers with the virtual display device's path.
    void mark_virtual(const DisplayAdapterId& adapter) { virtual_adapter_ = adapter; }

    // What the adapter-name request answers for an adapter: a PCI-style path holding the
    // adapter id, or the software display device's path for the adapter marked virtual.
    std::string adapter_path(const DisplayAdapterId& adapter) const {
        if (virtual_adapter_ == adapter) {
            return "\\\\?\\SWD#ZARN#VirtualDisplay-01#{5b45201d-f2f2-4f3b-85bb-30ff1f953599}";
        }
        char id[32];
        std::snprintf(id, sizeof id, "%08X%08X", static_cast<unsigned>(adapter.high_part),
                      static_cast<unsigned>(adapter.low_part));
        return std::string("\\\\?\\PCI#VEN_WINE&DEV_0000#") + id +
               "#{5b45201d-f2f2-4f3b-85bb-30ff1f953599}";
    }

    int adapter_name_requests() const { return adapter_name_requests_; }

    std::uint32_t buffer_sizes(std::uint32_t& path_count, std::uint32_t& mode_count) override {
        return system_.buffer_sizes(path_count, mode_count);
    }
    DisplayConfigQuery query(std::uint32_t path_count, std::uint32_t mode_count) override {
        return system_.query(path_count, mode_count);
    }
    std::uint32_t source_name(const DisplayPathSource& source,
                              std::u16string& gdi_device_name) override {
        return system_.source_name(source, gdi_device_name);
    }
    std::uint32_t target_name(const DisplayPathTarget& target, DisplayTargetNames& names) override {
        return system_.target_name(target, names);
    }
    std::uint32_t adapter_name(const DisplayAdapterId& adapter,
                               std::u16string& adapter_device_path) override {
        ++adapter_name_requests_;
        const std::string path = adapter_path(adapter);
        // As the system hands it over: the fixed array of 128 units, padded with NULs.
        adapter_device_path.assign(path.begin(), path.end());
        adapter_device_path.resize(128, u'\0');
        return 0;
    }
    std::optional<std::vector<std::uint8_t>> read_edid(std::string_view monitor_id) override {
        return system_.read_edid(monitor_id);
    }

private:
    Win32DisplayConfig system_;
    std::optional<DisplayAdapterId> virtual_adapter_;
    int adapter_name_requests_ = 0;
};

}  // namespace zarn::testing
