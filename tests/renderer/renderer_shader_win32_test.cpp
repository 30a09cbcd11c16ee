#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "renderer/d3d_test_support_win32.hpp"
#include "renderer/draw_worker_win32.hpp"
#include "renderer/scaling_reference.hpp"
#include "renderer/scaling_shader.hpp"

namespace zarn {
namespace {

using testing::Image;
using testing::Rgba;
using testing::test_pattern;
using testing::to_byte;

struct Gpu {
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    ScalingDraw draw;
};

// Each test builds its own device and draw in SetUp: a failure there fails the test, where one in
// a suite set-up would only mark the suite's tests skipped.
class ScalingShader : public ::testing::Test {
protected:
    void SetUp() override {
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                    D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels, 2, D3D11_SDK_VERSION,
                                    &gpu_.device, nullptr, &gpu_.context),
                  S_OK);
        auto draw = create_scaling_draw(*gpu_.device.Get(), kScalingShaderSource);
        ASSERT_TRUE(draw) << draw.error().to_text();
        ASSERT_TRUE(check_scaling_draw(*draw));
        gpu_.draw = std::move(*draw);
    }

    // Draws the source scaled to width × height offscreen and reads the pixels back as RGBA.
    std::vector<Rgba> render(const Image& source, int width, int height) {
        ID3D11Device& device = *gpu_.device.Get();
        ID3D11DeviceContext& context = *gpu_.context.Get();
        const auto bytes = testing::bgra_bytes(source);
        auto texture = testing::make_texture(device, source.width, source.height,
                                             DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE,
                                             bytes.data(), static_cast<UINT>(source.width * 4));
        ComPtr<ID3D11ShaderResourceView> view;
        EXPECT_EQ(device.CreateShaderResourceView(texture.Get(), nullptr, &view), S_OK);
        auto target = testing::make_texture(device, width, height, DXGI_FORMAT_B8G8R8A8_UNORM,
                                            D3D11_BIND_RENDER_TARGET);
        ComPtr<ID3D11RenderTargetView> target_view;
        EXPECT_EQ(device.CreateRenderTargetView(target.Get(), nullptr, &target_view), S_OK);

        write_scale_parameters(context, gpu_.draw, source.width, source.height, width, height);
        draw_scaled(context, gpu_.draw, target_view.Get(), width, height, view.Get());

        return testing::read_pixels(device, context, *target.Get()).pixels;
    }

    // The largest difference between the GPU's draw and the reference.
    testing::Difference worst_difference(const Image& source, int width, int height) {
        return testing::worst_difference(testing::quantized(source),
                                         {width, height, render(source, width, height)});
    }

    Gpu gpu_;
};

TEST_F(ScalingShader, MatchesTheReferenceAtEveryRatio) {
    struct Case {
        int source_width, source_height, target_width, target_height;
        int tolerance;  // 8-bit steps
    };
    const Case cases[] = {
        {64, 48, 64, 48, 0},    // 1: pixel for pixel
        {80, 60, 64, 48, 1},    // 1.25: area filter and fringe step
        {96, 72, 64, 48, 1},    // 1.5
        {76, 57, 40, 30, 1},    // 1.9
        {128, 96, 64, 48, 1},   // 2: exact 2 × 2 averages
        {128, 72, 64, 48, 1},   // 2 and 1.5: area filter on both axes
        {96, 96, 64, 48, 1},    // 1.5 and 2
        {192, 144, 64, 48, 0},  // 3: bilinear at texel centres
        {160, 60, 64, 48, 1},   // 2.5 and 1.25: above 2 on one axis, bilinear
        {48, 60, 64, 48, 1},    // 0.75 and 1.25: mixed axes, bilinear
        {64, 48, 96, 72, 1},    // enlarged
        {65, 49, 64, 48, 1},    // just above 1.0001: area filter with a third texel at the edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source_width) + "x" + std::to_string(c.source_height) +
                     " -> " + std::to_string(c.target_width) + "x" +
                     std::to_string(c.target_height));
        const auto worst = worst_difference(test_pattern(c.source_width, c.source_height),
                                            c.target_width, c.target_height);
        EXPECT_LE(worst.steps, c.tolerance)
            << "at " << worst.x << ", " << worst.y << " channel " << worst.channel;
    }
}

// Columns that alternate between two complementary tints of grey, as a subpixel-rendered text's
// fringes do: the fringe step must visibly change the result (so the fixture shows it), and the
// GPU must follow the reference with the step.
TEST_F(ScalingShader, PullsTextFringesTowardsTheirNeighbourhood) {
    for (auto [source_width, source_height] : {std::pair{40, 20}, std::pair{48, 24}}) {
        const int width = 32;  // 1.25 and 1.5
        const int height = 16;
        Image image{source_width, source_height, {}};
        for (int y = 0; y < source_height; ++y) {
            for (int x = 0; x < source_width; ++x) {
                image.pixels.push_back(x % 2 == 0 ? Rgba{0.7, 0.5, 0.3, 1.0}
                                                  : Rgba{0.3, 0.5, 0.7, 1.0});
            }
        }
        const Image read = testing::quantized(image);
        int largest_effect = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgba with = testing::scaled_pixel(read, width, height, x, y, true);
                const Rgba without = testing::scaled_pixel(read, width, height, x, y, false);
                for (int c = 0; c < 3; ++c) {
                    largest_effect =
                        std::max(largest_effect, std::abs(to_byte(with[c]) - to_byte(without[c])));
                }
            }
        }
        EXPECT_GE(largest_effect, 3) << source_width;
        const auto worst = worst_difference(image, width, height);
        EXPECT_LE(worst.steps, 1) << source_width << " at " << worst.x << ", " << worst.y
                                  << " channel " << worst.channel;
    }
}

TEST_F(ScalingShader, SaturatedColoursKeepTheirChroma) {
    Image image{48, 24, {}};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            image.pixels.push_back((x / 2) % 2 == 0 ? Rgba{1.0, 0.0, 0.0, 1.0}
                                                    : Rgba{0.0, 0.2, 1.0, 1.0});
        }
    }
    const Image read = testing::quantized(image);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Rgba with = testing::scaled_pixel(read, 32, 16, x, y, true);
            const Rgba without = testing::scaled_pixel(read, 32, 16, x, y, false);
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(with[c], without[c], 1e-12) << x << ", " << y;
            }
        }
    }
    const auto worst = worst_difference(image, 32, 16);
    EXPECT_LE(worst.steps, 1) << "at " << worst.x << ", " << worst.y;
}

TEST(ShaderCompilation, ReportsTheCompilersText) {
    auto compiled = compile_shader("pixel_main", "ps_5_0", "float4 pixel_main( : SV_TARGET {");
    ASSERT_FALSE(compiled);
    const std::string text = compiled.error().to_text();
    EXPECT_EQ(text.rfind("D3D shader compilation failed: ", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("D3D shader compilation failed: ").size());
    EXPECT_NE(text.back(), '\n');
}

}  // namespace
}  // namespace zarn
