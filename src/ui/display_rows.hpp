#pragma once
// The displays as the Quick Access window lists them: one row per physical display, the lists
// the window shows, which row stays selected across a refresh, the candidates of the reference
// list, and the last applied rows that the window's handlers read.

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/sizing.hpp"
#include "display/display_record.hpp"

namespace zarn {

// One listed display.
struct DisplayRow {
    std::optional<double> physical_width_mm;  // from the monitor's EDID
    std::optional<double> physical_height_mm;
    std::string id;          // monitor device path, unchanged
    std::string name;        // friendly name, may be empty
    std::string label;       // "name · 3840×2160", with " · Primary" on the primary display
    std::int32_t width = 0;  // desktop width in pixels
    std::int32_t height = 0;
    DisplayRect desktop;  // where the display lies on the desktop, physical pixels
    std::uint32_t native_width = 0;
    std::uint32_t native_height = 0;
    Rotation rotation = Rotation::deg0;

    [[nodiscard]] bool has_physical_size() const {
        return physical_width_mm.has_value() && physical_height_mm.has_value();
    }
    friend bool operator==(const DisplayRow&, const DisplayRow&) = default;
};

// The row of a physical display; nothing for the virtual display.
[[nodiscard]] std::optional<DisplayRow> build_display_row(DisplayRecord record);

// The long text of a row in the window's lists: its label, followed by " · Size unavailable"
// when the monitor reports no physical size.
[[nodiscard]] std::string display_list_label(const DisplayRow& row);

// The five display lists of the window, one entry per row, in row order.
struct DisplayModels {
    std::vector<std::string> names;
    std::vector<std::string> labels;
    std::vector<std::string> ids;
    std::vector<std::int32_t> widths;
    std::vector<std::int32_t> heights;
    friend bool operator==(const DisplayModels&, const DisplayModels&) = default;
};
[[nodiscard]] DisplayModels build_display_models(std::span<const DisplayRow> rows);

// The row to select after a refresh: the previously selected display wherever it is now, else
// (only when nothing was selected) the saved target; 0 when neither is listed, -1 for no rows.
[[nodiscard]] int choose_display_index(std::span<const DisplayRow> rows,
                                       const std::optional<std::string>& previous_id,
                                       const std::optional<std::string>& saved_target_id);

// The rows that may serve as the reference display: every row but the target, with their list
// texts.
struct ReferenceCandidates {
    std::vector<std::string> names;
    std::vector<std::string> labels;
    std::vector<std::string> ids;
};
[[nodiscard]] ReferenceCandidates reference_candidates(std::span<const DisplayRow> rows,
                                                       const std::optional<std::string>& target_id);

// The index of the first row with the id, or nothing. Here as everywhere ids are compared with
// display_ids_equal (ASCII letters in either case), so the window finds a saved target as a
// mapping finds it.
[[nodiscard]] std::optional<std::size_t> find_display_row(std::span<const DisplayRow> rows,
                                                          std::string_view id);

// The "display metadata": the rows of the last applied display list, in the order of every
// display list of the window, so that an index into a list is an index into these rows. Taken
// on the UI thread only, by the display update and the window's handlers, each for its whole
// work.
class DisplayMetadata {
public:
    class Guard {
    public:
        [[nodiscard]] std::span<const DisplayRow> rows() const { return owner_->rows_; }
        // Replaces the stored rows; the previous ones are dropped.
        void replace(std::vector<DisplayRow> rows) { owner_->rows_.swap(rows); }

    private:
        friend class DisplayMetadata;
        Guard(DisplayMetadata& owner, std::unique_lock<std::mutex> lock)
            : owner_(&owner), lock_(std::move(lock)) {}
        DisplayMetadata* owner_;
        std::unique_lock<std::mutex> lock_;
    };

    // The rows, locked; nothing while another holder has them, which on the UI thread means
    // that a handler was re-entered from inside another one's work.
    [[nodiscard]] std::optional<Guard> try_lock();

private:
    std::mutex mutex_;
    std::vector<DisplayRow> rows_;
};

}  // namespace zarn
