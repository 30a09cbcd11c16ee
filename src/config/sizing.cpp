/*
 * Computes the virtual display's pixel size from a reference display's horizontal pixel density
 * and a target display's physical width. calculate_sizing_plan checks the request and converts
 * both geometries to displayed millimetres with physical_size_mm. It turns density times target
 * width into a wanted width, and aligned_aspect_size then finds the smallest aligned size with the
 * target's exact aspect ratio. The scale strategies re-run that search with a rounded factor.
 * Errors are returned as GeometryError values, with no exceptions or shared state.
 */
#include "config/sizing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zarn {
namespace {

constexpr double kMinMm = 10.0;
constexpr double kMaxMm = 10000.0;
// The largest uint32_t as a double, which caps the wanted width.
constexpr double kMaxDimension = 4294967295.0;
// A wanted width this close to a whole number is that number: the density ratio of two equal
// displays can land an ulp above it, which would otherwise take the ceiling one step too far.
constexpr double kWholeNumberTolerance = 1e-6;

std::unexpected<GeometryError> fail(std::string message) {
    return std::unexpected(GeometryError{std::move(message)});
}

std::unexpected<GeometryError> pixel_error(std::string_view name) {
    return fail(std::string(name) + " pixel dimensions must be non-zero");
}

std::unexpected<GeometryError> range_error(std::string_view name) {
    return fail(std::string(name) + " must be finite and between 10 and 10000 mm");
}

bool within_mm_range(double value) {
    return std::isfinite(value) && value >= kMinMm && value <= kMaxMm;
}

// Euclid's algorithm. gcd(0, b) is b, and gcd(0, 0) is 0, which the caller replaces with 1.
std::uint64_t gcd(std::uint64_t a, std::uint64_t b) {
    while (b != 0) {
        std::uint64_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

// Conversion of a non-negative double to u64 that saturates instead of overflowing.
std::uint64_t saturating_u64(double value) {
    constexpr double kTwoTo64 = 18446744073709551616.0;
    // The negated comparison also catches NaN, since every comparison with NaN is false.
    if (!(value >= 0.0)) {
        return 0;
    }
    // Casting a double at or above 2^64 to uint64_t is undefined behaviour, so such values
    // saturate instead.
    if (value >= kTwoTo64) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

double snap_to_whole(double value) {
    const double whole = std::round(value);
    return std::abs(value - whole) <= kWholeNumberTolerance ? whole : value;
}

}  // namespace

// A diagonal is split along the aspect ratio, or along the pixel proportions when there is none.
// For example, 16:9 at 609.6 mm gives about 531.3 × 298.9. The range check runs on the derived
// sides, so a valid diagonal can still fail for a very elongated shape.
std::expected<std::pair<double, double>, GeometryError> physical_size_mm(
    const DisplayGeometry& geometry) {
    const PixelSize& pixels = geometry.native_pixels;
    if (pixels.width == 0 || pixels.height == 0) {
        return pixel_error("display");
    }
    if (geometry.aspect_ratio &&
        (geometry.aspect_ratio->width == 0 || geometry.aspect_ratio->height == 0)) {
        return fail("aspect ratio dimensions must be non-zero");
    }
    double width = 0.0;
    double height = 0.0;
    if (const auto* diagonal = std::get_if<DiagonalMm>(&geometry.physical)) {
        const double d = diagonal->diagonal_mm;
        if (!within_mm_range(d)) {
            return range_error("diagonal");
        }
        const double pw = geometry.aspect_ratio ? geometry.aspect_ratio->width : pixels.width;
        const double ph = geometry.aspect_ratio ? geometry.aspect_ratio->height : pixels.height;
        const double e = std::hypot(pw, ph);
        width = (pw * d) / e;
        height = (d * ph) / e;
    } else {
        const auto& dimensions = std::get<DimensionsMm>(geometry.physical);
        width = dimensions.width;
        height = dimensions.height;
    }
    // Swapping here makes .first the horizontal side as displayed, which the density calculation
    // relies on.
    if (swaps_sides(geometry.rotation)) {
        std::swap(width, height);
    }
    if (!within_mm_range(width)) {
        return range_error("physical width");
    }
    if (!within_mm_range(height)) {
        return range_error("physical height");
    }
    return std::pair{width, height};
}

// For example, target 1920×1080 reduces to 16:9 (gcd 120). A wanted width of 2000 gives k = 125
// and a size of 2000×1125, which is odd, so with alignment 2 the search moves to k = 126 and
// returns 2016×1134.
std::expected<std::pair<std::uint32_t, std::uint32_t>, GeometryError> aligned_aspect_size(
    double wanted_width, std::uint32_t target_width, std::uint32_t target_height,
    std::uint32_t alignment) {
    // The range check runs before snapping, so 0.9999995 is rejected even though it would snap to
    // 1.
    if (!std::isfinite(wanted_width) || wanted_width > kMaxDimension || wanted_width < 1.0) {
        return fail("calculated dimension is outside the supported range");
    }
    wanted_width = snap_to_whole(wanted_width);

    std::uint64_t g = gcd(target_width, target_height);
    if (g == 0) {
        g = 1;
    }
    const std::uint64_t aw = target_width / g;
    const std::uint64_t ah = target_height / g;
    std::uint64_t k = saturating_u64(std::ceil(wanted_width / static_cast<double>(aw)));
    const std::uint64_t align = alignment == 0 ? 1 : alignment;

    // Any k that is a multiple of align makes both sides multiples of align, so at most align
    // values of k are tried before returning, unless a product overflows.
    for (;;) {
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        // The compiler builtin stores the product and returns true if it wrapped in 64 bits.
        if (__builtin_mul_overflow(aw, k, &width) || __builtin_mul_overflow(ah, k, &height)) {
            return fail("calculated dimension overflowed");
        }
        if (width % align == 0 && height % align == 0) {
            // The uint32_t limit is checked only on the aligned candidate, because the returned
            // pair must fit the mode's 32-bit fields.
            if (width > std::numeric_limits<std::uint32_t>::max() ||
                height > std::numeric_limits<std::uint32_t>::max()) {
                return fail("calculated dimension overflowed");
            }
            return std::pair{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
        }
        if (k == std::numeric_limits<std::uint64_t>::max()) {
            return fail("calculated dimension overflowed");
        }
        ++k;
    }
}

std::expected<void, GeometryError> check_mode_dimensions(std::uint32_t width,
                                                         std::uint32_t height) {
    if (width == 0 || height == 0) {
        return pixel_error("calculated virtual mode");
    }
    return {};
}

// alignment & (alignment - 1) is zero only for powers of two, so 48 is rejected while 64 passes.
std::expected<SizingPlan, GeometryError> calculate_sizing_plan(const SizingRequest& request) {
    const std::uint32_t alignment = request.alignment;
    if (alignment == 0 || alignment > 256 || (alignment & (alignment - 1)) != 0) {
        return fail("alignment must be a power of two between 1 and 256");
    }
    if (request.preferred_refresh_millihz && *request.preferred_refresh_millihz == 0) {
        return fail("preferred refresh must be non-zero when present");
    }
    const DisplayGeometry& reference = request.reference;
    const DisplayGeometry& target = request.target;
    if (reference.native_pixels.width == 0 || reference.native_pixels.height == 0 ||
        target.native_pixels.width == 0 || target.native_pixels.height == 0) {
        return pixel_error("display");
    }

    // The horizontal pixel count as displayed, paired with reference_mm->first so that the density
    // is measured along one axis.
    const std::uint32_t reference_pixels = swaps_sides(reference.rotation)
                                               ? reference.native_pixels.height
                                               : reference.native_pixels.width;
    std::uint32_t tw = target.native_pixels.width;
    std::uint32_t th = target.native_pixels.height;
    if (swaps_sides(target.rotation)) {
        std::swap(tw, th);
    }

    const auto reference_mm = physical_size_mm(reference);
    if (!reference_mm) {
        return std::unexpected(reference_mm.error());
    }
    const auto target_mm = physical_size_mm(target);
    if (!target_mm) {
        return std::unexpected(target_mm.error());
    }

    // For example, 1920 px over 480 mm is 4 px/mm. Times a 600 mm target, this gives a wanted
    // width of 2400, which for a 3840×2160 target yields 2400×1350.
    const double wanted =
        (static_cast<double>(reference_pixels) / reference_mm->first) * target_mm->first;
    auto size = aligned_aspect_size(wanted, tw, th, alignment);
    if (!size) {
        return std::unexpected(size.error());
    }

    if (request.strategy != SizingStrategy::match_physical_size) {
        // The same whole width as the match above (which passed the range check): an ulp
        // below an exact half step would otherwise round the factor down.
        const double s = snap_to_whole(wanted) / static_cast<double>(tw);
        double factor = 0.0;
        if (request.strategy == SizingStrategy::rounded_scale) {
            // Continuing the example, s = 2400/3840 = 0.625. Quarter rounding gives round(2.5) ×
            // 0.25 = 0.75, so the width is 2880. Integer scaling gives round(0.625) = 1, which is
            // floored at 1.
            factor = std::max(std::round(s * 4.0) * 0.25, 0.25);
        } else {
            factor = std::max(std::round(s), 1.0);
        }
        // The match result is replaced, and alignment and the aspect ratio are applied again to
        // the scaled width.
        size = aligned_aspect_size(static_cast<double>(tw) * factor, tw, th, alignment);
        if (!size) {
            return std::unexpected(size.error());
        }
    }

    const auto [width, height] = *size;
    if (auto checked = check_mode_dimensions(width, height); !checked) {
        return std::unexpected(checked.error());
    }
    return SizingPlan{
        .virtual_width = width,
        .virtual_height = height,
        .target_width = tw,
        .target_height = th,
        .scale_x = static_cast<double>(width) / static_cast<double>(tw),
        .scale_y = static_cast<double>(height) / static_cast<double>(th),
        .preferred_refresh_millihz = request.preferred_refresh_millihz,
    };
}

}  // namespace zarn
