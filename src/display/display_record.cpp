#include "display/display_record.hpp"

namespace zarn {
namespace {

std::vector<DisplayRecord> displays_of_kind(std::span<const DisplayRecord> records,
                                            bool is_virtual) {
    std::vector<DisplayRecord> result;
    auto it = records.begin();
    while (auto record = detail::next_display_of_kind(it, records.end(), is_virtual)) {
        result.push_back(std::move(*record));
    }
    return result;
}

}  // namespace

bool display_ids_equal(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::vector<DisplayRecord> physical_displays(std::span<const DisplayRecord> records) {
    return displays_of_kind(records, false);
}

std::vector<DisplayRecord> virtual_displays(std::span<const DisplayRecord> records) {
    return displays_of_kind(records, true);
}

}  // namespace zarn
