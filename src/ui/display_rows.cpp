#include "ui/display_rows.hpp"

#include <charconv>

namespace zarn {
namespace {

constexpr std::string_view kSeparator = " \u00B7 ";
constexpr std::string_view kTimes = "\u00D7";
constexpr std::string_view kPrimary = " \u00B7 Primary";
constexpr std::string_view kSizeUnavailable = " \u00B7 Size unavailable";

void append_decimal(std::string& text, std::int32_t value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

// b − a in 64 bits, wrapped to 32: a rectangle wider than 2^31 − 1 wraps instead of
// overflowing.
std::int32_t extent(std::int32_t a, std::int32_t b) {
    const std::int64_t wide = static_cast<std::int64_t>(b) - static_cast<std::int64_t>(a);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
}

}  // namespace

std::optional<DisplayRow> build_display_row(DisplayRecord record) {
    if (record.is_virtual) {
        return std::nullopt;
    }
    DisplayRow row;
    row.width = extent(record.rect.left, record.rect.right);
    row.height = extent(record.rect.top, record.rect.bottom);
    row.label.reserve(record.name.size() + kSeparator.size() + 24 + kPrimary.size());
    row.label.append(record.name);
    row.label.append(kSeparator);
    append_decimal(row.label, row.width);
    row.label.append(kTimes);
    append_decimal(row.label, row.height);
    if (record.is_primary) {
        row.label.append(kPrimary);
    }
    row.desktop = record.rect;
    row.id = std::move(record.id);
    row.name = record.name;
    row.physical_width_mm = record.physical_width_mm;
    row.physical_height_mm = record.physical_height_mm;
    row.native_width = record.native_width;
    row.native_height = record.native_height;
    row.rotation = record.rotation;
    return row;
}

std::string display_list_label(const DisplayRow& row) {
    if (row.has_physical_size()) {
        return row.label;
    }
    std::string label;
    label.reserve(row.label.size() + kSizeUnavailable.size());
    label.append(row.label);
    label.append(kSizeUnavailable);
    return label;
}

DisplayModels build_display_models(std::span<const DisplayRow> rows) {
    DisplayModels models;
    models.names.reserve(rows.size());
    models.labels.reserve(rows.size());
    models.ids.reserve(rows.size());
    models.widths.reserve(rows.size());
    models.heights.reserve(rows.size());
    for (const DisplayRow& row : rows) {
        models.names.push_back(row.name);
        models.labels.push_back(display_list_label(row));
        models.ids.push_back(row.id);
        models.widths.push_back(row.width);
        models.heights.push_back(row.height);
    }
    return models;
}

std::optional<std::size_t> find_display_row(std::span<const DisplayRow> rows, std::string_view id) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (display_ids_equal(rows[i].id, id)) {
            return i;
        }
    }
    return std::nullopt;
}

int choose_display_index(std::span<const DisplayRow> rows,
                         const std::optional<std::string>& previous_id,
                         const std::optional<std::string>& saved_target_id) {
    if (rows.empty()) {
        return -1;
    }
    const std::optional<std::string>& candidate = previous_id ? previous_id : saved_target_id;
    if (candidate) {
        if (const auto found = find_display_row(rows, *candidate)) {
            return static_cast<int>(*found);
        }
    }
    return 0;
}

ReferenceCandidates reference_candidates(std::span<const DisplayRow> rows,
                                         const std::optional<std::string>& target_id) {
    ReferenceCandidates candidates;
    // Room for the manual entry that the reference list appends.
    candidates.names.reserve(rows.size() + 1);
    candidates.labels.reserve(rows.size() + 1);
    candidates.ids.reserve(rows.size());
    for (const DisplayRow& row : rows) {
        if (target_id && display_ids_equal(row.id, *target_id)) {
            continue;
        }
        candidates.names.push_back(row.name);
        candidates.labels.push_back(display_list_label(row));
        candidates.ids.push_back(row.id);
    }
    return candidates;
}

std::optional<DisplayMetadata::Guard> DisplayMetadata::try_lock() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return std::nullopt;
    }
    return Guard(*this, std::move(lock));
}

}  // namespace zarn
