/*
 * Tests for mapping a point inside a target rectangle onto a source rectangle, and for turning a
 * virtual-screen point into 0..65535 absolute coordinates. Rectangles read as left, top, width,
 * height. build_point_transform checks both rectangles and returns the transform or an error
 * message. map_target_point then maps a single point, or returns nothing when the point lies
 * outside the target. The lower-level helpers rectangle_extent, saturating_add and
 * normalize_absolute are tested on the 32-bit limits where overflow could occur.
 */
#include "input/point_transform.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zarn {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(PointTransform, MapsTheMirrorOntoTheVirtualDisplayCornerToCorner) {
    // The first target pixel maps to the first source pixel and the last to the last, with
    // truncation in between. For x = 960: 960 * 3839 / 1919 is about 1920.5, truncated to 1920,
    // plus 1920 gives 3840.
    const auto t = build_point_transform({0, 0, 1920, 1080}, {1920, 0, 3840, 2160});
    ASSERT_TRUE(t);
    struct Case {
        std::int32_t x, y;
        InputPoint expected;
    };
    for (const Case& c : {Case{0, 0, {1920, 0}}, Case{960, 540, {3840, 1080}},
                          Case{1919, 1079, {5759, 2159}}, Case{1, 1, {1922, 2}}}) {
        EXPECT_EQ(map_target_point(*t, c.x, c.y), c.expected) << c.x << "," << c.y;
    }
}

TEST(PointTransform, PointsOutsideTheTargetMapToNothing) {
    // The target covers x 10..109 and y 20..69, so 110 and 70 are already outside, as are 9 and
    // 19.
    const auto t = build_point_transform({10, 20, 100, 50}, {0, 0, 200, 100});
    ASSERT_TRUE(t);
    EXPECT_EQ(map_target_point(*t, 10, 20), (InputPoint{0, 0}));
    EXPECT_EQ(map_target_point(*t, 109, 69), (InputPoint{199, 99}));
    for (auto [x, y] : {std::pair{9, 20}, {10, 19}, {110, 20}, {10, 70}, {kMin, 20}, {kMax, 20}}) {
        EXPECT_FALSE(map_target_point(*t, x, y)) << x << "," << y;
    }
    // x - left overflows 32 bits.
    const auto negative = build_point_transform({-10, 0, 100, 100}, {0, 0, 10, 10});
    ASSERT_TRUE(negative);
    EXPECT_FALSE(map_target_point(*negative, kMax, 0));
}

TEST(PointTransform, WidthOneAndSaturatingSums) {
    const auto one = build_point_transform({0, 0, 1, 1}, {5, 7, 300, 200});
    ASSERT_TRUE(one);
    EXPECT_EQ(map_target_point(*one, 0, 0), (InputPoint{5, 7}));
    // A source far right: the sum saturates instead of wrapping.
    const auto far = build_point_transform({0, 0, 2, 2}, {kMax - 5, kMin + 1, kMax, kMax});
    ASSERT_TRUE(far);
    // In x, 1 * (kMax - 1) added to kMax - 5 clamps at kMax. In y, kMax - 1 added to kMin + 1
    // gives -1 without overflow.
    EXPECT_EQ(map_target_point(*far, 1, 1), (InputPoint{kMax, kMax - 1 + kMin + 1}));
    // A larger target than source: the scale stays below the source's last pixel.
    const auto shrink = build_point_transform({0, 0, kMax, 3}, {0, 0, 2, 2});
    ASSERT_TRUE(shrink);
    // In x, (kMax - 1) * 1 / (kMax - 1) is 1 and (kMax - 2) / (kMax - 1) truncates to 0. In y, 2 *
    // 1 / 2 is 1 and 1 * 1 / 2 is 0.
    EXPECT_EQ(map_target_point(*shrink, kMax - 1, 2), (InputPoint{1, 1}));
    EXPECT_EQ(map_target_point(*shrink, kMax - 2, 1), (InputPoint{0, 0}));
}

TEST(PointTransform, RejectsEmptyAndNegativeRectanglesTargetFirst) {
    struct Case {
        TransformRect target, source;
        const char* message;
    };
    // A zero dimension is reported before a negative one: width -1 with height 0 still reads
    // "non-zero". The target is checked in full before the source, so the all-zero source in the
    // fourth case is never looked at. A negative dimension is reported as out of range.
    const Case cases[] = {
        {{0, 0, 0, 10}, {0, 0, 10, 10}, "target rectangle dimensions must be non-zero"},
        {{0, 0, 10, 0}, {0, 0, -1, 10}, "target rectangle dimensions must be non-zero"},
        {{0, 0, -1, 0}, {0, 0, 10, 10}, "target rectangle dimensions must be non-zero"},
        {{0, 0, 10, -1}, {0, 0, 0, 0}, "target rectangle dimensions exceed Win32 coordinate range"},
        {{0, 0, 10, 10}, {0, 0, 10, 0}, "source rectangle dimensions must be non-zero"},
        {{0, 0, 10, 10},
         {0, 0, -5, 10},
         "source rectangle dimensions exceed Win32 coordinate range"},
    };
    for (const Case& c : cases) {
        const auto t = build_point_transform(c.target, c.source);
        ASSERT_FALSE(t);
        EXPECT_EQ(t.error(), c.message);
    }
}

TEST(PointTransform, NormalisesOverTheVirtualScreen) {
    const VirtualScreen screen{0, 0, 5760, 2160};
    // The result is truncated, not rounded. 1920 * 65535 / 5759 is about 21848.8, which gives
    // 21848.
    EXPECT_EQ(normalize_point({1920, 0}, screen), (InputPoint{21848, 0}));
    EXPECT_EQ(normalize_point({5759, 2159}, screen), (InputPoint{65535, 65535}));
    EXPECT_EQ(normalize_point({3840, 1080}, screen), (InputPoint{43697, 32782}));
    // A screen left of the primary, clamping on both sides, widths below 2.
    EXPECT_EQ(normalize_absolute(-1280, -1280, 3200), 0);
    // 1280 pixels right of the origin across a width of 3200: 1280 * 65535 / 3199 is about
    // 26222.2, which gives 26222.
    EXPECT_EQ(normalize_absolute(0, -1280, 3200), 26222);
    EXPECT_EQ(normalize_absolute(-1281, -1280, 3200), 0);
    // The point minus the origin spans the whole 32-bit range here, yet the result only clamps to
    // the nearest end.
    EXPECT_EQ(normalize_absolute(kMax, kMin, 10), 65535);
    EXPECT_EQ(normalize_absolute(kMin, kMax, 10), 0);
    EXPECT_EQ(normalize_absolute(1, 0, 1), 65535);
    EXPECT_EQ(normalize_absolute(0, 0, 0), 0);
    EXPECT_EQ(normalize_absolute(1, 0, 2), 65535);
}

TEST(PointTransform, RectangleExtents) {
    EXPECT_EQ(rectangle_extent(1920, 5760), 3840);
    // kMax - kMin does not fit in 32 bits, so the extent clamps to kMax instead of failing.
    EXPECT_EQ(rectangle_extent(kMin, kMax), kMax);
    EXPECT_EQ(rectangle_extent(-5, -4), 1);
    // The end must be strictly greater than the start, so equal or reversed bounds are errors that
    // quote both values.
    EXPECT_EQ(rectangle_extent(10, 10).error(), "invalid rectangle extent 10..10");
    EXPECT_EQ(rectangle_extent(-3, -7).error(), "invalid rectangle extent -3..-7");
    EXPECT_EQ(saturating_add(kMax, 1), kMax);
    EXPECT_EQ(saturating_add(kMin, -1), kMin);
    EXPECT_EQ(saturating_add(5, -7), -2);
}

}  // namespace
}  // namespace zarn
