#include "renderer/scaling_shader.hpp"

namespace zarn {

// Written for every HLSL compiler the program meets, Wine's included: no helper functions
// (inlined), no `?:`, smoothstep written out, one return per entry point at its end, and `Sample`
// rather than `SampleLevel` (the source copy has one mip level and the sampler takes mip 0, so
// both read the same texels with the same weights).
const std::string_view kScalingShaderSource = R"hlsl(
Texture2D<float4> source_texture : register(t0);
SamplerState source_sampler : register(s0);

cbuffer ScaleParameters : register(b0)
{
    float2 source_size;
    float2 target_size;
};

struct VertexOutput
{
    float4 position : SV_POSITION;
    float2 uv : TEXCOORD0;
};

VertexOutput vertex_main(uint vertex_id : SV_VertexID)
{
    float2 corner = float2(-1.0, -1.0);
    if (vertex_id == 1)
    {
        corner = float2(-1.0, 3.0);
    }
    if (vertex_id == 2)
    {
        corner = float2(3.0, -1.0);
    }
    VertexOutput output;
    output.position = float4(corner.x, corner.y, 0.0, 1.0);
    output.uv = float2((corner.x + 1.0) * 0.5, (1.0 - corner.y) * 0.5);
    return output;
}

float4 pixel_main(VertexOutput input) : SV_TARGET
{
    float2 scale = source_size / target_size;
    float4 color = float4(0.0, 0.0, 0.0, 0.0);
    // The bound at 2 compares the sizes themselves: a GPU may divide through a reciprocal, so
    // 3840 / 1920 can come out a little above 2, while doubling a size is exact.
    if (scale.x > 1.0001 && source_size.x <= 2.0 * target_size.x && scale.y > 1.0001 &&
        source_size.y <= 2.0 * target_size.y)
    {
        // Exact area filter: the span of source pixels the target pixel covers, per axis, read
        // as two adjacent weighted texels (one bilinear lookup) and a third texel alone.
        float2 target_pixel = floor(input.position.xy);
        float2 first = target_pixel * scale;
        float2 last = (target_pixel + 1.0) * scale;
        float2 base = floor(first);
        float2 span = last - first;
        float2 c0 = max(0.0, min(last, base + 1.0) - max(first, base)) / span;
        float2 c1 = max(0.0, min(last, base + 2.0) - max(first, base + 1.0)) / span;
        float2 c2 = max(0.0, min(last, base + 3.0) - max(first, base + 2.0)) / span;
        float2 near_weight = c0 + c1;
        float2 blend = float2(0.0, 0.0);
        if (near_weight.x > 0.0)
        {
            blend.x = c1.x / near_weight.x;
        }
        if (near_weight.y > 0.0)
        {
            blend.y = c1.y / near_weight.y;
        }
        float2 near_position = (base + 0.5 + blend) / source_size;
        float2 far_position = (base + 2.5) / source_size;
        float4 area =
            source_texture.Sample(source_sampler, near_position) * (near_weight.x * near_weight.y) +
            source_texture.Sample(source_sampler, float2(far_position.x, near_position.y)) *
                (c2.x * near_weight.y) +
            source_texture.Sample(source_sampler, float2(near_position.x, far_position.y)) *
                (near_weight.x * c2.y) +
            source_texture.Sample(source_sampler, far_position) * (c2.x * c2.y);

        // Subpixel fringes: keep the area luminance; where the wider neighbourhood is nearly
        // neutral, move the chroma towards a horizontally low-passed chroma.
        float2 center_uv = (target_pixel + 0.5) / target_size;
        float2 half_source_pixel = float2(0.5 / source_size.x, 0.0);
        float3 left = source_texture.Sample(source_sampler, center_uv - half_source_pixel).rgb;
        float3 right = source_texture.Sample(source_sampler, center_uv + half_source_pixel).rgb;
        float3 chroma_low_pass = (left + 2.0 * area.rgb + right) * 0.25;
        float3 luma_weights = float3(0.2126, 0.7152, 0.0722);
        float area_luma = dot(area.rgb, luma_weights);
        float low_pass_luma = dot(chroma_low_pass, luma_weights);
        float3 area_chroma = area.rgb - area_luma;
        float3 low_pass_chroma = chroma_low_pass - low_pass_luma;
        float neighborhood_saturation =
            max(max(chroma_low_pass.r, chroma_low_pass.g), chroma_low_pass.b) -
            min(min(chroma_low_pass.r, chroma_low_pass.g), chroma_low_pass.b);
        float chroma_delta = length(area_chroma - low_pass_chroma);
        float t = clamp((neighborhood_saturation - 0.04) / (0.18 - 0.04), 0.0, 1.0);
        float neutral_gate = 1.0 - t * t * (3.0 - 2.0 * t);
        float artifact_gate = clamp(chroma_delta * 8.0, 0.0, 1.0) * neutral_gate * 0.85;
        float3 filtered_chroma = area_chroma + artifact_gate * (low_pass_chroma - area_chroma);
        color = float4(clamp(area_luma + filtered_chroma, 0.0, 1.0), area.a);
    }
    else
    {
        color = source_texture.Sample(source_sampler, input.uv);
    }
    return color;
}
)hlsl";

}  // namespace zarn
