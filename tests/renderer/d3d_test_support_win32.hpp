#pragma once
// A Direct3D 11 device for the renderer's tests, and textures with given pixels.

#include <d3d11.h>
#include <wrl/client.h>

#include <array>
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

// The pixels of a B8G8R8A8 texture, through a staging copy; an empty image when that fails.
inline Image read_pixels(ID3D11Device& device, ID3D11DeviceContext& context,
                         ID3D11Texture2D& texture) {
    D3D11_TEXTURE2D_DESC desc{};
    texture.GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    ComPtr<ID3D11Texture2D> staging;
    if (FAILED(device.CreateTexture2D(&desc, nullptr, &staging))) {
        return {};
    }
    context.CopyResource(staging.Get(), &texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(context.Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) {
        return {};
    }
    Image image{static_cast<int>(desc.Width), static_cast<int>(desc.Height), {}};
    for (UINT y = 0; y < desc.Height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch;
        for (UINT x = 0; x < desc.Width; ++x) {
            const std::uint8_t* p = row + x * 4;
            image.pixels.push_back({p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, p[3] / 255.0});
        }
    }
    context.Unmap(staging.Get(), 0);
    return image;
}

// The four floats of the constant buffer bound to the pixel shader's slot 0; zeros without one.
inline std::array<float, 4> read_pixel_constants(ID3D11Device& device,
                                                 ID3D11DeviceContext& context) {
    std::array<float, 4> values{};
    ComPtr<ID3D11Buffer> bound;
    context.PSGetConstantBuffers(0, 1, &bound);
    if (!bound) {
        return values;
    }
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = sizeof(values);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Buffer> staging;
    if (FAILED(device.CreateBuffer(&desc, nullptr, &staging))) {
        return values;
    }
    context.CopyResource(staging.Get(), bound.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (SUCCEEDED(context.Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) {
        const auto* floats = static_cast<const float*>(mapped.pData);
        values = {floats[0], floats[1], floats[2], floats[3]};
        context.Unmap(staging.Get(), 0);
    }
    return values;
}

}  // namespace zarn::testing
