#pragma once
// The draw worker: finds the DXGI output that shows the virtual display, creates the device, the
// frame source and a flip-model swap chain for the mirror window, then copies, draws and
// presents each new desktop frame until the stop flag is set or something fails.

#include <windows.h>

#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_record.hpp"
#include "common/channel.hpp"
#include "renderer/frame_reporter.hpp"
#include "renderer/renderer_error.hpp"
#include "renderer/renderer_status.hpp"

namespace zarn {

using Microsoft::WRL::ComPtr;

struct CaptureTarget {
    DisplayRect source_rect;  // the virtual display's rectangle: selects the output
    HWND window = nullptr;    // the mirror window; only the swap chain is made for it
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Where desktop frames come from: the output's desktop duplication, or a test's script.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // As IDXGIOutputDuplication::AcquireNextFrame.
    virtual HRESULT acquire_next_frame(UINT timeout_ms, DXGI_OUTDUPL_FRAME_INFO* info,
                                       IDXGIResource** resource) = 0;
    virtual HRESULT release_frame() = 0;
};

// Made on the draw worker, given the matched output and the new device.
using FrameSourceFactory = std::function<std::expected<std::unique_ptr<FrameSource>, RendererError>(
    IDXGIOutput1& output, ID3D11Device& device)>;

// IDXGIOutput1::DuplicateOutput.
[[nodiscard]] FrameSourceFactory desktop_duplication_frames();

// Presents a drawn frame: the swap chain, the sync interval and the flags.
using FramePresenter = std::function<HRESULT(IDXGISwapChain1&, UINT sync_interval, UINT flags)>;

// IDXGISwapChain::Present.
[[nodiscard]] FramePresenter swap_chain_present();

struct DrawWorkerOptions {
    FrameSourceFactory frames = desktop_duplication_frames();
    MonotonicClock clock = steady_monotonic_clock();
    // Called with the device once it exists (tests read its frame latency).
    std::function<void(ID3D11Device&)> on_device;
    // Tests look at what is presented, and with which arguments, before passing it on.
    FramePresenter present = swap_chain_present();
};

// Success only after the stop flag was seen; failures as their texts.
[[nodiscard]] RendererResult run_draw_worker(const CaptureTarget& target,
                                             const std::atomic<bool>& stop_flag,
                                             Sender<RendererResult>& startup,
                                             const StatusCallback& status,
                                             const DrawWorkerOptions& options);

// The shader's bytecode, or "D3D shader compilation failed: …" / "D3DCompile returned no
// bytecode".
[[nodiscard]] std::expected<std::vector<unsigned char>, RendererError> compile_shader(
    const char* entry_point, const char* profile, std::string_view source);

// The scaling draw's device objects: shaders, sampler and constant buffer.
struct ScalingDraw {
    ComPtr<ID3D11VertexShader> vertex_shader;
    ComPtr<ID3D11PixelShader> pixel_shader;
    ComPtr<ID3D11SamplerState> sampler;
    ComPtr<ID3D11Buffer> constants;
};

// Compiles the scaling shader and creates the draw's objects; missing objects are checked by
// the caller (check_scaling_draw), after its render-target view.
[[nodiscard]] std::expected<ScalingDraw, RendererError> create_scaling_draw(
    ID3D11Device& device, std::string_view source);
[[nodiscard]] std::expected<void, RendererError> check_scaling_draw(const ScalingDraw& draw);

// The source and target sizes the shader scales between (constant buffer b0).
void write_scale_parameters(ID3D11DeviceContext& context, const ScalingDraw& draw,
                            std::uint32_t source_width, std::uint32_t source_height,
                            std::uint32_t target_width, std::uint32_t target_height);

// Draws the source view over the whole render target, `width` × `height` pixels.
void draw_scaled(ID3D11DeviceContext& context, const ScalingDraw& draw,
                 ID3D11RenderTargetView* target, std::uint32_t width, std::uint32_t height,
                 ID3D11ShaderResourceView* source);

}  // namespace zarn
