#pragma once
// A thread that its owner either joins or leaves to end by itself (detach), and that may be
// detached at any moment of its life.
//
// Why not std::thread alone: with MinGW-w64's thread runtime (winpthreads), detaching a thread
// whose function has already returned, but which has not finished exiting, hands the thread's
// runtime record back for reuse while the exiting thread still points at it; its exit clean-up
// then frees the record once more, and two later threads share one record, so that one of them
// starts with its argument overwritten by the other's null result and crashes at once
// (execute_native_thread_routine reading a null state). A loaded machine widens that window.
// Here the thread's function does not return until its owner has decided: a detach always finds
// it still running, and the runtime then tidies up after it in one place.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zarn {

class DetachableThread {
public:
    DetachableThread() noexcept = default;

    // Starts the thread as std::thread does (the arguments are copied or moved into it); throws
    // std::system_error when the system cannot start it.
    template <class Function, class... Args>
        requires(!std::is_same_v<std::remove_cvref_t<Function>, DetachableThread>)
    explicit DetachableThread(Function&& function, Args&&... args)
        : decision_(std::make_shared<Decision>()) {
        thread_ = std::thread(
            [decision = decision_](std::decay_t<Function> body,
                                   std::decay_t<Args>... body_args) mutable {
                std::invoke(std::move(body), std::move(body_args)...);
                decision->wait();
            },
            std::forward<Function>(function), std::forward<Args>(args)...);
    }

    DetachableThread(DetachableThread&&) noexcept = default;
    // Like std::thread: assigning over a thread still joinable ends the process.
    DetachableThread& operator=(DetachableThread&&) noexcept = default;
    DetachableThread(const DetachableThread&) = delete;
    DetachableThread& operator=(const DetachableThread&) = delete;
    // Like std::thread: destroying a thread still joinable ends the process.
    ~DetachableThread() = default;

    [[nodiscard]] bool joinable() const noexcept { return thread_.joinable(); }

    // Waits until the thread has ended. Like std::thread, throws std::system_error when there is
    // no thread to join.
    void join() {
        if (joinable()) {
            decision_->make();
        }
        thread_.join();
    }

    // Leaves the thread to end by itself once its function returns; throws as join does.
    void detach() {
        thread_.detach();
        decision_->make();
    }

private:
    // Opened once the owner has joined or detached; the thread's last wait.
    class Decision {
    public:
        void make() {
            {
                std::lock_guard lock(mutex_);
                made_ = true;
            }
            changed_.notify_all();
        }
        void wait() {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return made_; });
        }

    private:
        std::mutex mutex_;
        std::condition_variable changed_;
        bool made_ = false;
    };

    std::shared_ptr<Decision> decision_;
    std::thread thread_;
};

}  // namespace zarn
