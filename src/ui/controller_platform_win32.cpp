#include "ui/controller_platform_win32.hpp"

#include <windows.h>

#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "common/console_control_win32.hpp"
#include "common/detachable_thread.hpp"
#include "common/message_wait_win32.hpp"
#include "common/system_error_win32.hpp"
#include "common/thread_name.hpp"
#include "common/unique_handle_win32.hpp"
#include "ui/shutdown_signal.hpp"

namespace zarn {

namespace {

class MutexGuard final : public TrayInstanceGuard {
public:
    explicit MutexGuard(UniqueHandle mutex) : mutex_(std::move(mutex)) {}

private:
    UniqueHandle mutex_;
};

class EventEndSignal final : public ThreadEndSignal {
public:
    EventEndSignal() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    void notify_ended() noexcept override {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        if (event_) {
            (void)::SetEvent(event_.get());
        }
    }

    [[nodiscard]] bool ended() const {
        const std::lock_guard lock(mutex_);
        return ended_;
    }
    [[nodiscard]] HANDLE event() const { return event_.get(); }

private:
    mutable std::mutex mutex_;
    UniqueHandle event_;
    bool ended_ = false;
};

void shutdown_listener(UniqueHandle event, const std::function<void()>& on_signal) noexcept {
    (void)::WaitForSingleObject(event.get(), INFINITE);
    event.reset();
    try {
        on_signal();
    } catch (...) {
        // The quit request is best effort; the listener ends either way.
    }
}

// A console control event's or the session end's request: the shutdown signal of `zarn shutdown`,
// which this process's listener receives (the controller holds the tray guard, so no other one
// listens).
void request_controller_quit() noexcept {
    try {
        (void)signal_shutdown();
    } catch (...) {
        // Out of memory for an error text: the signal was not raised; nothing else to do here.
    }
}

class Win32ControllerPlatform final : public ControllerPlatform {
public:
    explicit Win32ControllerPlatform(ConsoleEvents console) : console_(console) {}

    std::expected<std::unique_ptr<TrayInstanceGuard>, std::string> acquire_tray_instance()
        override {
        ::SetLastError(0);
        UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, kTrayMutexName));
        const DWORD code = ::GetLastError();
        if (!mutex) {
            return std::unexpected("CreateMutexW(tray) failed: " +
                                   system_error_from_win32(code).display());
        }
        if (code == ERROR_ALREADY_EXISTS) {
            return std::unique_ptr<TrayInstanceGuard>();
        }
        return std::make_unique<MutexGuard>(std::move(mutex));
    }

    std::expected<void, std::string> start_shutdown_listener(
        std::function<void()> on_signal) override {
        UniqueHandle event(::CreateEventW(nullptr, FALSE, FALSE, kShutdownEventName));
        if (!event) {
            return std::unexpected("CreateEventW(shutdown) failed: " +
                                   last_system_error().display());
        }
        try {
            // The handle moves into the thread; if the thread cannot start it is closed with the
            // callable.
            DetachableThread listener(
                [event = std::move(event), on_signal = std::move(on_signal)]() mutable noexcept {
                    (void)set_current_thread_name("zarn-shutdown-listener");
                    shutdown_listener(std::move(event), on_signal);
                });
            listener.detach();
        } catch (const std::system_error& error) {
            return std::unexpected(std::string("failed to start shutdown listener: ") +
                                   error.what());
        }
        if (!console_control_) {
            console_control_.emplace(request_controller_quit,
                                     console_ == ConsoleEvents::quit_controller
                                         ? ControlEvents::console_and_session_end
                                         : ControlEvents::session_end);
        }
        return {};
    }

    std::shared_ptr<ThreadEndSignal> make_thread_end_signal() override {
        return std::make_shared<EventEndSignal>();
    }

    void wait_for_thread_end(ThreadEndSignal& signal) override {
        auto& end = static_cast<EventEndSignal&>(signal);
        while (!end.ended()) {
            HANDLE event = end.event();
            (void)wait_answering_sent_messages(event, event != nullptr ? INFINITE : 10);
        }
    }

private:
    ConsoleEvents console_;
    // Armed once the listener runs; dropped with the platform, after the controller's teardown.
    std::optional<ConsoleControlHandler> console_control_;
};

}  // namespace

std::unique_ptr<ControllerPlatform> new_win32_controller_platform(ConsoleEvents console) {
    return std::make_unique<Win32ControllerPlatform>(console);
}

}  // namespace zarn
