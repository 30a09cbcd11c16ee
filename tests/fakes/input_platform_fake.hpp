/*
 * Each override appends a short text to `calls` and answers from a public field. The `*_fails`
 * flags make the matching boolean calls return false, and `send_results` queues answers for
 * SendInput. `actions()` drops the read-only entries so tests compare only effects. Handles are
 * compared with `window()` to tell the fake's own window from any other, and hook handles encode
 * their kind and a count so that removals can be logged by name.
 */
#pragma once
// The input capture's system calls kept in memory: every call lands in one ordered log, and
// each call can be scripted to fail.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "input/input_platform.hpp"

namespace zarn::fakes {

class FakeInputPlatform final : public InputPlatform {
public:
    // The virtual screen of the examples: one 1920 x 1080 display and a 3840 x 2160 virtual
    // display right of it.
    VirtualScreen screen{0, 0, 5760, 2160};
    // Returned by every `random_u64` call, either a value or an error code.
    std::expected<std::uint64_t, std::int32_t> random = std::uint64_t{0x1234};
    // `clip_cursor` never updates this, so `get_clip_cursor` keeps reporting it after a clip.
    DisplayRect clip{0, 0, 5760, 2160};  // what GetClipCursor reports
    bool get_clip_fails = false;
    bool clip_fails = false;
    bool set_cursor_fails = false;
    bool post_fails = false;
    bool register_fails = false;
    bool unregister_fails = false;
    bool mouse_hook_fails = false;
    bool keyboard_hook_fails = false;
    // Results of SendInput calls in order (false: refused); accepted once they run out.
    std::deque<bool> send_results;
    // Returned unchanged whatever handle is passed.
    RawInputRead raw;                   // what GetRawInputData gives
    std::set<std::uint32_t> keys_down;  // for GetAsyncKeyState
    // Returned by every `last_error` call, whichever call failed.
    SystemError error{static_cast<std::int32_t>(0x80070005), "Access is denied."};
    // Runs inside every SendInput call, after it is logged (re-entry tests).
    std::function<void()> on_send;

    std::vector<std::string> calls;
    std::vector<MouseInjection> sent;
    std::vector<std::string> lines;

    // A fixed handle; calls naming any other handle are logged with "elsewhere".
    WindowHandle window() const { return reinterpret_cast<WindowHandle>(std::uintptr_t{0x100}); }

    static std::string rect_text(const DisplayRect& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
               std::to_string(r.right) + "," + std::to_string(r.bottom);
    }

    // "send <flags in hex> <dx>,<dy> <mouse data>"
    static std::string send_text(const MouseInjection& in) {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string hex = "0x0000";
        // Writes the low four hex digits of the flags from right to left; flags 0x8001 give
        // "0x8001", and bits above the low 16 are dropped.
        for (int i = 5, v = static_cast<int>(in.flags); i >= 2; --i, v >>= 4) {
            hex[static_cast<std::size_t>(i)] = digits[v & 0xF];
        }
        return "send " + hex + " " + std::to_string(in.dx) + "," + std::to_string(in.dy) + " " +
               std::to_string(in.mouse_data);
    }

    // Only the calls that change something (no metrics, key state, error reads or lines).
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const auto& c : calls) {
            // rfind with position 0 works as a starts-with test on the prefix.
            if (c != "metrics" && c.rfind("key ", 0) != 0 && c != "last_error" &&
                c.rfind("line ", 0) != 0) {
                out.push_back(c);
            }
        }
        return out;
    }

    VirtualScreen virtual_screen() noexcept override {
        calls.push_back("metrics");
        return screen;
    }
    std::expected<std::uint64_t, std::int32_t> random_u64() noexcept override {
        calls.push_back("random");
        return random;
    }
    bool get_clip_cursor(DisplayRect& out) noexcept override {
        calls.push_back("get_clip");
        if (get_clip_fails) {
            return false;
        }
        out = clip;
        return true;
    }
    bool clip_cursor(const DisplayRect* rect) noexcept override {
        calls.push_back(rect == nullptr ? "clip none" : "clip " + rect_text(*rect));
        return !clip_fails;
    }
    bool set_cursor_pos(std::int32_t x, std::int32_t y) noexcept override {
        calls.push_back("cursor " + std::to_string(x) + "," + std::to_string(y));
        return !set_cursor_fails;
    }
    bool send_mouse_input(const MouseInjection& input) noexcept override {
        calls.push_back(send_text(input));
        sent.push_back(input);
        // Accepted by default; a queued result is taken before `on_send` runs, so a re-entrant
        // send consumes the next one.
        bool accepted = true;
        if (!send_results.empty()) {
            accepted = send_results.front();
            send_results.pop_front();
        }
        if (on_send) {
            on_send();
        }
        return accepted;
    }
    bool post_release(WindowHandle target, std::intptr_t reason) noexcept override {
        calls.push_back((target == window() ? "post " : "post elsewhere ") +
                        std::to_string(reason));
        return !post_fails;
    }
    bool register_raw_mouse(WindowHandle target) noexcept override {
        calls.push_back(target == window() ? "register" : "register elsewhere");
        return !register_fails;
    }
    bool unregister_raw_mouse() noexcept override {
        calls.push_back("unregister");
        return !unregister_fails;
    }
    HookHandle install_hook(HookKind kind) noexcept override {
        const bool mouse = kind == HookKind::mouse;
        calls.push_back(mouse ? "hook mouse" : "hook keyboard");
        if (mouse ? mouse_hook_fails : keyboard_hook_fails) {
            return nullptr;
        }
        // One counter serves both kinds, so a first mouse hook is 0x11 and a following keyboard
        // hook is 0x22.
        ++hooks_made_;
        return reinterpret_cast<HookHandle>(std::uintptr_t{(mouse ? 0x10u : 0x20u) + hooks_made_});
    }
    bool remove_hook(HookHandle hook) noexcept override {
        const auto value = reinterpret_cast<std::uintptr_t>(hook);
        // Decodes the kind from the second hex digit and the count from the low digit: 0x11 logs
        // "unhook mouse 1". This holds for the first fifteen hooks, and any value without the
        // mouse digit is logged as keyboard. The call never fails.
        calls.push_back(std::string((value & 0xF0u) == 0x10u ? "unhook mouse" : "unhook keyboard") +
                        " " + std::to_string(value & 0xFu));
        return true;
    }
    RawInputRead read_raw_input(std::intptr_t handle) noexcept override {
        calls.push_back("raw " + std::to_string(handle));
        return raw;
    }
    void default_raw_input(WindowHandle target, std::uintptr_t wparam,
                           std::intptr_t lparam) noexcept override {
        calls.push_back(std::string(target == window() ? "default" : "default elsewhere") + " " +
                        std::to_string(wparam) + " " + std::to_string(lparam));
    }
    // Logged as "key N" on each query, and `actions()` filters these entries out.
    bool is_key_down(std::uint32_t virtual_key) noexcept override {
        calls.push_back("key " + std::to_string(virtual_key));
        return keys_down.contains(virtual_key);
    }
    SystemError last_error() override {
        calls.push_back("last_error");
        return error;
    }
    // The line is kept both in `calls` and in `lines`.
    void write_line(std::string_view line) noexcept override {
        calls.push_back("line " + std::string(line));
        lines.emplace_back(line);
    }

private:
    std::uintptr_t hooks_made_ = 0;
};

}  // namespace zarn::fakes
