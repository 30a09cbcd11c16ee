/*
 * Keeps the process-wide colour scheme and accent in one SystemAppearance singleton and exposes it
 * to QML through PlatformAppearance, which reads and writes that singleton and forwards its change
 * signals. The setters emit only on a real change, so apply can be fed every reading without
 * re-evaluating palette bindings needlessly. The colour helpers convert to 8-bit RGBA for
 * accent_tint and back.
 */
#include "quick-access/system_appearance.hpp"

#include <algorithm>
#include <cmath>

#include "quick-access/accent_tint.hpp"

namespace zarn {
namespace {

// Channels are read from the RGB form; each lies in 0..255, so the casts lose nothing.
Rgba8 to_rgba8(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return Rgba8{static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                 static_cast<std::uint8_t>(rgb.blue()), static_cast<std::uint8_t>(rgb.alpha())};
}

}  // namespace

SystemAppearance& SystemAppearance::instance() {
    static SystemAppearance appearance;
    return appearance;
}

void SystemAppearance::set_color_scheme(ColorScheme scheme) {
    if (scheme == scheme_) {
        return;
    }
    scheme_ = scheme;
    emit color_scheme_changed();
}

void SystemAppearance::set_accent_color(const QColor& accent) {
    // An invalid colour is stored as transparent black, the "no accent" value; storing the RGB
    // form lets the same colour given in another spec compare equal and emit nothing.
    const QColor value = accent.isValid() ? accent.toRgb() : QColor(0, 0, 0, 0);
    if (value == accent_) {
        return;
    }
    accent_ = value;
    emit accent_color_changed();
}

void SystemAppearance::apply(const AppearanceReading& reading) {
    set_color_scheme(reading.scheme);
    set_accent_color(reading.accent);
}

PlatformAppearance::PlatformAppearance(QObject* parent) : QObject(parent) {
    auto& system = SystemAppearance::instance();
    // Each PlatformAppearance re-emits the singleton's signals, so the bindings of every QML
    // engine update when the singleton changes.
    connect(&system, &SystemAppearance::color_scheme_changed, this,
            &PlatformAppearance::color_scheme_changed);
    connect(&system, &SystemAppearance::accent_color_changed, this,
            &PlatformAppearance::accent_color_changed);
}

int PlatformAppearance::color_scheme() const {
    return static_cast<int>(SystemAppearance::instance().color_scheme());
}

void PlatformAppearance::set_color_scheme(int scheme) {
    // Any int other than Dark (1) or Light (2) maps to unknown; 7, for example, becomes unknown.
    const auto value = scheme == Dark    ? ColorScheme::dark
                       : scheme == Light ? ColorScheme::light
                                         : ColorScheme::unknown;
    SystemAppearance::instance().set_color_scheme(value);
}

QColor PlatformAppearance::accent_color() const {
    return SystemAppearance::instance().accent_color();
}

void PlatformAppearance::set_accent_color(const QColor& accent) {
    SystemAppearance::instance().set_accent_color(accent);
}

QColor PlatformAppearance::tint(const QColor& colour, const QColor& accent) const {
    const Rgba8 tinted = accent_tint(to_rgba8(colour), to_rgba8(accent));
    return QColor(tinted.red, tinted.green, tinted.blue, tinted.alpha);
}

QColor PlatformAppearance::with_alpha(const QColor& colour, double alpha) const {
    QColor result = colour.toRgb();
    // An alpha of 0.5 becomes lround(127.5) = 128; 1.7 is clamped to 1 and gives 255.
    result.setAlpha(static_cast<int>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0)));
    return result;
}

}  // namespace zarn
