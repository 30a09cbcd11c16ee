#pragma once
// The HLSL text of the mirror's scaling shader, compiled at every renderer start: `vertex_main`
// (vs_5_0) draws one triangle over the whole target; `pixel_main` (ps_5_0) takes one bilinear
// sample, or, for a reduction by more than 1.0001 and at most 2 on both axes, an exact area
// filter followed by the suppression of subpixel-text colour fringes.

#include <string_view>

namespace zarn {

extern const std::string_view kScalingShaderSource;

}  // namespace zarn
