#pragma once
// A channel between threads, many senders and one receiver: values arrive in order; a receive on
// a channel whose senders are all gone reports `closed`; a send to a channel whose receiver is
// gone fails and gives the value back. Capacity 0 means unbounded, and there a send never blocks.
// The state is shared, so a sender that outlives the receiver (a status callback a renderer
// thread keeps after the worker ended) only fails its sends.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>

namespace zarn {

enum class ReceiveError { empty, timeout, closed };

namespace detail {
template <class T>
struct ChannelState {
    explicit ChannelState(std::size_t cap) : capacity(cap) {}
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<T> values;
    std::size_t capacity;
    std::size_t senders = 1;
    bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
public:
    Sender() = default;
    Sender(const Sender& other) : state_(other.state_) {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { reset(); }

    // Gives the value back when the receiver is gone (or this sender was released).
    std::expected<void, T> send(T value) const {
        if (!state_) {
            return std::unexpected(std::move(value));
        }
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] {
            return !state_->receiver_alive || state_->capacity == 0 ||
                   state_->values.size() < state_->capacity;
        });
        if (!state_->receiver_alive) {
            return std::unexpected(std::move(value));
        }
        state_->values.push_back(std::move(value));
        state_->changed.notify_all();
        return {};
    }

    // Lets go of the channel; the receiver reports `closed` once every sender has.
    void reset() noexcept {
        if (auto state = std::exchange(state_, nullptr)) {
            std::lock_guard lock(state->mutex);
            --state->senders;
            state->changed.notify_all();
        }
    }

private:
    template <class U>
    friend struct Channel;
    friend class Receiver<T>;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Receiver() { close(); }

    // `empty` when nothing is queued and a sender remains.
    std::expected<T, ReceiveError> try_receive() { return receive_until({}, false); }

    // `timeout` when nothing arrived within the time.
    template <class Rep, class Period>
    std::expected<T, ReceiveError> receive_for(std::chrono::duration<Rep, Period> wait) {
        return receive_until(std::chrono::steady_clock::now() + wait, true);
    }

    std::expected<T, ReceiveError> receive() {
        return receive_until(std::chrono::steady_clock::time_point::max(), true);
    }

    // A new sending end of this channel (a released one when this receiver is closed).
    [[nodiscard]] Sender<T> sender() const {
        if (!state_) {
            return {};
        }
        {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
        return Sender<T>(state_);
    }

    // Later sends fail; queued values are dropped here, on the receiver's thread.
    void close() noexcept {
        if (auto state = std::exchange(state_, nullptr)) {
            std::deque<T> dropped;
            {
                std::lock_guard lock(state->mutex);
                state->receiver_alive = false;
                dropped.swap(state->values);
                state->changed.notify_all();
            }
        }
    }

private:
    std::expected<T, ReceiveError> receive_until(std::chrono::steady_clock::time_point deadline,
                                                 bool wait) {
        if (!state_) {
            return std::unexpected(ReceiveError::closed);
        }
        std::unique_lock lock(state_->mutex);
        auto ready = [&] { return !state_->values.empty() || state_->senders == 0; };
        if (wait) {
            if (deadline == std::chrono::steady_clock::time_point::max()) {
                state_->changed.wait(lock, ready);
            } else if (!state_->changed.wait_until(lock, deadline, ready)) {
                return std::unexpected(ReceiveError::timeout);
            }
        }
        if (state_->values.empty()) {
            return std::unexpected(state_->senders == 0 ? ReceiveError::closed
                                                        : ReceiveError::empty);
        }
        T value = std::move(state_->values.front());
        state_->values.pop_front();
        state_->changed.notify_all();
        return value;
    }

    template <class U>
    friend struct Channel;
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::ChannelState<T>> state_;
};

// The two ends of a new channel; capacity 0 means unbounded.
template <class T>
struct Channel {
    Sender<T> sender;
    Receiver<T> receiver;

    [[nodiscard]] static Channel make(std::size_t capacity = 0) {
        auto state = std::make_shared<detail::ChannelState<T>>(capacity);
        return {Sender<T>(state), Receiver<T>(state)};
    }
};

}  // namespace zarn
