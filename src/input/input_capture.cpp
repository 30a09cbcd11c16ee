#include "input/input_capture.hpp"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#include "common/printable_text.hpp"

namespace zarn {
namespace {

thread_local std::optional<InputMapper> t_mapper;
// MinGW's emulated thread-local storage may free a thread's objects before their destructors
// run: the state must not need one.
static_assert(std::is_trivially_destructible_v<std::optional<InputMapper>>);

// The state of the capture that drew `tag`, when it is still the thread's state: an injection
// may have re-entered stop or start meanwhile.
InputMapper* same_capture(std::uint64_t tag) noexcept {
    return (t_mapper && t_mapper->injection_tag == tag) ? &*t_mapper : nullptr;
}

InputPoint mapped_cursor(const InputMapper& m) noexcept {
    // The captured cursor is always inside the client area, so it always maps.
    return map_target_point(m.transform, m.cursor_x, m.cursor_y)
        .value_or(InputPoint{m.transform.source.left, m.transform.source.top});
}

bool inject(InputPlatform& platform, InputPoint at, std::uint32_t flags, std::int32_t data,
            std::uint64_t tag) noexcept {
    const InputPoint n = normalize_point(at, platform.virtual_screen());
    return platform.send_mouse_input(
        MouseInjection{n.x, n.y, data, flags | kMouseAbsolute | kMouseVirtualDesk, tag});
}

void restore_cursor_clip(InputPlatform& platform, bool whole_screen,
                         const DisplayRect& saved) noexcept {
    (void)platform.clip_cursor(whole_screen ? nullptr : &saved);
}

void put_cursor_back(InputPlatform& platform, const DisplayRect& target, std::int32_t x,
                     std::int32_t y) noexcept {
    (void)platform.set_cursor_pos(saturating_add(target.left, x), saturating_add(target.top, y));
}

void warn(InputPlatform& platform, std::string_view prefix, std::string_view message) noexcept {
    std::string text(prefix);
    text += message;
    platform.write_line(warning_line(text));
}

std::string hex8_lower(std::uint32_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xFu];
        value >>= 4;
    }
    return text;
}

// The injected event of a hooked button or wheel message, and the held bit it sets or clears.
struct InjectedEvent {
    std::uint32_t flags = 0;
    std::int32_t data = 0;
    std::uint8_t bit = 0;
    bool down = false;
};

std::uint8_t x_button_bit(std::uint16_t which) noexcept {
    return which == 1 ? kHeldX1 : which == 2 ? kHeldX2 : 0;
}

std::optional<InjectedEvent> injected_event(std::uint32_t message,
                                            std::uint32_t mouse_data) noexcept {
    const auto high = static_cast<std::uint16_t>(mouse_data >> 16);
    const auto wheel = static_cast<std::int32_t>(static_cast<std::int16_t>(high));
    switch (message) {
        case kWmLButtonDown:
            return InjectedEvent{kMouseLeftDown, 0, kHeldLeft, true};
        case kWmLButtonUp:
            return InjectedEvent{kMouseLeftUp, 0, kHeldLeft, false};
        case kWmRButtonDown:
            return InjectedEvent{kMouseRightDown, 0, kHeldRight, true};
        case kWmRButtonUp:
            return InjectedEvent{kMouseRightUp, 0, kHeldRight, false};
        case kWmMButtonDown:
            return InjectedEvent{kMouseMiddleDown, 0, kHeldMiddle, true};
        case kWmMButtonUp:
            return InjectedEvent{kMouseMiddleUp, 0, kHeldMiddle, false};
        case kWmXButtonDown:
            return InjectedEvent{kMouseXDown, high, x_button_bit(high), true};
        case kWmXButtonUp:
            return InjectedEvent{kMouseXUp, high, x_button_bit(high), false};
        case kWmMouseWheel:
            return InjectedEvent{kMouseWheel, wheel, 0, false};
        case kWmMouseHWheel:
            return InjectedEvent{kMouseHWheel, wheel, 0, false};
        default:
            return std::nullopt;
    }
}

void update_held_buttons(std::uint64_t tag, std::uint8_t bit, bool down) noexcept {
    if (InputMapper* m = same_capture(tag); m != nullptr && bit != 0) {
        m->held_buttons = down ? static_cast<std::uint8_t>(m->held_buttons | bit)
                               : static_cast<std::uint8_t>(m->held_buttons & ~bit);
    }
}

void report_injection_refused(InputPlatform& platform, WindowHandle window) noexcept {
    (void)platform.post_release(window, kReleaseInjectionRefused);
}

void start_click_capture(InputPlatform& platform, std::intptr_t lparam) noexcept {
    InputMapper* m = t_mapper ? &*t_mapper : nullptr;
    if (m == nullptr) {
        warn(platform, "input capture failed: ", "input mapper is not initialized");
        return;
    }
    const auto raw_x = static_cast<std::int16_t>(static_cast<std::uint64_t>(lparam) & 0xFFFFu);
    const auto raw_y =
        static_cast<std::int16_t>((static_cast<std::uint64_t>(lparam) >> 16) & 0xFFFFu);
    m->cursor_x = std::clamp<std::int32_t>(raw_x, 0, m->transform.target.width - 1);
    m->cursor_y = std::clamp<std::int32_t>(raw_y, 0, m->transform.target.height - 1);
    const InputMapper snapshot = *m;
    const InputPoint at = mapped_cursor(snapshot);
    const std::uint64_t tag = snapshot.injection_tag;

    if (!platform.clip_cursor(&snapshot.virtual_rect)) {
        const SystemError error = platform.last_error();
        warn(platform, "input capture failed: ClipCursor failed: ", error.display());
        return;
    }
    bool accepted = inject(platform, at, kMouseMove, 0, tag);
    if (accepted) {
        accepted = inject(platform, at, kMouseLeftDown, 0, tag);
    }
    if (!accepted) {
        const SystemError error = platform.last_error();
        restore_cursor_clip(platform, snapshot.clip_was_whole_screen, snapshot.saved_clip);
        // The move may have been accepted: bring the pointer back to the click, where it is drawn.
        put_cursor_back(platform, snapshot.target_rect, snapshot.cursor_x, snapshot.cursor_y);
        warn(platform, "input capture failed: SendInput failed: ",
             error.display() + " (the source may run at a higher integrity level)");
        return;
    }
    if (InputMapper* now = same_capture(tag)) {
        now->capturing = true;
        now->held_buttons = static_cast<std::uint8_t>(now->held_buttons | kHeldLeft);
    }
}

// The left button went up before the hook could see it while capturing (a quick click): its
// message reaches the window, so the injected left-button down is released here.
bool release_quick_click(InputPlatform& platform) noexcept {
    if (!t_mapper || !t_mapper->capturing || (t_mapper->held_buttons & kHeldLeft) == 0) {
        return false;
    }
    const InputPoint at = mapped_cursor(*t_mapper);
    const std::uint64_t tag = t_mapper->injection_tag;
    const WindowHandle window = t_mapper->window;
    if (inject(platform, at, kMouseLeftUp, 0, tag)) {
        update_held_buttons(tag, kHeldLeft, false);
    } else {
        report_injection_refused(platform, window);
    }
    return true;
}

void handle_raw_input(InputPlatform& platform, std::uintptr_t wparam,
                      std::intptr_t lparam) noexcept {
    const RawInputRead read = platform.read_raw_input(lparam);
    if (read.count < kRawInputSize || read.count == 0xFFFFFFFFu) {
        warn(platform, "raw mouse input failed: ",
             "GetRawInputData returned " + std::to_string(read.count) + " bytes");
        release_capture(platform);
    } else if (read.type == kRimTypeMouse && t_mapper && t_mapper->capturing) {
        InputMapper& m = *t_mapper;
        if (read.extra_information == static_cast<std::uint32_t>(m.injection_tag)) {
            // The echo of the system's own injection.
        } else if ((read.flags & kMouseMoveAbsolute) != 0) {
            (void)platform.post_release(m.window, kReleaseAbsoluteInput);
        } else {
            m.cursor_x = std::clamp(saturating_add(m.cursor_x, read.last_x), 0,
                                    m.transform.target.width - 1);
            m.cursor_y = std::clamp(saturating_add(m.cursor_y, read.last_y), 0,
                                    m.transform.target.height - 1);
            m.cursor_moved = true;
        }
    }
    if (wparam == kRimInput && t_mapper) {
        platform.default_raw_input(t_mapper->window, wparam, lparam);
    }
}

}  // namespace

std::string_view release_line(std::intptr_t reason) noexcept {
    switch (reason) {
        case kReleaseInjectionRefused:
            return "warning: input capture released because SendInput was rejected (possibly "
                   "UIPI)";
        case kReleaseForeignInjection:
            return "warning: input capture released after foreign injected mouse input";
        case kReleaseAbsoluteInput:
            return "warning: absolute mouse/touch/pen input is not supported during capture";
        default:
            return {};
    }
}

std::expected<void, std::string> start_capture(InputPlatform& platform, WindowHandle window,
                                               const DisplayRect& target,
                                               const DisplayRect& virtual_display) {
    // A capture still held on this thread gives its clip back before the new one saves it.
    release_capture(platform);

    auto target_width = rectangle_extent(target.left, target.right);
    if (!target_width) {
        return std::unexpected(std::move(target_width.error()));
    }
    auto target_height = rectangle_extent(target.top, target.bottom);
    if (!target_height) {
        return std::unexpected(std::move(target_height.error()));
    }
    auto virtual_width = rectangle_extent(virtual_display.left, virtual_display.right);
    if (!virtual_width) {
        return std::unexpected(std::move(virtual_width.error()));
    }
    auto virtual_height = rectangle_extent(virtual_display.top, virtual_display.bottom);
    if (!virtual_height) {
        return std::unexpected(std::move(virtual_height.error()));
    }
    auto transform = build_point_transform(
        {0, 0, *target_width, *target_height},
        {virtual_display.left, virtual_display.top, *virtual_width, *virtual_height});
    if (!transform) {
        return std::unexpected("input geometry is invalid: " + transform.error());
    }

    const auto random = platform.random_u64();
    if (!random) {
        return std::unexpected("BCryptGenRandom failed: 0x" +
                               hex8_lower(static_cast<std::uint32_t>(random.error())));
    }
    const std::uint64_t tag = *random | 1u;

    DisplayRect saved_clip;
    if (!platform.get_clip_cursor(saved_clip)) {
        return std::unexpected("GetClipCursor failed: " + platform.last_error().display());
    }
    const VirtualScreen screen = platform.virtual_screen();
    const std::int64_t screen_width = screen.width < 2 ? 1 : screen.width;
    const std::int64_t screen_height = screen.height < 2 ? 1 : screen.height;
    const bool whole_screen = saved_clip.left == screen.left && saved_clip.top == screen.top &&
                              saved_clip.right == screen.left + screen_width &&
                              saved_clip.bottom == screen.top + screen_height;

    if (!platform.register_raw_mouse(window)) {
        return std::unexpected("RegisterRawInputDevices(mouse) failed: " +
                               platform.last_error().display());
    }
    const HookHandle mouse_hook = platform.install_hook(HookKind::mouse);
    if (mouse_hook == nullptr) {
        const SystemError error = platform.last_error();
        (void)platform.unregister_raw_mouse();
        return std::unexpected("SetWindowsHookExW(mouse) failed: " + error.display());
    }
    const HookHandle keyboard_hook = platform.install_hook(HookKind::keyboard);
    if (keyboard_hook == nullptr) {
        const SystemError error = platform.last_error();
        (void)platform.remove_hook(mouse_hook);
        (void)platform.unregister_raw_mouse();
        return std::unexpected("SetWindowsHookExW(keyboard) failed: " + error.display());
    }

    InputMapper mapper;
    mapper.target_rect = target;
    mapper.virtual_rect = virtual_display;
    mapper.saved_clip = saved_clip;
    mapper.cursor_x = *target_width / 2;
    mapper.cursor_y = *target_height / 2;
    mapper.injection_tag = tag;
    mapper.window = window;
    mapper.mouse_hook = mouse_hook;
    mapper.keyboard_hook = keyboard_hook;
    mapper.transform = *transform;
    mapper.clip_was_whole_screen = whole_screen;
    std::optional<InputMapper> replaced = std::exchange(t_mapper, mapper);
    if (replaced) {
        // A second start on the thread replaces the state: its hooks must not stay installed.
        (void)platform.remove_hook(replaced->mouse_hook);
        (void)platform.remove_hook(replaced->keyboard_hook);
    }
    return {};
}

std::optional<std::intptr_t> handle_input_message(InputPlatform& platform, std::uint32_t message,
                                                  std::uintptr_t wparam,
                                                  std::intptr_t lparam) noexcept {
    switch (message) {
        case kWmInput:
            handle_raw_input(platform, wparam, lparam);
            return 0;
        case kReleaseMessage: {
            release_capture(platform);
            if (const std::string_view line = release_line(lparam); !line.empty()) {
                platform.write_line(line);
            }
            return 0;
        }
        case kWmLButtonDown:
            start_click_capture(platform, lparam);
            return 0;
        case kWmLButtonUp:
            if (release_quick_click(platform)) {
                return 0;
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

void resend_cursor(InputPlatform& platform) noexcept {
    if (!t_mapper || !t_mapper->capturing || !t_mapper->cursor_moved) {
        return;
    }
    t_mapper->cursor_moved = false;
    const InputPoint at = mapped_cursor(*t_mapper);
    const std::uint64_t tag = t_mapper->injection_tag;
    const WindowHandle window = t_mapper->window;
    if (!inject(platform, at, kMouseMove, 0, tag)) {
        report_injection_refused(platform, window);
    }
}

void release_capture(InputPlatform& platform) noexcept {
    if (!t_mapper || !t_mapper->capturing) {
        return;
    }
    InputMapper& m = *t_mapper;
    m.capturing = false;
    const std::uint8_t held = std::exchange(m.held_buttons, std::uint8_t{0});
    m.cursor_moved = false;
    const InputMapper snapshot = m;
    const InputPoint at = mapped_cursor(snapshot);

    struct Up {
        std::uint8_t bit;
        std::uint32_t flags;
        std::int32_t data;
    };
    static constexpr std::array<Up, 5> kUps{{{kHeldLeft, kMouseLeftUp, 0},
                                             {kHeldRight, kMouseRightUp, 0},
                                             {kHeldMiddle, kMouseMiddleUp, 0},
                                             {kHeldX1, kMouseXUp, 1},
                                             {kHeldX2, kMouseXUp, 2}}};
    for (const Up& up : kUps) {
        if ((held & up.bit) != 0) {
            (void)inject(platform, at, up.flags, up.data, snapshot.injection_tag);
        }
    }
    restore_cursor_clip(platform, snapshot.clip_was_whole_screen, snapshot.saved_clip);
    put_cursor_back(platform, snapshot.target_rect, snapshot.cursor_x, snapshot.cursor_y);
}

void stop_capture(InputPlatform& platform) noexcept {
    release_capture(platform);
    std::optional<InputMapper> old = std::exchange(t_mapper, std::nullopt);
    if (old) {
        (void)platform.remove_hook(old->mouse_hook);
        (void)platform.remove_hook(old->keyboard_hook);
    }
    (void)platform.unregister_raw_mouse();
}

HookDecision decide_mouse_hook(InputPlatform& platform, int code, std::uint32_t message,
                               const MouseHookEvent& event) noexcept {
    if (code < 0) {
        return HookDecision::pass;
    }
    resend_cursor(platform);
    if (!t_mapper) {
        return HookDecision::pass;
    }
    const bool capturing = t_mapper->capturing;
    const std::uint64_t tag = t_mapper->injection_tag;
    const WindowHandle window = t_mapper->window;
    const InputPoint at = mapped_cursor(*t_mapper);

    if (event.extra_info == tag) {
        return HookDecision::pass;
    }
    if ((event.flags & kLlmhfInjected) != 0) {
        if (capturing) {
            (void)platform.post_release(window, kReleaseForeignInjection);
        }
        return HookDecision::pass;
    }
    if (!capturing) {
        return HookDecision::pass;
    }
    if (message == kWmMouseMove) {
        return HookDecision::swallow;
    }
    const auto injected = injected_event(message, event.mouse_data);
    if (!injected) {
        return HookDecision::pass;
    }
    if (inject(platform, at, injected->flags, injected->data, tag)) {
        update_held_buttons(tag, injected->bit, injected->down);
    } else {
        report_injection_refused(platform, window);
    }
    return HookDecision::swallow;
}

HookDecision decide_keyboard_hook(InputPlatform& platform, int code, std::uint32_t message,
                                  std::uint32_t virtual_key) noexcept {
    if (code < 0 || !t_mapper) {
        return HookDecision::pass;
    }
    InputMapper& m = *t_mapper;
    const bool down = message == kWmKeyDown || message == kWmSysKeyDown;
    const bool up = message == kWmKeyUp || message == kWmSysKeyUp;
    if (virtual_key == kVkF8 && up) {
        m.f8_down_passed = false;
    }
    if (virtual_key == kVkF8 && m.swallow_f8_up) {
        if (up) {
            m.swallow_f8_up = false;
            return HookDecision::swallow;
        }
        if (down && !m.capturing) {
            // The repeats of an F8 still held after the release it caused. While capturing, F8
            // releases even so: the key-up of an earlier release may never have reached the hook.
            return HookDecision::swallow;
        }
    }
    if (!m.capturing || !down) {
        if (virtual_key == kVkF8 && down) {
            m.f8_down_passed = true;
        }
        return HookDecision::pass;
    }
    const WindowHandle window = m.window;
    if (virtual_key == kVkF8) {
        // An F8 already down when the capture began (its repeats arrive now) reached the
        // application: its key-up goes there too, or the application keeps the key down.
        m.swallow_f8_up = !m.f8_down_passed;
        (void)platform.post_release(window, kReleaseByKey);
        return HookDecision::swallow;
    }
    if (virtual_key == kVkSnapshot) {
        (void)platform.post_release(window, kReleaseByKey);
    } else if (virtual_key == kVkS) {
        const bool win = platform.is_key_down(kVkLWin) || platform.is_key_down(kVkRWin);
        const bool shift = platform.is_key_down(kVkLShift) || platform.is_key_down(kVkRShift);
        if (win && shift) {
            (void)platform.post_release(window, kReleaseByKey);
        }
    }
    return HookDecision::pass;
}

std::optional<InputMapper> current_input_mapper() {
    return t_mapper;
}

}  // namespace zarn
