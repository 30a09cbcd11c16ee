#pragma once
// A scripted stand-in for the mapping worker's services: display lists, start outcomes and stop
// outcomes come from queues (a started session's target lies where the displays say at its
// start); every call and every session release is logged in one list.

#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/mapping_worker.hpp"

namespace zarn::fakes {

class WorkerServicesFake final : public WorkerServices {
public:
    struct StartOutcome {
        std::string error;       // empty: the start succeeds
        std::string stop_error;  // empty: the session's stop succeeds
        // The start waits (at most 5 s) until the stop is requested, then ends as a stopped
        // start does. Either way out gives what its unwind could not undo.
        bool until_stopped = false;
        std::vector<std::string> not_undone = {};
    };

    std::expected<std::vector<DisplayRecord>, std::string> enumerate_displays() override {
        log.push_back("enumerate");
        return displays;
    }

    std::expected<std::unique_ptr<RunningSession>, StartError> start_mapping(
        const std::string& display_id, StatusCallback on_status, StopSignal& stop) override {
        log.push_back("start " + display_id);
        callbacks.push_back(std::move(on_status));
        StartOutcome outcome;
        if (!starts.empty()) {
            outcome = starts.front();
            starts.pop_front();
        }
        if (outcome.until_stopped) {
            if (on_waiting_start) {
                on_waiting_start();
            }
            // Bounded, so that a stop that never comes fails a test instead of hanging it.
            if (!stop.wait_for(std::chrono::seconds(5))) {
                log.push_back("start not stopped " + display_id);
                return std::unexpected(StartError{"first-frame: no stop came", {}});
            }
            log.push_back("start stopped " + display_id);
            return std::unexpected(StartError{"stopped: the start was stopped before it finished",
                                              std::move(outcome.not_undone)});
        }
        if (!outcome.error.empty()) {
            return std::unexpected(StartError{outcome.error, std::move(outcome.not_undone)});
        }
        // The session resolves its target among the displays as they are at the start.
        std::optional<DisplayRect> target;
        if (displays) {
            for (const DisplayRecord& record : *displays) {
                if (record.id == display_id) {
                    target = record.rect;
                }
            }
        }
        return std::make_unique<Session>(*this, display_id, outcome.stop_error, target);
    }

    std::expected<std::vector<DisplayRecord>, std::string> displays;
    std::deque<StartOutcome> starts;
    // Runs on the worker's thread when a start begins to wait for the stop.
    std::function<void()> on_waiting_start;
    std::vector<StatusCallback> callbacks;
    std::vector<std::string> log;

private:
    class Session final : public RunningSession {
    public:
        Session(WorkerServicesFake& owner, std::string id, std::string stop_error,
                std::optional<DisplayRect> target)
            : owner_(owner),
              id_(std::move(id)),
              stop_error_(std::move(stop_error)),
              target_(target) {}
        ~Session() override { owner_.log.push_back("release " + id_); }

        std::expected<void, std::string> stop() override {
            owner_.log.push_back("stop " + id_);
            if (!stop_error_.empty()) {
                return std::unexpected(stop_error_);
            }
            return {};
        }

        std::optional<DisplayRect> target_desktop() const override { return target_; }

    private:
        WorkerServicesFake& owner_;
        std::string id_;
        std::string stop_error_;
        std::optional<DisplayRect> target_;
    };
};

}  // namespace zarn::fakes
