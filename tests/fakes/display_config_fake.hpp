#pragma once
// A scripted display configuration: paths, modes and names as the system would report them, with
// results to return in place of the real calls and a record of the calls made.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_config.hpp"

namespace zarn::fakes {

class FakeDisplayConfig final : public DisplayConfigApi {
public:
    static constexpr std::uint32_t kErrorInvalidParameter = 87;
    static constexpr std::uint32_t kErrorInsufficientBuffer = 122;

    std::vector<DisplayPath> paths;
    std::vector<DisplayModeInfo> modes;
    // Names by source id, target id and adapter low part, as whole fixed-length arrays or shorter
    // (a missing NUL is kept as given). Unknown ids fail with ERROR_INVALID_PARAMETER.
    std::map<std::uint32_t, std::u16string> source_names;
    std::map<std::uint32_t, DisplayTargetNames> target_names;
    std::map<std::uint32_t, std::u16string> adapter_paths;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> edids;

    // Results to return, one per call, before the normal behaviour resumes.
    std::deque<std::uint32_t> buffer_size_results;
    std::deque<std::uint32_t> query_results;
    std::uint32_t source_name_result = 0;
    std::uint32_t target_name_result = 0;
    std::uint32_t adapter_name_result = 0;
    // Counts that QueryDisplayConfig writes back in place of the true ones.
    std::optional<std::uint32_t> reported_path_count;
    std::optional<std::uint32_t> reported_mode_count;

    int buffer_size_calls = 0;
    int query_calls = 0;
    int source_name_calls = 0;
    int target_name_calls = 0;
    int adapter_name_calls = 0;
    std::vector<std::string> edid_reads;

    std::uint32_t buffer_sizes(std::uint32_t& path_count, std::uint32_t& mode_count) override {
        ++buffer_size_calls;
        path_count = static_cast<std::uint32_t>(paths.size());
        mode_count = static_cast<std::uint32_t>(modes.size());
        return next(buffer_size_results);
    }

    DisplayConfigQuery query(std::uint32_t path_count, std::uint32_t mode_count) override {
        ++query_calls;
        DisplayConfigQuery out;
        out.result = next(query_results);
        if (out.result == 0 && (paths.size() > path_count || modes.size() > mode_count)) {
            out.result = kErrorInsufficientBuffer;
        }
        if (out.result != 0) {
            return out;
        }
        out.paths.resize(path_count);
        out.modes.resize(mode_count);
        std::ranges::copy(paths, out.paths.begin());
        std::ranges::copy(modes, out.modes.begin());
        out.path_count = reported_path_count.value_or(static_cast<std::uint32_t>(paths.size()));
        out.mode_count = reported_mode_count.value_or(static_cast<std::uint32_t>(modes.size()));
        return out;
    }

    std::uint32_t source_name(const DisplayPathSource& source, std::u16string& name) override {
        ++source_name_calls;
        return lookup(source_names, source.id, source_name_result, name);
    }

    std::uint32_t target_name(const DisplayPathTarget& target, DisplayTargetNames& names) override {
        ++target_name_calls;
        return lookup(target_names, target.id, target_name_result, names);
    }

    std::uint32_t adapter_name(const DisplayAdapterId& adapter, std::u16string& path) override {
        ++adapter_name_calls;
        return lookup(adapter_paths, adapter.low_part, adapter_name_result, path);
    }

    std::optional<std::vector<std::uint8_t>> read_edid(std::string_view monitor_id) override {
        edid_reads.emplace_back(monitor_id);
        if (auto it = edids.find(monitor_id); it != edids.end()) {
            return it->second;
        }
        return std::nullopt;
    }

private:
    static std::uint32_t next(std::deque<std::uint32_t>& results) {
        if (results.empty()) {
            return 0;
        }
        const std::uint32_t result = results.front();
        results.pop_front();
        return result;
    }

    template <class Map, class Value>
    static std::uint32_t lookup(const Map& map, std::uint32_t key, std::uint32_t forced,
                                Value& out) {
        if (forced != 0) {
            return forced;
        }
        auto it = map.find(key);
        if (it == map.end()) {
            return kErrorInvalidParameter;
        }
        out = it->second;
        return 0;
    }
};

}  // namespace zarn::fakes
