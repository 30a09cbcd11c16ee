#include "renderer/mirror_window_win32.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "common/system_error_win32.hpp"
#include "common/unique_handle_win32.hpp"
#include "renderer/mirror_pump.hpp"

namespace zarn {
namespace {

// The input capture of the mirror window of this thread, while it exists.
thread_local const MirrorInput* t_mirror_input = nullptr;

LRESULT CALLBACK mirror_window_proc(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept {
    try {
        if (t_mirror_input != nullptr && t_mirror_input->handle) {
            if (auto handled = t_mirror_input->handle(message, wparam, lparam)) {
                return *handled;
            }
        }
        switch (message) {
            case WM_DESTROY:
                PostQuitMessage(0);
                return 0;
            case WM_CLOSE:
                // The draw worker may still be creating its swap chain for this window: stop
                // through the pump, which destroys the window once the worker has ended.
                PostQuitMessage(0);
                return 0;
            default:
                return DefWindowProcW(window, message, wparam, lparam);
        }
    } catch (...) {
        return 0;
    }
}

class Win32MirrorMessages final : public MirrorMessages {
public:
    explicit Win32MirrorMessages(const MirrorInput& input)
        : input_(input), woken_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

    bool drain() override {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                return true;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return false;
    }
    void resend_cursor() override {
        if (input_.resend) {
            input_.resend();
        }
    }
    void wait() override { wait_for_mirror_messages(woken_.get()); }
    void wake() noexcept override {
        if (woken_) {
            (void)SetEvent(woken_.get());
        }
    }

private:
    const MirrorInput& input_;
    UniqueHandle woken_;
};

std::uint32_t extent(std::int32_t low, std::int32_t high) {
    const std::int64_t size = static_cast<std::int64_t>(high) - low;
    if (size <= 0) {
        return 0;
    }
    return size > std::numeric_limits<std::int32_t>::max()
               ? static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())
               : static_cast<std::uint32_t>(size);
}

RendererResult run_mirror_window(const DisplayRect& target, const DisplayRect& virtual_display,
                                 const StopFlag& stop_flag, Sender<RendererResult>& startup,
                                 const StatusCallback& status,
                                 const MirrorRendererOptions& options) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (instance == nullptr) {
        return std::unexpected("GetModuleHandleW failed: " + last_system_error().display());
    }
    WNDCLASSW window_class{};
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = mirror_window_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = kMirrorWindowClass;
    if (RegisterClassW(&window_class) == 0) {
        return std::unexpected(std::string("RegisterClassW failed"));
    }
    // Everything below is undone on every way out, an escaping exception included, in the
    // reverse order: capture stopped (which gives back the pointer's clip), window destroyed,
    // class unregistered. Otherwise the class outlives the thread and every later start fails.
    struct ClassRegistration {
        HINSTANCE instance;
        ~ClassRegistration() { (void)UnregisterClassW(kMirrorWindowClass, instance); }
    } class_registration{instance};
    struct InputScope {
        explicit InputScope(const MirrorInput& input) { t_mirror_input = &input; }
        ~InputScope() { t_mirror_input = nullptr; }
    } input_scope(options.input);

    const std::uint32_t width = extent(target.left, target.right);
    const std::uint32_t height = extent(target.top, target.bottom);
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                  kMirrorWindowClass, kMirrorWindowTitle, WS_POPUP, target.left,
                                  target.top, static_cast<int>(width), static_cast<int>(height),
                                  nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return std::unexpected("CreateWindowExW failed: " + last_system_error().display());
    }
    struct WindowOwner {
        HWND window;
        ~WindowOwner() { (void)DestroyWindow(window); }
    } window_owner{window};
    // Shown without taking the foreground: keys keep going to the window the user works in (a
    // console's Enter that ends the session, for one) until a click captures the mouse.
    ShowWindow(window, SW_SHOWNOACTIVATE);

    struct CaptureOwner {
        const MirrorInput* input;
        ~CaptureOwner() {
            if (input != nullptr && input->stop) {
                try {
                    input->stop();
                } catch (...) {
                }
            }
        }
    } capture_owner{&options.input};
    if (options.input.start) {
        // A start that fails has undone its own steps; one that throws is stopped.
        if (auto started = options.input.start(window, target, virtual_display, instance);
            !started) {
            capture_owner.input = nullptr;
            return std::unexpected(std::move(started.error()));
        }
    }

    const CaptureTarget capture{virtual_display, window, width, height};
    Win32MirrorMessages messages(options.input);
    return pump_mirror_window(messages, *stop_flag, [&](Sender<RendererResult>& draw_result) {
        (void)draw_result.send(run_draw_worker(capture, *stop_flag, startup, status, options.draw));
    });
}

}  // namespace

void wait_for_mirror_messages(HANDLE wake, DWORD bound_ms) noexcept {
    (void)MsgWaitForMultipleObjectsEx(wake != nullptr ? 1 : 0, wake != nullptr ? &wake : nullptr,
                                      bound_ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

std::expected<RendererHandle, std::string> start_mirror_renderer(const DisplayRect& target,
                                                                 const DisplayRect& virtual_display,
                                                                 StatusCallback status,
                                                                 MirrorRendererOptions options,
                                                                 const RendererWaits& waits,
                                                                 StopSignal* stop) {
    auto shared_options = std::make_shared<const MirrorRendererOptions>(std::move(options));
    return start_renderer(
        [target, virtual_display, shared_options](RendererThreadContext& context) {
            return run_mirror_window(target, virtual_display, context.stop_flag, context.startup,
                                     context.status, *shared_options);
        },
        std::move(status), waits, stop);
}

std::expected<RendererHandle, std::string> start_renderer(DisplayRecord target,
                                                          DisplayRecord virtual_display,
                                                          StatusCallback status, StopSignal* stop) {
    const DisplayRect target_rect = target.rect;
    const DisplayRect virtual_rect = virtual_display.rect;
    return start_mirror_renderer(target_rect, virtual_rect, std::move(status), {}, {}, stop);
}

}  // namespace zarn
