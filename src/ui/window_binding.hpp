#pragma once
// Reading the Quick Access window into a WindowState and writing a changed state back. Texts
// cross between UTF-8 and QString only here.

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quick-access/quick_access_window.hpp"
#include "ui/window_state.hpp"

namespace zarn {

[[nodiscard]] QString to_qstring(std::string_view text);
[[nodiscard]] std::string to_utf8(const QString& text);
[[nodiscard]] QStringList to_qstring_list(const std::vector<std::string>& texts);
[[nodiscard]] std::vector<std::string> to_utf8_list(const QStringList& texts);

[[nodiscard]] WindowState read_window_state(const QuickAccessWindow& window);

// Writes each property whose value in `after` differs from `before` (which must be what the
// window holds), and nothing else: display lists, reference list, planner inputs, completions,
// plan box, main page summary, status, then the page.
void write_window_state(QuickAccessWindow& window, const WindowState& before,
                        const WindowState& after);

}  // namespace zarn
