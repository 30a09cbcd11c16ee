#pragma once

#include <cstdint>

namespace zarn {

// An sRGB colour with 8-bit channels and alpha.
struct Rgba8 {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// A colour in the OkLCh space: lightness 0..1, chroma >= 0, hue in degrees 0..360.
struct OkLch {
    double lightness = 0.0;
    double chroma = 0.0;
    double hue = 0.0;
};

// sRGB (alpha ignored) to OkLCh; the hue is 0 when the chroma is below 0.00001.
OkLch to_oklch(Rgba8 colour);

// OkLCh to opaque sRGB, each channel rounded and clamped to 0..255.
Rgba8 from_oklch(OkLch colour);

// The colour with its own lightness (clamped to 0..1) and the accent's chroma and hue, opaque.
// An accent with alpha 0 means the system reports none: the colour comes back unchanged.
Rgba8 accent_tint(Rgba8 colour, Rgba8 accent);

}  // namespace zarn
