#pragma once
// The display interfaces implemented with the real Win32 calls.

#include "display/display_config.hpp"
#include "display/display_settings.hpp"

namespace zarn {

class Win32DisplayConfig final : public DisplayConfigApi {
public:
    std::uint32_t buffer_sizes(std::uint32_t& path_count, std::uint32_t& mode_count) override;
    DisplayConfigQuery query(std::uint32_t path_count, std::uint32_t mode_count) override;
    std::uint32_t source_name(const DisplayPathSource& source,
                              std::u16string& gdi_device_name) override;
    std::uint32_t target_name(const DisplayPathTarget& target, DisplayTargetNames& names) override;
    std::uint32_t adapter_name(const DisplayAdapterId& adapter,
                               std::u16string& adapter_device_path) override;
    std::optional<std::vector<std::uint8_t>> read_edid(std::string_view monitor_id) override;
};

class Win32DisplaySettings final : public DisplaySettingsApi {
public:
    std::optional<DisplayModeRecord> enum_mode(std::string_view device,
                                               std::uint32_t index) override;
    std::int32_t change(std::optional<std::string_view> device, const DisplayModeRecord* record,
                        std::uint32_t flags) override;
};

}  // namespace zarn
