#pragma once
// A CPU reference of the scaling shader in double precision, and the test images it runs on.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zarn::testing {

using Rgba = std::array<double, 4>;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;  // row by row

    // Clamp addressing, as the sampler has.
    [[nodiscard]] const Rgba& at(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

// Bilinear read at texture coordinates u, v of one mip level with clamp addressing.
inline Rgba bilinear(const Image& image, double u, double v) {
    const double x = u * image.width - 0.5;
    const double y = v * image.height - 0.5;
    const double x0 = std::floor(x);
    const double y0 = std::floor(y);
    const double fx = x - x0;
    const double fy = y - y0;
    const int ix = static_cast<int>(x0);
    const int iy = static_cast<int>(y0);
    Rgba out{};
    for (int c = 0; c < 4; ++c) {
        const double top = image.at(ix, iy)[c] * (1 - fx) + image.at(ix + 1, iy)[c] * fx;
        const double bottom = image.at(ix, iy + 1)[c] * (1 - fx) + image.at(ix + 1, iy + 1)[c] * fx;
        out[c] = top * (1 - fy) + bottom * fy;
    }
    return out;
}

struct AxisArea {
    double position[2];
    double weight[2];
};

inline AxisArea area_axis(double first, double last, double extent) {
    const double base = std::floor(first);
    auto cover = [&](double k) {
        return std::max(0.0, std::min(last, base + k + 1) - std::max(first, base + k));
    };
    const double span = last - first;
    const double c0 = cover(0) / span;
    const double c1 = cover(1) / span;
    const double c2 = cover(2) / span;
    AxisArea axis{};
    axis.weight[0] = c0 + c1;
    axis.weight[1] = c2;
    const double blend = axis.weight[0] > 0.0 ? c1 / axis.weight[0] : 0.0;
    axis.position[0] = (base + 0.5 + blend) / extent;
    axis.position[1] = (base + 2.5) / extent;
    return axis;
}

// The shader's colour of target pixel x, y; `fringe` false leaves out the fringe step.
inline Rgba scaled_pixel(const Image& source, int target_width, int target_height, int x, int y,
                         bool fringe = true) {
    const double sx = static_cast<double>(source.width) / target_width;
    const double sy = static_cast<double>(source.height) / target_height;
    const bool area = sx > 1.0001 && source.width <= 2 * target_width && sy > 1.0001 &&
                      source.height <= 2 * target_height;
    if (!area) {
        return bilinear(source, (x + 0.5) / target_width, (y + 0.5) / target_height);
    }
    const AxisArea ax = area_axis(x * sx, (x + 1) * sx, source.width);
    const AxisArea ay = area_axis(y * sy, (y + 1) * sy, source.height);
    Rgba color{};
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const Rgba s = bilinear(source, ax.position[i], ay.position[j]);
            for (int c = 0; c < 4; ++c) {
                color[c] += s[c] * ax.weight[i] * ay.weight[j];
            }
        }
    }
    if (!fringe) {
        return color;
    }
    const double cu = (x + 0.5) / target_width;
    const double cv = (y + 0.5) / target_height;
    const double half = 0.5 / source.width;
    const Rgba left = bilinear(source, cu - half, cv);
    const Rgba right = bilinear(source, cu + half, cv);
    double low[3];
    for (int c = 0; c < 3; ++c) {
        low[c] = (left[c] + 2.0 * color[c] + right[c]) * 0.25;
    }
    const double w[3] = {0.2126, 0.7152, 0.0722};
    const double area_luma = color[0] * w[0] + color[1] * w[1] + color[2] * w[2];
    const double low_luma = low[0] * w[0] + low[1] * w[1] + low[2] * w[2];
    double area_chroma[3];
    double low_chroma[3];
    double delta = 0;
    for (int c = 0; c < 3; ++c) {
        area_chroma[c] = color[c] - area_luma;
        low_chroma[c] = low[c] - low_luma;
        delta += (area_chroma[c] - low_chroma[c]) * (area_chroma[c] - low_chroma[c]);
    }
    delta = std::sqrt(delta);
    const double saturation =
        std::max({low[0], low[1], low[2]}) - std::min({low[0], low[1], low[2]});
    const double t = std::clamp((saturation - 0.04) / (0.18 - 0.04), 0.0, 1.0);
    const double neutral = 1.0 - t * t * (3 - 2 * t);
    const double gate = std::clamp(delta * 8.0, 0.0, 1.0) * neutral * 0.85;
    for (int c = 0; c < 3; ++c) {
        const double chroma = area_chroma[c] + gate * (low_chroma[c] - area_chroma[c]);
        color[c] = std::clamp(area_luma + chroma, 0.0, 1.0);
    }
    return color;
}

inline std::uint8_t to_byte(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

inline std::uint32_t pattern_hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Gradients, hard edges (a checker of 3-pixel cells) and noise, with a varying alpha.
inline Image test_pattern(int width, int height) {
    Image image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t h = pattern_hash(static_cast<std::uint32_t>(y * 7919 + x));
            const bool cell = ((x / 3) + (y / 3)) % 2 == 0;
            const double r = static_cast<double>(x) / width;
            const double g = cell ? 0.9 : 0.1;
            const double b = (h & 0xFF) / 255.0;
            const double a = 0.5 + 0.5 * static_cast<double>(y) / height;
            image.pixels.push_back({r, g, b, a});
        }
    }
    return image;
}

struct Difference {
    int steps = 0;  // in 8-bit steps
    int x = 0;
    int y = 0;
    int channel = 0;
};

// The largest difference between a drawn picture and the reference's scaling of `source`.
inline Difference worst_difference(const Image& source, const Image& drawn) {
    const int width = drawn.width;
    const int height = drawn.height;
    Difference worst;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba want = scaled_pixel(source, width, height, x, y);
            const Rgba& got = drawn.pixels[static_cast<std::size_t>(y) * width + x];
            for (int c = 0; c < 4; ++c) {
                const int steps = std::abs(to_byte(want[c]) - to_byte(got[c]));
                if (steps > worst.steps) {
                    worst = {steps, x, y, c};
                }
            }
        }
    }
    return worst;
}

}  // namespace zarn::testing
