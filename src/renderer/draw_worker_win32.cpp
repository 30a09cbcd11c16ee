/*
 * Runs the renderer's drawing thread. It finds the DXGI output whose desktop rectangle equals the
 * target's source rectangle, creates a Direct3D 11 device on that output's adapter, opens a frame
 * source on the output and builds a swap chain on the target window. It then loops, copying each
 * captured frame into a texture and drawing it scaled onto the window, until the stop flag is set
 * or a call fails. The frame source and the presenter come from DrawWorkerOptions;
 * desktop_duplication_frames and swap_chain_present are the system's versions. Every failure
 * becomes a RendererError, which run_draw_worker turns into text.
 */
#include "renderer/draw_worker_win32.hpp"

#include <d3dcompiler.h>

#include <cfloat>
#include <span>
#include <utility>

#include "common/system_error_win32.hpp"
#include "renderer/scaling_shader.hpp"

namespace zarn {
namespace {

// Callers pass S_OK when a call succeeded but gave back no object.
std::unexpected<RendererError> failed(HRESULT hresult) {
    return std::unexpected(renderer_error_from_hresult(static_cast<std::int32_t>(hresult)));
}

std::unexpected<RendererError> failed(std::string text) {
    return std::unexpected(RendererError::text(std::move(text)));
}

// Frame source over Desktop Duplication; each call is forwarded unchanged to the duplication
// interface.
class DuplicationFrames final : public FrameSource {
public:
    explicit DuplicationFrames(ComPtr<IDXGIOutputDuplication> duplication)
        : duplication_(std::move(duplication)) {}
    HRESULT acquire_next_frame(UINT timeout_ms, DXGI_OUTDUPL_FRAME_INFO* info,
                               IDXGIResource** resource) override {
        return duplication_->AcquireNextFrame(timeout_ms, info, resource);
    }
    HRESULT release_frame() override { return duplication_->ReleaseFrame(); }

private:
    ComPtr<IDXGIOutputDuplication> duplication_;
};

// Everything the frame loop draws with; the target is copied in, so the loop does not depend on
// the caller's CaptureTarget.
struct RenderPipeline {
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    ComPtr<IDXGISwapChain1> swap_chain;
    ComPtr<ID3D11RenderTargetView> render_target;
    ScalingDraw draw;
    CaptureTarget target;
};

// Takes the factory from the adapter's parent, so the swap chain is made by the same factory as
// the adapter the device was created on. The swap chain is flip-discard with two BGRA buffers the
// size of the target, stretched to the window. Its back buffer's render target view is made once,
// since nothing here resizes the buffers.
std::expected<RenderPipeline, RendererError> create_render_pipeline(
    const CaptureTarget& target, IDXGIAdapter1& adapter, ComPtr<ID3D11Device> device,
    ComPtr<ID3D11DeviceContext> context) {
    ComPtr<IDXGIFactory2> factory;
    HRESULT hr = adapter.GetParent(IID_PPV_ARGS(&factory));
    if (FAILED(hr) || !factory) {
        return failed(FAILED(hr) ? hr : S_OK);
    }
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = target.width;
    desc.Height = target.height;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.Stereo = FALSE;
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
    desc.Flags = 0;
    ComPtr<IDXGISwapChain1> swap_chain;
    hr = factory->CreateSwapChainForHwnd(device.Get(), target.window, &desc, nullptr, nullptr,
                                         &swap_chain);
    if (FAILED(hr) || !swap_chain) {
        return failed(FAILED(hr) ? hr : S_OK);
    }
    // Stops DXGI from switching the target window to full screen on Alt+Enter.
    hr = factory->MakeWindowAssociation(target.window, DXGI_MWA_NO_ALT_ENTER);
    if (FAILED(hr)) {
        return failed(hr);
    }
    ComPtr<ID3D11Texture2D> back_buffer;
    hr = swap_chain->GetBuffer(0, IID_PPV_ARGS(&back_buffer));
    if (FAILED(hr) || !back_buffer) {
        return failed(FAILED(hr) ? hr : S_OK);
    }
    ComPtr<ID3D11RenderTargetView> render_target;
    hr = device->CreateRenderTargetView(back_buffer.Get(), nullptr, &render_target);
    if (FAILED(hr)) {
        return failed(hr);
    }
    // Compiles and creates the scaling shaders, sampler and constant buffer on the same device
    // that owns the swap chain.
    auto draw = create_scaling_draw(*device.Get(), kScalingShaderSource);
    if (!draw) {
        return std::unexpected(std::move(draw.error()));
    }
    if (!render_target) {
        return failed("D3D11 returned no RTV");
    }
    // Rejects a draw set in which any of the four objects came back null even though its create
    // call succeeded.
    if (auto present = check_scaling_draw(*draw); !present) {
        return std::unexpected(std::move(present.error()));
    }
    return RenderPipeline{std::move(device),        std::move(context), std::move(swap_chain),
                          std::move(render_target), std::move(*draw),   target};
}

// Releases an acquired frame when a pass leaves before its copy is made.
class AcquiredFrame {
public:
    explicit AcquiredFrame(FrameSource& source) : source_(&source) {}
    AcquiredFrame(const AcquiredFrame&) = delete;
    AcquiredFrame& operator=(const AcquiredFrame&) = delete;
    ~AcquiredFrame() { release(); }
    // Clears the pointer before calling release_frame, so an explicit release followed by the
    // destructor releases only once; the result of release_frame is ignored.
    void release() {
        if (auto* source = std::exchange(source_, nullptr)) {
            (void)source->release_frame();
        }
    }

private:
    FrameSource* source_;
};

// Loops until the stop flag is set or a step fails. The copy texture and its view live across
// passes and are rebuilt only when the captured frame's size changes. The scale constants are
// written only at that rebuild, so the buffer keeps the same values from frame to frame.
std::expected<void, RendererError> run_frame_loop(RenderPipeline& pipeline, FrameSource& frames,
                                                  const FramePresenter& present,
                                                  const std::atomic<bool>& stop_flag,
                                                  FrameReporter& reporter) {
    ComPtr<ID3D11Texture2D> copy;
    ComPtr<ID3D11ShaderResourceView> copy_view;
    UINT copy_width = 0;
    UINT copy_height = 0;
    ID3D11DeviceContext& context = *pipeline.context.Get();
    for (;;) {
        if (stop_flag.load()) {
            return {};
        }
        DXGI_OUTDUPL_FRAME_INFO info{};
        ComPtr<IDXGIResource> resource;
        // A 4 ms timeout keeps the stop flag checked about every 4 ms when no new frame arrives;
        // on a timeout no frame is held, so nothing needs releasing.
        HRESULT hr = frames.acquire_next_frame(4, &info, &resource);
        if (hr == DXGI_ERROR_WAIT_TIMEOUT) {
            continue;
        }
        if (FAILED(hr)) {
            return failed(hr);
        }
        // Made only after a successful acquire, so every later return in this pass releases the
        // frame.
        AcquiredFrame acquired(frames);
        if (!resource) {
            return failed("Desktop Duplication returned no texture");
        }
        ComPtr<ID3D11Texture2D> texture;
        hr = resource.As(&texture);
        if (FAILED(hr) || !texture) {
            return failed(FAILED(hr) ? hr : E_POINTER);
        }
        D3D11_TEXTURE2D_DESC desc{};
        texture->GetDesc(&desc);
        // The copy texture and the swap chain both assume BGRA, so any other capture format ends
        // the loop.
        if (desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM) {
            return failed("unsupported Desktop Duplication texture format " +
                          std::to_string(static_cast<unsigned>(desc.Format)));
        }
        // Runs on the first frame and whenever the size changes. For example, a capture switching
        // from 1920x1080 to 2560x1440 builds a new texture and view, then writes {2560, 1440,
        // target width, target height} as the scale constants. CopyResource needs the destination
        // to match the source's size, format, mips and samples, hence the copied fields.
        if (!copy || desc.Width != copy_width || desc.Height != copy_height) {
            D3D11_TEXTURE2D_DESC copy_desc{};
            copy_desc.Width = desc.Width;
            copy_desc.Height = desc.Height;
            copy_desc.MipLevels = desc.MipLevels;
            copy_desc.ArraySize = desc.ArraySize;
            copy_desc.Format = desc.Format;
            copy_desc.SampleDesc = desc.SampleDesc;
            copy_desc.Usage = D3D11_USAGE_DEFAULT;
            copy_desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
            ComPtr<ID3D11Texture2D> new_copy;
            hr = pipeline.device->CreateTexture2D(&copy_desc, nullptr, &new_copy);
            if (FAILED(hr)) {
                return failed(hr);
            }
            if (!new_copy) {
                return failed("D3D11 returned no texture");
            }
            ComPtr<ID3D11ShaderResourceView> new_view;
            hr = pipeline.device->CreateShaderResourceView(new_copy.Get(), nullptr, &new_view);
            if (FAILED(hr)) {
                return failed(hr);
            }
            if (!new_view) {
                return failed("D3D11 returned no SRV");
            }
            // Swapped in only after both the texture and its view are made; any failure before
            // this point leaves the previous pair in place, though the loop then ends.
            copy = std::move(new_copy);
            copy_view = std::move(new_view);
            copy_width = desc.Width;
            copy_height = desc.Height;
            write_scale_parameters(context, pipeline.draw, desc.Width, desc.Height,
                                   pipeline.target.width, pipeline.target.height);
        }
        context.CopyResource(copy.Get(), texture.Get());
        // Returns the frame to its source right after the copy, before the draw and the present.
        acquired.release();

        draw_scaled(context, pipeline.draw, pipeline.render_target.Get(), pipeline.target.width,
                    pipeline.target.height, copy_view.Get());
        // One vertical blank: at most the target's refresh rate, never faster.
        hr = present(*pipeline.swap_chain.Get(), 1, 0);
        if (FAILED(hr)) {
            return failed(hr);
        }
        // The reporter's error ends the loop and becomes the renderer's result.
        if (auto counted = reporter.frame_presented(); !counted) {
            return counted;
        }
        // Unbinds the copy from the pixel shader before the next pass writes into it or replaces
        // it.
        ID3D11ShaderResourceView* none = nullptr;
        context.PSSetShaderResources(0, 1, &none);
    }
}

// Checks the target, then finds the output, creates the device and frame source and builds the
// pipeline, in that order, and runs the frame loop. It returns the loop's result once the stop
// flag ends it.
std::expected<void, RendererError> open_capture_device(const CaptureTarget& target,
                                                       const std::atomic<bool>& stop_flag,
                                                       FrameReporter& reporter,
                                                       const DrawWorkerOptions& options) {
    if (target.window == nullptr) {
        return failed("GPU renderer target HWND is null");
    }
    if (target.width == 0 || target.height == 0) {
        return failed("GPU renderer target dimensions must be non-zero");
    }
    const DisplayRect& source = target.source_rect;
    // A rectangle with left >= right or top >= bottom has no area and could not equal any output's
    // desktop rectangle.
    if (!(source.left < source.right) || !(source.top < source.bottom)) {
        return failed("GPU renderer source rectangle is empty");
    }

    ComPtr<IDXGIFactory1> factory;
    HRESULT hr = CreateDXGIFactory1(IID_PPV_ARGS(&factory));
    if (FAILED(hr) || !factory) {
        return failed(FAILED(hr) ? hr : S_OK);
    }
    ComPtr<IDXGIAdapter1> adapter;
    ComPtr<IDXGIOutput> output;
    // Walks every adapter and every output on it until one output's desktop rectangle equals the
    // source rectangle exactly. For example, a source of (1920,0)-(3840,1080) matches only an
    // output with exactly those coordinates. Running out of adapters means no match and fails with
    // the rectangle in the message.
    for (UINT a = 0; !output; ++a) {
        ComPtr<IDXGIAdapter1> candidate;
        hr = factory->EnumAdapters1(a, &candidate);
        if (hr == DXGI_ERROR_NOT_FOUND) {
            return failed("no DXGI output matches source rectangle (" +
                          std::to_string(source.left) + ", " + std::to_string(source.top) + ")-(" +
                          std::to_string(source.right) + ", " + std::to_string(source.bottom) +
                          ")");
        }
        if (FAILED(hr) || !candidate) {
            return failed(FAILED(hr) ? hr : S_OK);
        }
        for (UINT o = 0;; ++o) {
            ComPtr<IDXGIOutput> candidate_output;
            hr = candidate->EnumOutputs(o, &candidate_output);
            if (hr == DXGI_ERROR_NOT_FOUND) {
                break;
            }
            if (FAILED(hr) || !candidate_output) {
                return failed(FAILED(hr) ? hr : S_OK);
            }
            DXGI_OUTPUT_DESC desc{};
            hr = candidate_output->GetDesc(&desc);
            if (FAILED(hr)) {
                return failed(hr);
            }
            const RECT& r = desc.DesktopCoordinates;
            if (r.left == source.left && r.top == source.top && r.right == source.right &&
                r.bottom == source.bottom) {
                adapter = std::move(candidate);
                output = std::move(candidate_output);
                break;
            }
        }
    }
    ComPtr<IDXGIOutput1> output1;
    hr = output.As(&output1);
    if (FAILED(hr) || !output1) {
        return failed(FAILED(hr) ? hr : E_POINTER);
    }
    // From here only the adapter and the IDXGIOutput1 are used.
    factory.Reset();
    output.Reset();

    // An explicit adapter requires D3D_DRIVER_TYPE_UNKNOWN. Feature level 11_1 is tried before
    // 11_0. BGRA support is asked for to match the B8G8R8A8 capture and swap chain format.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    hr = D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                           D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels, 2, D3D11_SDK_VERSION, &device,
                           nullptr, &context);
    if (FAILED(hr)) {
        return failed(hr);
    }
    if (!device) {
        return failed("D3D11 returned no device");
    }
    if (!context) {
        return failed("D3D11 returned no immediate context");
    }
    // One queued frame: with the default of three the mirror lags up to three refreshes.
    if (ComPtr<IDXGIDevice1> dxgi_device; SUCCEEDED(device.As(&dxgi_device)) && dxgi_device) {
        (void)dxgi_device->SetMaximumFrameLatency(1);
    }
    // Optional hook that receives the device before any frame source or pipeline is built on it.
    if (options.on_device) {
        options.on_device(*device.Get());
    }

    auto frames = options.frames(*output1.Get(), *device.Get());
    if (!frames) {
        return std::unexpected(std::move(frames.error()));
    }
    // A factory that succeeds with a null source is treated as a failure.
    if (!*frames) {
        return failed(S_OK);
    }
    // The device and context are passed by copy, so the pipeline holds its own references to them.
    auto pipeline = create_render_pipeline(target, *adapter.Get(), device, context);
    if (!pipeline) {
        return std::unexpected(std::move(pipeline.error()));
    }
    return run_frame_loop(*pipeline, **frames, options.present, stop_flag, reporter);
}

}  // namespace

FrameSourceFactory desktop_duplication_frames() {
    // Duplicates the output on the given device, which open_capture_device creates on that
    // output's adapter.
    return [](IDXGIOutput1& output,
              ID3D11Device& device) -> std::expected<std::unique_ptr<FrameSource>, RendererError> {
        ComPtr<IDXGIOutputDuplication> duplication;
        HRESULT hr = output.DuplicateOutput(&device, &duplication);
        if (FAILED(hr) || !duplication) {
            return failed(FAILED(hr) ? hr : S_OK);
        }
        return std::make_unique<DuplicationFrames>(std::move(duplication));
    };
}

FramePresenter swap_chain_present() {
    // Forwards the sync interval and flags unchanged to Present.
    return [](IDXGISwapChain1& swap_chain, UINT sync_interval, UINT flags) {
        return swap_chain.Present(sync_interval, flags);
    };
}

// The reporter is built over the startup sender, status callback and clock, and is told of each
// presented frame. An error from any step is reduced to its text.
RendererResult run_draw_worker(const CaptureTarget& target, const std::atomic<bool>& stop_flag,
                               Sender<RendererResult>& startup, const StatusCallback& status,
                               const DrawWorkerOptions& options) {
    FrameReporter reporter(startup, status, options.clock);
    auto result = open_capture_device(target, stop_flag, reporter, options);
    if (!result) {
        return std::unexpected(result.error().to_text());
    }
    return {};
}

// Compiles with no file name, defines or include handler and with flags 0. On failure the
// compiler's own message is preferred, and the HRESULT's text is used only when that message is
// missing or yields no text. The bytecode is copied into a vector so the blob can be released on
// return.
std::expected<std::vector<unsigned char>, RendererError> compile_shader(const char* entry_point,
                                                                        const char* profile,
                                                                        std::string_view source) {
    ComPtr<ID3DBlob> code;
    ComPtr<ID3DBlob> errors;
    HRESULT hr = D3DCompile(source.data(), source.size(), nullptr, nullptr, nullptr, entry_point,
                            profile, 0, 0, &code, &errors);
    if (FAILED(hr)) {
        std::optional<std::string> text;
        if (errors) {
            text = compiler_message_text(
                {static_cast<const unsigned char*>(errors->GetBufferPointer()),
                 errors->GetBufferSize()});
        }
        if (!text) {
            text = system_error_from_hresult(static_cast<std::int32_t>(hr)).display();
        }
        return failed("D3D shader compilation failed: " + *text);
    }
    if (!code) {
        return failed("D3DCompile returned no bytecode");
    }
    const auto* bytes = static_cast<const unsigned char*>(code->GetBufferPointer());
    return std::vector<unsigned char>(bytes, bytes + code->GetBufferSize());
}

// Both stages come from one source: vertex_main as vs_5_0 and pixel_main as ps_5_0. The sampler
// filters linearly and clamps at the edges. The 16-byte constant buffer holds the four floats that
// write_scale_parameters stores.
std::expected<ScalingDraw, RendererError> create_scaling_draw(ID3D11Device& device,
                                                              std::string_view source) {
    auto vertex_code = compile_shader("vertex_main", "vs_5_0", source);
    if (!vertex_code) {
        return std::unexpected(std::move(vertex_code.error()));
    }
    auto pixel_code = compile_shader("pixel_main", "ps_5_0", source);
    if (!pixel_code) {
        return std::unexpected(std::move(pixel_code.error()));
    }
    ScalingDraw draw;
    HRESULT hr = device.CreateVertexShader(vertex_code->data(), vertex_code->size(), nullptr,
                                           &draw.vertex_shader);
    if (FAILED(hr)) {
        return failed(hr);
    }
    hr = device.CreatePixelShader(pixel_code->data(), pixel_code->size(), nullptr,
                                  &draw.pixel_shader);
    if (FAILED(hr)) {
        return failed(hr);
    }
    D3D11_SAMPLER_DESC sampler{};
    sampler.Filter = D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT;
    sampler.AddressU = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.AddressV = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.MipLODBias = 0.0f;
    sampler.MaxAnisotropy = 0;
    sampler.ComparisonFunc = static_cast<D3D11_COMPARISON_FUNC>(0);
    sampler.MinLOD = 0.0f;
    sampler.MaxLOD = FLT_MAX;
    hr = device.CreateSamplerState(&sampler, &draw.sampler);
    if (FAILED(hr)) {
        return failed(hr);
    }
    D3D11_BUFFER_DESC constants{};
    constants.ByteWidth = 16;
    constants.Usage = D3D11_USAGE_DEFAULT;
    constants.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    hr = device.CreateBuffer(&constants, nullptr, &draw.constants);
    if (FAILED(hr)) {
        return failed(hr);
    }
    return draw;
}

// Called after create_scaling_draw, which checks only each create call's HRESULT and not the
// objects it returns.
std::expected<void, RendererError> check_scaling_draw(const ScalingDraw& draw) {
    if (!draw.vertex_shader) {
        return failed("D3D11 returned no vertex shader");
    }
    if (!draw.pixel_shader) {
        return failed("D3D11 returned no pixel shader");
    }
    if (!draw.sampler) {
        return failed("D3D11 returned no sampler");
    }
    if (!draw.constants) {
        return failed("D3D11 returned no constant buffer");
    }
    return {};
}

// Four floats fill the 16-byte buffer in the order source width, source height, target width,
// target height. For example, a 1920x1080 capture drawn into 1280x720 stores {1920, 1080, 1280,
// 720}.
void write_scale_parameters(ID3D11DeviceContext& context, const ScalingDraw& draw,
                            std::uint32_t source_width, std::uint32_t source_height,
                            std::uint32_t target_width, std::uint32_t target_height) {
    const float sizes[4] = {static_cast<float>(source_width), static_cast<float>(source_height),
                            static_cast<float>(target_width), static_cast<float>(target_height)};
    context.UpdateSubresource(draw.constants.Get(), 0, nullptr, sizes, 0, 0);
}

// Binds the target, a full-size viewport at the origin, both shaders, the sampler, the constants
// and the source view, then draws three vertices. No vertex buffer or input layout is set here, so
// the vertices come from the vertex shader alone.
void draw_scaled(ID3D11DeviceContext& context, const ScalingDraw& draw,
                 ID3D11RenderTargetView* target, std::uint32_t width, std::uint32_t height,
                 ID3D11ShaderResourceView* source) {
    context.OMSetRenderTargets(1, &target, nullptr);
    D3D11_VIEWPORT viewport{};
    viewport.Width = static_cast<float>(width);
    viewport.Height = static_cast<float>(height);
    viewport.MinDepth = 0.0f;
    viewport.MaxDepth = 1.0f;
    context.RSSetViewports(1, &viewport);
    context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context.VSSetShader(draw.vertex_shader.Get(), nullptr, 0);
    context.PSSetShader(draw.pixel_shader.Get(), nullptr, 0);
    ID3D11SamplerState* sampler = draw.sampler.Get();
    context.PSSetSamplers(0, 1, &sampler);
    ID3D11Buffer* constants = draw.constants.Get();
    context.PSSetConstantBuffers(0, 1, &constants);
    context.PSSetShaderResources(0, 1, &source);
    context.Draw(3, 0);
}

}  // namespace zarn
