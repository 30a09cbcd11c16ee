#pragma once
// An unbounded channel with many senders and one receiver. Sending never blocks. The state is
// shared, so a sender that outlives the receiver (a status callback kept by a renderer thread
// after the worker ended) only fails its sends.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zarn {

template <class T>
class ChannelSender;
template <class T>
class ChannelReceiver;

namespace detail {

template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> items;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class ChannelSender {
public:
    ChannelSender(const ChannelSender& other) : state_(other.state_) { attach(); }
    ChannelSender& operator=(const ChannelSender& other) {
        if (this != &other) {
            ChannelSender copy(other);
            swap(copy);
        }
        return *this;
    }
    ChannelSender(ChannelSender&& other) noexcept : state_(std::move(other.state_)) {}
    ChannelSender& operator=(ChannelSender&& other) noexcept {
        if (this != &other) {
            detach();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~ChannelSender() { detach(); }

    // Queues the value. Fails, giving the value back, when the receiver is gone (or this sender
    // was moved from).
    std::optional<T> send(T value) const {
        if (!state_) {
            return std::optional<T>(std::move(value));
        }
        {
            const std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) {
                return std::optional<T>(std::move(value));
            }
            state_->items.push_back(std::move(value));
        }
        state_->ready.notify_one();
        return std::nullopt;
    }

    void swap(ChannelSender& other) noexcept { state_.swap(other.state_); }

private:
    template <class U>
    friend std::pair<ChannelSender<U>, ChannelReceiver<U>> make_channel();
    friend class ChannelReceiver<T>;

    explicit ChannelSender(std::shared_ptr<detail::ChannelState<T>> state)
        : state_(std::move(state)) {
        attach();
    }

    void attach() {
        if (state_) {
            const std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }

    void detach() noexcept {
        if (!state_) {
            return;
        }
        bool last = false;
        {
            const std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) {
            state_->ready.notify_all();
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class ChannelReceiver {
public:
    ChannelReceiver(const ChannelReceiver&) = delete;
    ChannelReceiver& operator=(const ChannelReceiver&) = delete;
    ChannelReceiver(ChannelReceiver&& other) noexcept = default;
    ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~ChannelReceiver() { close(); }

    // The next item, waiting without a limit; nothing once every sender is gone and the queue is
    // empty.
    std::optional<T> receive() {
        if (!state_) {
            return std::nullopt;
        }
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->items.empty() || state_->senders == 0; });
        if (state_->items.empty()) {
            return std::nullopt;
        }
        std::optional<T> item(std::move(state_->items.front()));
        state_->items.pop_front();
        return item;
    }

    // A new sending end of this channel.
    [[nodiscard]] ChannelSender<T> sender() const { return ChannelSender<T>(state_); }

private:
    template <class U>
    friend std::pair<ChannelSender<U>, ChannelReceiver<U>> make_channel();

    explicit ChannelReceiver(std::shared_ptr<detail::ChannelState<T>> state)
        : state_(std::move(state)) {}

    // Later sends fail; what was queued is dropped here, on the receiver's thread.
    void close() noexcept {
        if (!state_) {
            return;
        }
        std::deque<T> dropped;
        {
            const std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->items);
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    ChannelReceiver<T> receiver(state);
    ChannelSender<T> sender(std::move(state));
    return {std::move(sender), std::move(receiver)};
}

}  // namespace zarn
