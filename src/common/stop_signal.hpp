#pragma once
// A request to stop what runs, made on another thread (Ctrl+C, a console close, the end of the
// Windows session, the Quick Access controller's quit) and looked at by the work it ends: the
// console's hold and wait for Enter, a mapping session's start with its waits, the window
// scanner's pause.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zarn {

class StopSignal {
public:
    virtual ~StopSignal() = default;

    // Whether the stop was requested; once it was, it stays requested.
    [[nodiscard]] virtual bool requested() = 0;
    // Waits for the duration, or less when the stop is requested; true when it was.
    [[nodiscard]] virtual bool wait_for(std::chrono::milliseconds duration) = 0;
};

// A stop signal within the process: any thread requests it, any thread looks or waits.
class StopRequest final : public StopSignal {
public:
    void request();
    [[nodiscard]] bool requested() override { return flag_.load(); }
    [[nodiscard]] bool wait_for(std::chrono::milliseconds duration) override;

private:
    std::atomic<bool> flag_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace zarn
