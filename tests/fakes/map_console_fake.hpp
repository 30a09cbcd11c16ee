#pragma once
// Standard input and the stop request of `map` in memory: scripted reads, and waits that only
// add up the time asked for.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <expected>
#include <functional>
#include <string>

#include "main/standard_input.hpp"

namespace zarn::fakes {

class FakeStandardInput final : public StandardInput {
public:
    // One entry per read: the bytes it gives, or its error; the end of the input after them.
    std::deque<std::expected<std::string, IoError>> reads;
    int read_calls = 0;

    std::expected<std::size_t, IoError> read(std::span<char> buffer) override {
        ++read_calls;
        if (reads.empty()) {
            return 0;
        }
        auto next = std::move(reads.front());
        reads.pop_front();
        if (!next) {
            return std::unexpected(std::move(next.error()));
        }
        if (next->size() > buffer.size()) {
            reads.push_front(next->substr(buffer.size()));
            next->resize(buffer.size());
        }
        std::memcpy(buffer.data(), next->data(), next->size());
        return next->size();
    }
};

class FakeConsoleInterrupt final : public StopSignal {
public:
    // The stop is requested when the wait with this number (from 1) begins.
    int request_at_wait = 0;
    bool is_requested = false;
    // Runs at the start of every wait, before the stop request is looked at.
    std::function<void()> on_wait;

    int waits = 0;
    std::uint64_t waited_ms = 0;

    bool requested() override { return is_requested; }

    bool wait_for(std::chrono::milliseconds duration) override {
        ++waits;
        if (on_wait) {
            on_wait();
        }
        if (waits == request_at_wait) {
            is_requested = true;
        }
        if (is_requested) {
            return true;
        }
        waited_ms += static_cast<std::uint64_t>(duration.count());
        return false;
    }
};

}  // namespace zarn::fakes
