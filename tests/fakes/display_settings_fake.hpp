#pragma once
// Display settings kept in memory: the modes each GDI device lists, and every change asked for.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_settings.hpp"

namespace zarn::fakes {

class FakeDisplaySettings final : public DisplaySettingsApi {
public:
    struct Change {
        std::optional<std::string> device;
        std::optional<DisplayModeRecord> record;
        std::uint32_t flags = 0;
    };

    // A listed mode; `tag` lands in the system record so tests can tell which one was used.
    static DisplayModeRecord mode(std::uint32_t width, std::uint32_t height, std::uint32_t hz,
                                  std::uint8_t tag = 0) {
        DisplayModeRecord record;
        record.width = width;
        record.height = height;
        record.frequency = hz;
        record.fields = 0x5C0000;
        record.system_record[0] = tag;
        return record;
    }

    std::map<std::string, std::vector<DisplayModeRecord>, std::less<>> modes;
    // Results of change calls, one per call; success once they run out.
    std::deque<std::int32_t> change_results;

    std::vector<Change> changes;
    int enum_calls = 0;

    std::optional<DisplayModeRecord> enum_mode(std::string_view device,
                                               std::uint32_t index) override {
        ++enum_calls;
        auto it = modes.find(device);
        if (it == modes.end() || index >= it->second.size()) {
            return std::nullopt;
        }
        return it->second[index];
    }

    std::int32_t change(std::optional<std::string_view> device, const DisplayModeRecord* record,
                        std::uint32_t flags) override {
        Change call;
        if (device) {
            call.device = std::string(*device);
        }
        if (record != nullptr) {
            call.record = *record;
        }
        call.flags = flags;
        changes.push_back(std::move(call));
        if (change_results.empty()) {
            return 0;
        }
        const std::int32_t result = change_results.front();
        change_results.pop_front();
        return result;
    }
};

}  // namespace zarn::fakes
