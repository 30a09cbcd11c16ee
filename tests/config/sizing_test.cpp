/*
 * Checks calculate_sizing_plan and the smaller steps it is tested alongside: physical_size_mm,
 * aligned_aspect_size and check_mode_dimensions. Two parameterised suites drive it. PlanTest feeds
 * requests that must plan a given virtual size and checks the target size and scales that come
 * with it. PlanErrorTest feeds requests that must fail with an exact message, and several cases
 * break more than one rule to fix which one is reported. Builders assemble DisplayGeometry and
 * SizingRequest values so each case reads as pixels, millimetres, strategy and alignment; plain
 * tests then cover refresh pass-through, repeatability, rotation, diagonal splitting and the
 * aligned search's tolerance and 32-bit limits.
 */
#include "config/sizing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace zarn {
namespace {

// NaN and infinity feed the millimetre and width range checks, which reject any value that is not
// finite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// With no aspect ratio the diagonal is split by the pixel counts: 3840 x 2160 at 685.8 mm gives
// about 597.7 mm of width, since the pixel diagonal is about 4405.8.
DisplayGeometry diagonal(std::uint32_t width, std::uint32_t height, double mm,
                         Rotation rotation = Rotation::deg0) {
    return {{width, height}, DiagonalMm{mm}, std::nullopt, rotation};
}

// Both physical sides given directly, so no diagonal split takes place.
DisplayGeometry dimensions(std::uint32_t width, std::uint32_t height, double width_mm,
                           double height_mm, Rotation rotation = Rotation::deg0) {
    return {{width, height}, DimensionsMm{width_mm, height_mm}, std::nullopt, rotation};
}

// An explicit ratio replaces the pixel counts when a diagonal is split into sides.
DisplayGeometry with_ratio(DisplayGeometry geometry, std::uint32_t width, std::uint32_t height) {
    geometry.aspect_ratio = AspectRatio{width, height};
    return geometry;
}

// Alignment 2 and no preferred refresh unless a case says otherwise.
SizingRequest request(DisplayGeometry reference, DisplayGeometry target,
                      SizingStrategy strategy = SizingStrategy::match_physical_size,
                      std::uint32_t alignment = 2) {
    return {reference, target, strategy, alignment, std::nullopt};
}

// 3840 px over about 597.7 mm, carried over the target's 597 mm, asks for about 3835.33 px, which
// the aligned search lifts to 3840 x 2160, a scale of 1.5 on the 2560 px target.
const DisplayGeometry kUhd27 = diagonal(3840, 2160, 685.8);
// The density ratio against kUhd27 is just under 1.5, so rounded_scale keeps 1.5 while
// integer_scale rounds it down to 1 and plans 2560 x 1440.
const DisplayGeometry kQhd = dimensions(2560, 1440, 597, 336);

// One expected plan: the request, the virtual size it must give and the name used as the test
// suffix.
struct PlanCase {
    std::string name;
    SizingRequest request;
    std::uint32_t width;
    std::uint32_t height;
};

// Lets GoogleTest print a failing parameter as its name instead of as raw bytes.
void PrintTo(const PlanCase& c, std::ostream* out) {
    *out << c.name;
}

class PlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, PlansTheExpectedSize) {
    const PlanCase& c = GetParam();
    auto plan = calculate_sizing_plan(c.request);
    // On failure the error's message is printed before the test stops.
    ASSERT_TRUE(plan.has_value()) << plan.error().message;
    EXPECT_EQ(plan->virtual_width, c.width);
    EXPECT_EQ(plan->virtual_height, c.height);
    // The plan's target size is the native size as displayed, so rotations that swap sides trade
    // width and height.
    std::uint32_t tw = c.request.target.native_pixels.width;
    std::uint32_t th = c.request.target.native_pixels.height;
    if (swaps_sides(c.request.target.rotation)) {
        std::swap(tw, th);
    }
    EXPECT_EQ(plan->target_width, tw);
    EXPECT_EQ(plan->target_height, th);
    // Exact comparison: each scale must be the virtual side divided by the target side with no
    // other rounding, and both axes agree because every expected size keeps the target's aspect.
    EXPECT_EQ(plan->scale_x, static_cast<double>(c.width) / tw);
    EXPECT_EQ(plan->scale_y, static_cast<double>(c.height) / th);
    EXPECT_EQ(plan->scale_x, plan->scale_y);
}

using enum SizingStrategy;

// Names become the test names, so each must be unique. MatchAlignment8SearchesUp asks for 1920 x
// 812.8 / 396.24, about 3938.5 px; 16:9 sides are 16k by 9k and both must be multiples of 8, so k
// is a multiple of 8 and the first fit is 3968 x 2232, while rounded_scale first rounds 3938.5 /
// 3840, about 1.03, to 1. 1366 x 768 reduces to 683:384, so alignment 8 needs 5464 x 3072 under
// every strategy and alignment 1 or 2 keeps 1366 x 768. Alignment256 needs k a multiple of 256:
// 4096 x 2304.
INSTANTIATE_TEST_SUITE_P(
    Sizing, PlanTest,
    testing::Values(
        // Worked examples.
        PlanCase{"MatchUhdOnQhd", request(kUhd27, kQhd), 3840, 2160},
        PlanCase{"RoundedUhdOnQhd", request(kUhd27, kQhd, rounded_scale), 3840, 2160},
        PlanCase{"IntegerUhdOnQhd", request(kUhd27, kQhd, integer_scale), 2560, 1440},
        PlanCase{"MatchAlignment8SearchesUp",
                 request(diagonal(1920, 1080, 396.24), diagonal(3840, 2160, 812.8),
                         match_physical_size, 8),
                 3968, 2232},
        PlanCase{
            "RoundedAlignment8",
            request(diagonal(1920, 1080, 396.24), diagonal(3840, 2160, 812.8), rounded_scale, 8),
            3840, 2160},
        PlanCase{"OddRatioAlignment8",
                 request(dimensions(1366, 768, 256, 144), dimensions(1366, 768, 256, 144),
                         match_physical_size, 8),
                 5464, 3072},
        PlanCase{"OddRatioAlignment8Rounded",
                 request(dimensions(1366, 768, 256, 144), dimensions(1366, 768, 256, 144),
                         rounded_scale, 8),
                 5464, 3072},
        PlanCase{"OddRatioAlignment8Integer",
                 request(dimensions(1366, 768, 256, 144), dimensions(1366, 768, 256, 144),
                         integer_scale, 8),
                 5464, 3072},
        PlanCase{"OddRatioAlignment1",
                 request(dimensions(1366, 768, 256, 144), dimensions(1366, 768, 256, 144),
                         match_physical_size, 1),
                 1366, 768},
        PlanCase{"OddRatioAlignment2",
                 request(dimensions(1366, 768, 256, 144), dimensions(1366, 768, 256, 144)), 1366,
                 768},
        // Same density on both sides: the ratio lands an ulp above 1920 and must not take
        // the ceiling one step further (1952 x 1098).
        PlanCase{"EqualDisplaysPlanTheirOwnSize",
                 request(diagonal(1920, 1080, 685.8), diagonal(1920, 1080, 685.8)), 1920, 1080},
        PlanCase{"EqualDisplaysAlignment8",
                 request(diagonal(1920, 1080, 685.8), diagonal(1920, 1080, 685.8),
                         match_physical_size, 8),
                 1920, 1080},
        // Rotation: the target's sides and millimetres are swapped.
        PlanCase{"RotatedTarget",
                 request(kUhd27, dimensions(2160, 3840, 336, 597, Rotation::deg90)), 3840, 2160},
        PlanCase{"Deg270Target",
                 request(kUhd27, dimensions(1440, 2560, 336, 597, Rotation::deg270)), 3840, 2160},
        PlanCase{"Deg180TargetKeepsSides",
                 request(kUhd27, dimensions(2560, 1440, 597, 336, Rotation::deg180)), 3840, 2160},
        PlanCase{"RotatedReferenceUsesItsHeightAsWidth",
                 request(dimensions(2160, 3840, 336, 597, Rotation::deg90), kQhd), 3840, 2160},
        PlanCase{"RotatedDiagonalReference",
                 request(diagonal(2160, 3840, 685.8, Rotation::deg90), kQhd), 3840, 2160},
        // Aspect ratio splits the diagonal instead of the pixel counts.
        PlanCase{"AspectRatioSplitsDiagonal",
                 request(with_ratio(diagonal(3840, 2160, 685.8), 16, 9), kQhd), 3840, 2160},
        // Strategy factors: s = 0.1 gives 0.25, s = 0.4 gives 1 under integer_scale, s = 2.5
        // gives 3 under integer_scale and stays 2.5 under rounded_scale.
        PlanCase{"RoundedScaleFloorsAtQuarter",
                 request(dimensions(256, 144, 597, 336), kQhd, rounded_scale), 640, 360},
        PlanCase{"IntegerScaleFloorsAtOne",
                 request(dimensions(1024, 576, 597, 336), kQhd, integer_scale), 2560, 1440},
        PlanCase{"IntegerScaleRoundsHalfUp",
                 request(dimensions(6400, 3600, 597, 336), kQhd, integer_scale), 7680, 4320},
        PlanCase{"RoundedScaleKeepsHalf",
                 request(dimensions(6400, 3600, 597, 336), kQhd, rounded_scale), 6400, 3600},
        PlanCase{"RoundedScaleQuarterSteps",
                 request(dimensions(3200, 1800, 597, 336), kQhd, rounded_scale), 3200, 1800},
        // The density ratio lands an ulp below an exact half step (2880 px over 597 mm gives
        // 2879.9999999999995): the whole width rounds the step up, as 1.125 x 4 = 4.5 does.
        PlanCase{"RoundedScaleHalfStepBelowWholeWidth",
                 request(dimensions(2880, 1620, 597, 336), kQhd, rounded_scale), 3200, 1800},
        PlanCase{"IntegerScaleHalfBelowWholeWidth",
                 request(dimensions(6400, 3600, 531.36, 298.89),
                         dimensions(2560, 1440, 531.36, 298.89), integer_scale),
                 7680, 4320},
        // Bounds of the millimetre range are accepted; alignment bounds too.
        PlanCase{"TenAndTenThousandMillimetres",
                 request(dimensions(1000, 1000, 10, 10000), dimensions(1000, 1000, 10000, 10)),
                 1000000, 1000000},
        PlanCase{"Alignment1", request(kUhd27, kQhd, match_physical_size, 1), 3840, 2160},
        PlanCase{"Alignment256", request(kUhd27, kQhd, match_physical_size, 256), 4096, 2304}),
    [](const testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

// One expected failure: the request and the exact message it must produce.
struct ErrorCase {
    std::string name;
    SizingRequest request;
    std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class PlanErrorTest : public testing::TestWithParam<ErrorCase> {};

// The message field and display() must both give the expected text.
TEST_P(PlanErrorTest, FailsWithTheFirstBrokenRule) {
    const ErrorCase& c = GetParam();
    auto plan = calculate_sizing_plan(c.request);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error().message, c.message);
    EXPECT_EQ(plan.error().display(), c.message);
}

// The valid UHD-on-QHD request with only the alignment changed, so alignment is the one rule
// broken.
SizingRequest with_alignment(std::uint32_t alignment) {
    return request(kUhd27, kQhd, match_physical_size, alignment);
}

// The valid request with only the preferred refresh changed.
SizingRequest with_refresh(std::optional<std::uint32_t> refresh) {
    SizingRequest r = request(kUhd27, kQhd);
    r.preferred_refresh_millihz = refresh;
    return r;
}

// Messages expected by several cases.
const std::string kAlignment = "alignment must be a power of two between 1 and 256";
const std::string kDisplayPixels = "display pixel dimensions must be non-zero";
const std::string kOutside = "calculated dimension is outside the supported range";

// Cases breaking two rules show which wins: a bad alignment beats zero pixels, zero reference
// pixels beat the target's 5 mm diagonal, and the reference's 5 mm width beats the target's 5 mm
// height. A 12 mm 16:9 diagonal splits into about 10.5 x 5.9 mm, so only the height fails; the
// rotated target's stored 9 mm becomes its displayed width. 1 px over 10000 mm carried over 10 mm
// asks for 0.001 px; 1000 px/mm over 10000 mm gives a width of 10000000 and a 1:1000 height of
// 10^10, beyond 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Sizing, PlanErrorTest,
    testing::Values(
        ErrorCase{"Alignment0", with_alignment(0), kAlignment},
        ErrorCase{"Alignment3", with_alignment(3), kAlignment},
        ErrorCase{"Alignment12", with_alignment(12), kAlignment},
        ErrorCase{"Alignment257", with_alignment(257), kAlignment},
        ErrorCase{"Alignment512", with_alignment(512), kAlignment},
        ErrorCase{"AlignmentBeforeEverythingElse",
                  request(diagonal(0, 0, 1), diagonal(0, 0, 1), match_physical_size, 3),
                  kAlignment},
        ErrorCase{"ZeroRefresh", with_refresh(0u),
                  "preferred refresh must be non-zero when present"},
        ErrorCase{"ZeroReferencePixelsBeforeBadTargetDiagonal",
                  request(diagonal(0, 1080, 600), diagonal(1920, 1080, 5)), kDisplayPixels},
        ErrorCase{"ZeroPixelsOnBothSides", request(diagonal(1920, 0, 600), diagonal(0, 1080, 600)),
                  kDisplayPixels},
        ErrorCase{"ZeroTargetPixels", request(kUhd27, dimensions(2560, 0, 597, 336)),
                  kDisplayPixels},
        ErrorCase{"ZeroAspectRatioWithDimensions", request(kUhd27, with_ratio(kQhd, 16, 0)),
                  "aspect ratio dimensions must be non-zero"},
        ErrorCase{"DiagonalTooSmall", request(diagonal(1920, 1080, 9.5), kQhd),
                  "diagonal must be finite and between 10 and 10000 mm"},
        ErrorCase{"DiagonalNaN", request(kUhd27, diagonal(1920, 1080, kNaN)),
                  "diagonal must be finite and between 10 and 10000 mm"},
        ErrorCase{"SmallDiagonalGivesShortHeight",
                  request(with_ratio(diagonal(1920, 1080, 12), 16, 9), kQhd),
                  "physical height must be finite and between 10 and 10000 mm"},
        ErrorCase{"WidthBelowTen", request(kUhd27, dimensions(2560, 1440, 9.999, 336)),
                  "physical width must be finite and between 10 and 10000 mm"},
        ErrorCase{"WidthAboveTenThousand", request(kUhd27, dimensions(2560, 1440, 10000.001, 336)),
                  "physical width must be finite and between 10 and 10000 mm"},
        ErrorCase{"HeightInfinite", request(kUhd27, dimensions(2560, 1440, 597, kInfinity)),
                  "physical height must be finite and between 10 and 10000 mm"},
        ErrorCase{"WidthNaN", request(kUhd27, dimensions(2560, 1440, kNaN, 336)),
                  "physical width must be finite and between 10 and 10000 mm"},
        ErrorCase{"ReferenceCheckedBeforeTarget",
                  request(dimensions(2560, 1440, 5, 336), dimensions(2560, 1440, 597, 5)),
                  "physical width must be finite and between 10 and 10000 mm"},
        ErrorCase{"RotatedTargetStoredHeightIsItsWidth",
                  request(kUhd27, dimensions(1440, 2560, 597, 9, Rotation::deg90)),
                  "physical width must be finite and between 10 and 10000 mm"},
        ErrorCase{"WantedBelowOnePixel",
                  request(dimensions(1, 1, 10000, 10000), dimensions(100, 100, 10, 10)), kOutside},
        ErrorCase{
            "WantedAboveU32",
            request(dimensions(4294967295u, 1000, 10, 10), dimensions(100, 100, 10000, 10000)),
            kOutside},
        ErrorCase{"OutOfRangeMatchFailsRoundedToo",
                  request(dimensions(4294967295u, 1000, 10, 10), dimensions(100, 100, 10000, 10000),
                          rounded_scale),
                  kOutside},
        ErrorCase{
            "OutOfRangeMatchFailsIntegerToo",
            request(dimensions(1, 1, 10000, 10000), dimensions(100, 100, 10, 10), integer_scale),
            kOutside},
        ErrorCase{"HeightOverflows",
                  request(dimensions(10000, 10000, 10, 10), dimensions(1, 1000, 10000, 10000)),
                  "calculated dimension overflowed"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// The preferred refresh is passed through unchanged, and its absence stays absent.
TEST(SizingPlan, PreferredRefreshIsCopiedOrLeftAbsent) {
    auto absent = calculate_sizing_plan(with_refresh(std::nullopt));
    ASSERT_TRUE(absent.has_value());
    EXPECT_FALSE(absent->preferred_refresh_millihz.has_value());
    auto present = calculate_sizing_plan(with_refresh(60000u));
    ASSERT_TRUE(present.has_value());
    EXPECT_EQ(present->preferred_refresh_millihz, 60000u);
}

// The plan depends on its request alone: the same request after another one in between gives
// the same plan, field for field.
TEST(SizingPlan, SameRequestGivesSamePlan) {
    const SizingRequest r = request(kUhd27, kQhd, rounded_scale);
    const auto first = calculate_sizing_plan(r);
    ASSERT_TRUE(first.has_value());
    // Sides and strategy swapped; checked to give a different plan so the repeat cannot match
    // merely by echoing the last result.
    const auto other = calculate_sizing_plan(request(kQhd, kUhd27, integer_scale));
    ASSERT_TRUE(other.has_value());
    ASSERT_NE(other, first);
    const auto again = calculate_sizing_plan(r);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->virtual_width, 3840u);
    EXPECT_EQ(again->virtual_height, 2160u);
    EXPECT_EQ(again->target_width, 2560u);
    EXPECT_EQ(again->target_height, 1440u);
    // 3840 / 2560 under rounded_scale.
    EXPECT_EQ(again->scale_x, 1.5);
    EXPECT_EQ(again->scale_y, 1.5);
    EXPECT_EQ(again->preferred_refresh_millihz, first->preferred_refresh_millihz);
    EXPECT_EQ(again, first);
}

// physical_size_mm reports sides as displayed: 336 x 597 stored at 90 degrees reads 597 x 336.
TEST(PhysicalSize, RotationSwapsTheSidesAsDisplayed) {
    auto upright = physical_size_mm(dimensions(1440, 2560, 336, 597, Rotation::deg90));
    ASSERT_TRUE(upright.has_value());
    EXPECT_EQ(*upright, std::pair(597.0, 336.0));
    // The 3:4 ratio overrides the square pixel counts: 500 mm is the long side of a 3-4-5
    // triangle, so the sides are 300 x 400 mm; EXPECT_DOUBLE_EQ allows for the square root's
    // rounding.
    auto split = physical_size_mm(with_ratio(diagonal(1000, 1000, 500), 3, 4));
    ASSERT_TRUE(split.has_value());
    EXPECT_DOUBLE_EQ(split->first, 300.0);
    EXPECT_DOUBLE_EQ(split->second, 400.0);
}

TEST(AlignedAspectSize, SearchesForTheFirstAlignedMultiple) {
    EXPECT_EQ(aligned_aspect_size(3835.33, 2560, 1440, 2), std::pair(3840u, 2160u));
    EXPECT_EQ(aligned_aspect_size(1366, 1366, 768, 8), std::pair(5464u, 3072u));
    EXPECT_EQ(aligned_aspect_size(1.0, 1, 1, 1), std::pair(1u, 1u));
    // Within 1e-6 of a whole number counts as that number; further away it does not.
    EXPECT_EQ(aligned_aspect_size(1920.0000005, 1920, 1080, 2), std::pair(1920u, 1080u));
    EXPECT_EQ(aligned_aspect_size(1919.9999995, 1920, 1080, 2), std::pair(1920u, 1080u));
    // 1920.00001 is past the tolerance, so the next 16:9 size with even sides, 1952 x 1098, is
    // taken.
    EXPECT_EQ(aligned_aspect_size(1920.00001, 1920, 1080, 2), std::pair(1952u, 1098u));
}

TEST(AlignedAspectSize, RejectsWidthsOutsideTheRange) {
    // Below 1, zero, negative, 2^32, NaN and infinity all give the out-of-range error rather than
    // a size.
    for (double wanted : {0.999999, 0.0, -5.0, 4294967296.0, kNaN, kInfinity}) {
        auto size = aligned_aspect_size(wanted, 16, 9, 2);
        ASSERT_FALSE(size.has_value()) << wanted;
        EXPECT_EQ(size.error().message, kOutside);
    }
    // The largest 32-bit width itself is accepted at 1:1 with alignment 1.
    auto top = aligned_aspect_size(4294967295.0, 1, 1, 1);
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(*top, std::pair(4294967295u, 4294967295u));
    // The next aligned multiple of the largest width no longer fits in 32 bits.
    auto over = aligned_aspect_size(4294967295.0, 1, 1, 2);
    ASSERT_FALSE(over.has_value());
    // Overflow has its own message, distinct from the out-of-range one.
    EXPECT_EQ(over.error().message, "calculated dimension overflowed");
}

// A side of 1 passes; either side zero fails with the same message.
TEST(CheckModeDimensions, RefusesAZeroSide) {
    EXPECT_TRUE(check_mode_dimensions(1, 1).has_value());
    for (auto [w, h] : {std::pair(0u, 5u), std::pair(5u, 0u)}) {
        auto checked = check_mode_dimensions(w, h);
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error().message,
                  "calculated virtual mode pixel dimensions must be non-zero");
    }
    // A zero target side reaches the last guard through the search.
    auto size = aligned_aspect_size(100.0, 0, 0, 2);
    ASSERT_TRUE(size.has_value());
    EXPECT_FALSE(check_mode_dimensions(size->first, size->second).has_value());
}

}  // namespace
}  // namespace zarn
