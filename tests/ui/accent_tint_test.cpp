#include "quick-access/accent_tint.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zarn {
namespace {

Rgba8 rgb(unsigned value) {
    return Rgba8{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                 static_cast<std::uint8_t>(value), 255};
}

double hue_distance(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}

TEST(AccentTint, NoAccentLeavesTheColourUnchanged) {
    const Rgba8 none{0, 120, 212, 0};
    EXPECT_EQ(accent_tint(rgb(0x6750A4), none), rgb(0x6750A4));
    EXPECT_EQ(accent_tint(Rgba8{1, 2, 3, 128}, none), (Rgba8{1, 2, 3, 128}));
}

TEST(AccentTint, KnownOkLchValues) {
    const OkLch white = to_oklch(rgb(0xFFFFFF));
    EXPECT_NEAR(white.lightness, 1.0, 1e-4);
    EXPECT_EQ(white.hue, 0.0);  // achromatic: no hue

    const OkLch red = to_oklch(rgb(0xFF0000));
    EXPECT_NEAR(red.lightness, 0.62796, 1e-4);
    EXPECT_NEAR(red.chroma, 0.25768, 1e-4);
    EXPECT_NEAR(red.hue, 29.234, 1e-2);

    const OkLch blue = to_oklch(rgb(0x0000FF));
    EXPECT_NEAR(blue.hue, 264.052, 1e-2);  // atan2 below zero is brought into 0..360
}

TEST(AccentTint, RoundTripThroughOkLch) {
    for (const unsigned value :
         {0x6750A4u, 0xD0BCFFu, 0x1C1B1Fu, 0xE8DEF8u, 0x000000u, 0xB6F2C2u}) {
        EXPECT_EQ(from_oklch(to_oklch(rgb(value))), rgb(value)) << std::hex << value;
    }
}

// A tinted colour keeps its own lightness and takes the accent's hue and chroma.
TEST(AccentTint, KeepsLightnessTakesHueAndChroma) {
    const Rgba8 accent = rgb(0x2E7D32);  // a green within reach at this lightness
    const Rgba8 tinted = accent_tint(rgb(0x6750A4), accent);
    const OkLch result = to_oklch(tinted);
    EXPECT_NEAR(result.lightness, to_oklch(rgb(0x6750A4)).lightness, 0.005);
    EXPECT_LT(hue_distance(result.hue, to_oklch(accent).hue), 1.5);
    EXPECT_NEAR(result.chroma, to_oklch(accent).chroma, 0.005);
    EXPECT_EQ(tinted.alpha, 255);
}

TEST(AccentTint, TintingWithItselfIsTheColour) {
    EXPECT_EQ(accent_tint(rgb(0x6750A4), rgb(0x6750A4)), rgb(0x6750A4));
}

// Out-of-gamut results are clamped per channel, never wrapped.
TEST(AccentTint, OutOfGamutChannelsAreClamped) {
    const Rgba8 tinted = accent_tint(rgb(0xFFFFFF), rgb(0x0000FF));
    EXPECT_EQ(tinted.alpha, 255);
    EXPECT_GT(tinted.blue, 200);
    const Rgba8 dark = accent_tint(rgb(0x000000), rgb(0xFF00FF));
    EXPECT_LE(dark.red, 40);
    EXPECT_LE(dark.green, 40);
}

}  // namespace
}  // namespace zarn
