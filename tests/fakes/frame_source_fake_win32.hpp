#pragma once
// A scripted stand-in for the desktop duplication: frames are textures made on the draw
// worker's device; the script's steps run in order, then every acquisition times out. As the
// system does, it refuses (DXGI_ERROR_INVALID_CALL) an acquisition while a frame is held and a
// release without one.

#include <windows.h>

#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "renderer/draw_worker_win32.hpp"

namespace zarn::fakes {

struct FrameStep {
    enum class Kind { frame, timeout, failure, no_resource, block };
    Kind kind = Kind::frame;
    UINT width = 0;
    UINT height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_B8G8R8A8_UNORM;
    HRESULT hresult = S_OK;

    static FrameStep frame(UINT w, UINT h, DXGI_FORMAT f = DXGI_FORMAT_B8G8R8A8_UNORM) {
        return {Kind::frame, w, h, f, S_OK};
    }
    static FrameStep failure(HRESULT hr) { return {Kind::failure, 0, 0, {}, hr}; }
    static FrameStep no_resource() { return {Kind::no_resource, 0, 0, {}, S_OK}; }
    // Waits in the acquisition until the script is released.
    static FrameStep block() { return {Kind::block, 0, 0, {}, S_OK}; }
};

// What the test sees of the source; shared with the draw worker.
struct FrameScript {
    std::vector<FrameStep> steps;
    // The B8G8R8A8 pixels of every frame (width × height × 4 bytes); a grey ramp when empty.
    std::vector<std::uint8_t> pixels;
    HWND window = nullptr;  // looked at on every acquisition, when set

    std::atomic<int> acquired{0};  // acquisitions that returned a frame
    std::atomic<int> released{0};
    std::atomic<int> acquisitions_without_window{0};
    std::atomic<bool> factory_called{false};

    void release_block() {
        std::lock_guard lock(mutex);
        unblocked = true;
        changed.notify_all();
    }
    void wait_unblocked() {
        std::unique_lock lock(mutex);
        entered_block = true;
        changed.notify_all();
        changed.wait(lock, [&] { return unblocked; });
    }
    bool wait_until_blocked(DWORD ms) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return entered_block; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool unblocked = false;
    bool entered_block = false;
};

class ScriptedFrames final : public FrameSource {
public:
    ScriptedFrames(ID3D11Device& device, std::shared_ptr<FrameScript> script)
        : device_(&device), script_(std::move(script)) {}

    HRESULT acquire_next_frame(UINT timeout_ms, DXGI_OUTDUPL_FRAME_INFO* info,
                               IDXGIResource** resource) override {
        *info = {};
        *resource = nullptr;
        if (script_->window != nullptr && !IsWindow(script_->window)) {
            ++script_->acquisitions_without_window;
        }
        // The system refuses a new frame while the last one is held.
        if (holding_) {
            return DXGI_ERROR_INVALID_CALL;
        }
        if (next_ >= script_->steps.size()) {
            Sleep(timeout_ms);
            return DXGI_ERROR_WAIT_TIMEOUT;
        }
        const FrameStep step = script_->steps[next_++];
        switch (step.kind) {
            case FrameStep::Kind::timeout:
                return DXGI_ERROR_WAIT_TIMEOUT;
            case FrameStep::Kind::failure:
                return step.hresult;
            case FrameStep::Kind::no_resource:
                ++script_->acquired;
                holding_ = true;
                return S_OK;
            case FrameStep::Kind::block:
                script_->wait_unblocked();
                return DXGI_ERROR_WAIT_TIMEOUT;
            case FrameStep::Kind::frame:
                break;
        }
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = step.width;
        desc.Height = step.height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = step.format;
        desc.SampleDesc = {1, 0};
        desc.Usage = D3D11_USAGE_DEFAULT;
        std::vector<std::uint8_t> ramp;
        const std::uint8_t* pixels = script_->pixels.data();
        const UINT pixel_bytes = step.format == DXGI_FORMAT_B8G8R8A8_UNORM ? 4 : 8;
        if (script_->pixels.size() != std::size_t{step.width} * step.height * pixel_bytes) {
            ramp.assign(std::size_t{step.width} * step.height * pixel_bytes, 0);
            for (std::size_t i = 0; i < ramp.size(); ++i) {
                ramp[i] = static_cast<std::uint8_t>(i / pixel_bytes);
            }
            pixels = ramp.data();
        }
        D3D11_SUBRESOURCE_DATA data{pixels, step.width * pixel_bytes, 0};
        Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
        HRESULT hr = device_->CreateTexture2D(&desc, &data, &texture);
        if (FAILED(hr)) {
            return hr;
        }
        hr = texture->QueryInterface(IID_PPV_ARGS(resource));
        if (SUCCEEDED(hr)) {
            ++script_->acquired;
            holding_ = true;
        }
        return hr;
    }
    HRESULT release_frame() override {
        if (!holding_) {
            return DXGI_ERROR_INVALID_CALL;
        }
        holding_ = false;
        ++script_->released;
        return S_OK;
    }

private:
    ID3D11Device* device_;
    std::shared_ptr<FrameScript> script_;
    std::size_t next_ = 0;
    bool holding_ = false;  // a frame acquired and not yet released
};

inline FrameSourceFactory scripted_frames(std::shared_ptr<FrameScript> script) {
    return [script](
               IDXGIOutput1&,
               ID3D11Device& device) -> std::expected<std::unique_ptr<FrameSource>, RendererError> {
        script->factory_called = true;
        return std::make_unique<ScriptedFrames>(device, script);
    };
}

}  // namespace zarn::fakes
