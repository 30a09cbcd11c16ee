#pragma once
// A Direct3D 11 device for the renderer's tests, and textures with given pixels.

#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>
#include <vector>

#include "renderer/scaling_reference.hpp"

namespace zarn::testing {

using Microsoft::WRL::ComPtr;

// Pixels as B, G, R, A bytes, row by row, as a B8G8R8A8_UNORM texture holds them.
inline std::vector<std::uint8_t> bgra_bytes(const Image& image) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(image.pixels.size() * 4);
    for (const Rgba& p : image.pixels) {
        bytes.push_back(to_byte(p[2]));
        bytes.push_back(to_byte(p[1]));
        bytes.push_back(to_byte(p[0]));
        bytes.push_back(to_byte(p[3]));
    }
    return bytes;
}

// The image as its bytes will be read (each channel rounded to 8 bits).
inline Image quantized(Image image) {
    for (Rgba& p : image.pixels) {
        for (double& c : p) {
            c = to_byte(c) / 255.0;
        }
    }
    return image;
}

inline ComPtr<ID3D11Texture2D> make_texture(ID3D11Device& device, UINT width, UINT height,
                                            DXGI_FORMAT format, UINT bind,
                                            const void* pixels = nullptr, UINT row_pitch = 0) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bind;
    D3D11_SUBRESOURCE_DATA data{pixels, row_pitch, 0};
    ComPtr<ID3D11Texture2D> texture;
    (void)device.CreateTexture2D(&desc, pixels != nullptr ? &data : nullptr, &texture);
    return texture;
}

}  // namespace zarn::testing
