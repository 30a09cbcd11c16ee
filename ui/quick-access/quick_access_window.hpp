#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <memory>
#include <thread>

#include "quick-access/qml_component_host.hpp"
#include "quick-access/ui_toolkit.hpp"
#include "quick-access/weak_handle.hpp"

class QQuickWindow;

namespace zarn {

// The properties of the Quick Access window: type, name. Each has get_<name> and set_<name>.
#define ZARN_QUICK_ACCESS_WINDOW_PROPERTIES(X) \
    X(bool, busy)                              \
    X(QList<int>, display_heights)             \
    X(QStringList, display_ids)                \
    X(QStringList, display_labels)             \
    X(QStringList, display_names)              \
    X(QList<int>, display_widths)              \
    X(QString, status_detail)                  \
    X(bool, has_saved_geometry)                \
    X(QString, plan_message)                   \
    X(bool, planner_open)                      \
    X(QString, plan_size_text)                 \
    X(QString, plan_scale_text)                \
    X(bool, plan_saved)                        \
    X(bool, plan_savable)                      \
    X(bool, config_blocked)                    \
    X(QString, virtual_size_text)              \
    X(QString, virtual_refresh_text)           \
    X(int, frame_rate)                         \
    X(bool, has_error)                         \
    X(bool, frame_rate_known)                  \
    X(bool, geometry_ready)                    \
    X(int, aspect_ratio_index)                 \
    X(QString, diagonal_text)                  \
    X(QString, height_text)                    \
    X(QString, height_completion)              \
    X(QString, height_suggestion)              \
    X(QStringList, reference_ids)              \
    X(QStringList, reference_labels)           \
    X(bool, reference_is_manual)               \
    X(QStringList, reference_names)            \
    X(int, orientation_index)                  \
    X(QString, width_text)                     \
    X(QString, width_completion)               \
    X(QString, width_suggestion)               \
    X(bool, running)                           \
    X(int, selected_display_index)             \
    X(int, reference_index)                    \
    X(int, sizing_strategy_index)              \
    X(QString, state_label)                    \
    X(QString, status_text)

// The callbacks of the Quick Access window; each has on_<name> to install its handler.
#define ZARN_QUICK_ACCESS_WINDOW_CALLBACKS(X) \
    X(calculate_geometry_requested)           \
    X(back_requested)                         \
    X(hide_requested)                         \
    X(target_display_changed)                 \
    X(plan_input_edited)                      \
    X(configure_reference_requested)          \
    X(reference_display_changed)              \
    X(refresh_requested)                      \
    X(save_plan_requested)                    \
    X(start_requested)                        \
    X(stop_requested)                         \
    X(sizing_strategy_changed)

// The Quick Access flyout as the controller sees it: typed properties, one handler per
// callback, and the native window. Lives on the UI thread that created it.
class QuickAccessWindow {
public:
    using Handler = std::function<void()>;

#define ZARN_DECLARE_PROPERTY(type, name) \
    type get_##name() const {             \
        return host_->read<type>(#name);  \
    }                                     \
    void set_##name(const type& value) {  \
        host_->write<type>(#name, value); \
    }
    ZARN_QUICK_ACCESS_WINDOW_PROPERTIES(ZARN_DECLARE_PROPERTY)
#undef ZARN_DECLARE_PROPERTY

    // True while a plan may be saved: `plan_savable` and not `config_blocked`.
    bool get_plan_can_save() const {
        return host_->read<bool>("plan_can_save");
    }

#define ZARN_DECLARE_CALLBACK(name)                \
    void on_##name(Handler handler) {              \
        host_->install(#name, std::move(handler)); \
    }
    ZARN_QUICK_ACCESS_WINDOW_CALLBACKS(ZARN_DECLARE_CALLBACK)
#undef ZARN_DECLARE_CALLBACK

    // The native window: show, hide, place, visibility and native handle. The same window for
    // the component's whole life.
    QQuickWindow* root_window_adapter() const {
        return window_;
    }

    std::thread::id creating_thread() const {
        return host_->creating_thread();
    }

private:
    friend std::expected<std::shared_ptr<QuickAccessWindow>, UiError> new_quick_access_window();
    QuickAccessWindow(std::unique_ptr<QmlComponentHost> host, QQuickWindow* window)
        : host_(std::move(host)), window_(window) {}

    std::unique_ptr<QmlComponentHost> host_;
    QQuickWindow* window_;
};

// Builds the window (not shown) with its initial values, or gives the UI toolkit's error.
std::expected<std::shared_ptr<QuickAccessWindow>, UiError> new_quick_access_window();

}  // namespace zarn
