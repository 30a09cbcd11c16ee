/*
 * Converts 8-bit sRGB colours to and from OkLCh and recolours a colour with an accent's chroma and
 * hue while keeping its own lightness. to_oklch linearises each channel, maps it through the
 * cube-rooted LMS step into OkLab and then to polar form. from_oklch runs the inverse steps and
 * re-encodes each channel with rounding and clamping. accent_tint chains the two, so a result
 * outside the sRGB gamut is clipped channel by channel.
 */
#include "quick-access/accent_tint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarn {
namespace {

constexpr double minimum_chroma = 0.00001;

double srgb_to_linear(std::uint8_t channel) {
    // Maps 0..255 to 0..1 before the sRGB transfer curve: 0 gives 0 and 255 gives 1.
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint8_t linear_to_srgb(double c) {
    const double encoded = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    // Out-of-gamut inputs clamp here: a negative c encodes below 0 and becomes 0, and a c above 1
    // becomes 255.
    return static_cast<std::uint8_t>(std::clamp(std::round(encoded * 255.0), 0.0, 255.0));
}

}  // namespace

OkLch to_oklch(Rgba8 colour) {
    const double r = srgb_to_linear(colour.red);
    const double g = srgb_to_linear(colour.green);
    const double b = srgb_to_linear(colour.blue);

    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);

    const double lab_l = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    const double lab_a = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    const double lab_b = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;

    OkLch result;
    result.lightness = lab_l;
    result.chroma = std::hypot(lab_a, lab_b);
    // Below this chroma the hue is noise from rounding, so it stays at the default 0.
    if (result.chroma >= minimum_chroma) {
        double hue = std::atan2(lab_b, lab_a) * 180.0 / std::numbers::pi;
        // atan2 gives -180..180 degrees; for example a pure negative lab_b gives -90, which
        // becomes 270.
        if (hue < 0.0) {
            hue += 360.0;
        }
        // A tiny negative angle plus 360 can round to exactly 360.0, so that case is folded back
        // to 0 to keep the hue below 360.
        result.hue = hue >= 360.0 ? hue - 360.0 : hue;
    }
    return result;
}

Rgba8 from_oklch(OkLch colour) {
    const double hue = colour.hue * std::numbers::pi / 180.0;
    const double lab_a = colour.chroma * std::cos(hue);
    const double lab_b = colour.chroma * std::sin(hue);

    const double l = colour.lightness + 0.3963377774 * lab_a + 0.2158037573 * lab_b;
    const double m = colour.lightness - 0.1055613458 * lab_a - 0.0638541728 * lab_b;
    const double s = colour.lightness - 0.0894841775 * lab_a - 1.2914855480 * lab_b;
    const double l3 = l * l * l;
    const double m3 = m * m * m;
    const double s3 = s * s * s;

    // The result is always opaque whatever the input alpha was.
    Rgba8 result;
    result.red = linear_to_srgb(4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3);
    result.green = linear_to_srgb(-1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3);
    result.blue = linear_to_srgb(-0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3);
    result.alpha = 255;
    return result;
}

Rgba8 accent_tint(Rgba8 colour, Rgba8 accent) {
    // The unchanged colour keeps its own alpha, while every tinted result has alpha 255.
    if (accent.alpha == 0) {
        return colour;
    }
    const OkLch own = to_oklch(colour);
    const OkLch system = to_oklch(accent);
    // When the accent is grey its chroma is near zero and its hue 0, so the result is close to a
    // grey of the colour's own lightness.
    return from_oklch(
        OkLch{std::clamp(own.lightness, 0.0, 1.0), std::max(system.chroma, 0.0), system.hue});
}

}  // namespace zarn
