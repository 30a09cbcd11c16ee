#include "ui/window_binding.hpp"

namespace zarn {
namespace {

QList<int> to_int_list(const std::vector<std::int32_t>& values) {
    QList<int> list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (const std::int32_t value : values) {
        list.append(value);
    }
    return list;
}

std::vector<std::int32_t> to_int_vector(const QList<int>& values) {
    return std::vector<std::int32_t>(values.begin(), values.end());
}

}  // namespace

QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string to_utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QStringList to_qstring_list(const std::vector<std::string>& texts) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& text : texts) {
        list.append(to_qstring(text));
    }
    return list;
}

std::vector<std::string> to_utf8_list(const QStringList& texts) {
    std::vector<std::string> list;
    list.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts) {
        list.push_back(to_utf8(text));
    }
    return list;
}

WindowState read_window_state(const QuickAccessWindow& window) {
    WindowState state;
    state.state_label = to_utf8(window.get_state_label());
    state.status_text = to_utf8(window.get_status_text());
    state.status_detail = to_utf8(window.get_status_detail());
    state.running = window.get_running();
    state.busy = window.get_busy();
    state.display_names = to_utf8_list(window.get_display_names());
    state.display_labels = to_utf8_list(window.get_display_labels());
    state.display_ids = to_utf8_list(window.get_display_ids());
    state.display_widths = to_int_vector(window.get_display_widths());
    state.display_heights = to_int_vector(window.get_display_heights());
    state.selected_display_index = window.get_selected_display_index();
    state.reference_names = to_utf8_list(window.get_reference_names());
    state.reference_labels = to_utf8_list(window.get_reference_labels());
    state.reference_ids = to_utf8_list(window.get_reference_ids());
    state.reference_index = window.get_reference_index();
    state.reference_is_manual = window.get_reference_is_manual();
    state.geometry_ready = window.get_geometry_ready();
    state.width_text = to_utf8(window.get_width_text());
    state.height_text = to_utf8(window.get_height_text());
    state.diagonal_text = to_utf8(window.get_diagonal_text());
    state.aspect_ratio_index = window.get_aspect_ratio_index();
    state.orientation_index = window.get_orientation_index();
    state.sizing_strategy_index = window.get_sizing_strategy_index();
    state.width_suggestion = to_utf8(window.get_width_suggestion());
    state.width_completion = to_utf8(window.get_width_completion());
    state.height_suggestion = to_utf8(window.get_height_suggestion());
    state.height_completion = to_utf8(window.get_height_completion());
    state.config_blocked = window.get_config_blocked();
    state.plan_size_text = to_utf8(window.get_plan_size_text());
    state.plan_scale_text = to_utf8(window.get_plan_scale_text());
    state.plan_savable = window.get_plan_savable();
    state.plan_message = to_utf8(window.get_plan_message());
    state.has_saved_geometry = window.get_has_saved_geometry();
    state.virtual_size_text = to_utf8(window.get_virtual_size_text());
    state.virtual_refresh_text = to_utf8(window.get_virtual_refresh_text());
    state.planner_open = window.get_planner_open();
    return state;
}

void write_window_state(QuickAccessWindow& window, const WindowState& before,
                        const WindowState& after) {
#define ZARN_WRITE(name, convert)               \
    if (after.name != before.name) {            \
        window.set_##name(convert(after.name)); \
    }
#define ZARN_AS_IS(value) (value)
    ZARN_WRITE(display_names, to_qstring_list)
    ZARN_WRITE(display_labels, to_qstring_list)
    ZARN_WRITE(display_ids, to_qstring_list)
    ZARN_WRITE(display_widths, to_int_list)
    ZARN_WRITE(display_heights, to_int_list)
    ZARN_WRITE(selected_display_index, ZARN_AS_IS)
    ZARN_WRITE(reference_names, to_qstring_list)
    ZARN_WRITE(reference_labels, to_qstring_list)
    ZARN_WRITE(reference_ids, to_qstring_list)
    ZARN_WRITE(reference_index, ZARN_AS_IS)
    ZARN_WRITE(reference_is_manual, ZARN_AS_IS)
    ZARN_WRITE(geometry_ready, ZARN_AS_IS)
    ZARN_WRITE(width_text, to_qstring)
    ZARN_WRITE(height_text, to_qstring)
    ZARN_WRITE(diagonal_text, to_qstring)
    ZARN_WRITE(aspect_ratio_index, ZARN_AS_IS)
    ZARN_WRITE(orientation_index, ZARN_AS_IS)
    ZARN_WRITE(sizing_strategy_index, ZARN_AS_IS)
    ZARN_WRITE(width_suggestion, to_qstring)
    ZARN_WRITE(width_completion, to_qstring)
    ZARN_WRITE(height_suggestion, to_qstring)
    ZARN_WRITE(height_completion, to_qstring)
    ZARN_WRITE(config_blocked, ZARN_AS_IS)
    ZARN_WRITE(plan_size_text, to_qstring)
    ZARN_WRITE(plan_scale_text, to_qstring)
    ZARN_WRITE(plan_savable, ZARN_AS_IS)
    ZARN_WRITE(plan_message, to_qstring)
    ZARN_WRITE(has_saved_geometry, ZARN_AS_IS)
    ZARN_WRITE(virtual_size_text, to_qstring)
    ZARN_WRITE(virtual_refresh_text, to_qstring)
    ZARN_WRITE(state_label, to_qstring)
    ZARN_WRITE(status_detail, to_qstring)
    ZARN_WRITE(status_text, to_qstring)
    ZARN_WRITE(running, ZARN_AS_IS)
    ZARN_WRITE(busy, ZARN_AS_IS)
    ZARN_WRITE(planner_open, ZARN_AS_IS)
#undef ZARN_AS_IS
#undef ZARN_WRITE
}

}  // namespace zarn
