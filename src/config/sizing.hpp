#pragma once
// Geometry records and the sizing calculation: from a reference display's pixel density and a
// target display's geometry, the pixel size of the virtual display shown on the target.
//
// Every record is a plain value; nothing checks its contents when it is built. All rules are
// enforced by calculate_sizing_plan, which is pure (no state, files, system calls or clock).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zarn {

// Native pixel counts, in the display's unrotated orientation.
struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Proportions such as 16 and 9, in the display's unrotated orientation.
struct AspectRatio {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const AspectRatio&, const AspectRatio&) = default;
};

// Physical width and height in millimetres, unrotated orientation.
struct DimensionsMm {
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const DimensionsMm&, const DimensionsMm&) = default;
};

// Physical diagonal in millimetres.
struct DiagonalMm {
    double diagonal_mm = 0.0;
    friend bool operator==(const DiagonalMm&, const DiagonalMm&) = default;
};

using PhysicalMeasurement = std::variant<DimensionsMm, DiagonalMm>;

// Orientation in quarter turns; deg90 and deg270 swap the sides.
enum class Rotation { deg0, deg90, deg180, deg270 };

[[nodiscard]] constexpr bool swaps_sides(Rotation rotation) {
    return rotation == Rotation::deg90 || rotation == Rotation::deg270;
}

struct DisplayGeometry {
    PixelSize native_pixels;
    PhysicalMeasurement physical;
    std::optional<AspectRatio> aspect_ratio;  // splits a diagonal into sides
    Rotation rotation = Rotation::deg0;
    friend bool operator==(const DisplayGeometry&, const DisplayGeometry&) = default;
};

enum class SizingStrategy { match_physical_size, rounded_scale, integer_scale };

struct SizingRequest {
    DisplayGeometry reference;  // whose pixel density the virtual display reproduces
    DisplayGeometry target;     // the physical display that shows the virtual display
    SizingStrategy strategy = SizingStrategy::match_physical_size;
    std::uint32_t alignment = 2;
    std::optional<std::uint32_t> preferred_refresh_millihz;
    friend bool operator==(const SizingRequest&, const SizingRequest&) = default;
};

struct SizingPlan {
    std::uint32_t virtual_width = 0;  // the mode requested for the virtual display
    std::uint32_t virtual_height = 0;
    std::uint32_t target_width = 0;  // the target's native pixels as displayed (rotation applied)
    std::uint32_t target_height = 0;
    double scale_x = 0.0;                                    // virtual_width / target_width
    double scale_y = 0.0;                                    // virtual_height / target_height
    std::optional<std::uint32_t> preferred_refresh_millihz;  // copied from the request
    friend bool operator==(const SizingPlan&, const SizingPlan&) = default;
};

struct GeometryError {
    std::string message;
    [[nodiscard]] const std::string& display() const { return message; }
    friend bool operator==(const GeometryError&, const GeometryError&) = default;
};

// The virtual display's size for a request, or the first rule the request breaks.
[[nodiscard]] std::expected<SizingPlan, GeometryError> calculate_sizing_plan(
    const SizingRequest& request);

// The steps of the calculation, exposed for their own tests.

// (horizontal, vertical) millimetres as displayed.
[[nodiscard]] std::expected<std::pair<double, double>, GeometryError> physical_size_mm(
    const DisplayGeometry& geometry);

// The smallest size with exactly the target's reduced aspect ratio whose width is not below
// `wanted_width` and whose sides are multiples of `alignment`. A wanted width within 1e-6 of a
// whole number is first taken as that number, so 1920.0000005 and 1919.9999995 both ask for
// 1920 (and the width may thus be a millionth below the wanted one).
[[nodiscard]] std::expected<std::pair<std::uint32_t, std::uint32_t>, GeometryError>
aligned_aspect_size(double wanted_width, std::uint32_t target_width, std::uint32_t target_height,
                    std::uint32_t alignment);

[[nodiscard]] std::expected<void, GeometryError> check_mode_dimensions(std::uint32_t width,
                                                                       std::uint32_t height);

}  // namespace zarn
