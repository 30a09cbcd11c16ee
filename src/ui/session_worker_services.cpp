#include "ui/session_worker_services.hpp"

#include <utility>

#include "mapping/mapping_session.hpp"
#include "mapping/prepare.hpp"

namespace zarn {

namespace {

class StartedSession final : public RunningSession {
public:
    explicit StartedSession(MappingSession session) : session_(std::move(session)) {}

    std::expected<void, std::string> stop() override {
        if (auto stopped = stop_mapping(session_); !stopped) {
            return std::unexpected(stopped.error().display());
        }
        return {};
    }

    std::optional<DisplayRect> target_desktop() const override { return session_.target_desktop(); }

private:
    // Dropping the session stops it when it was not stopped.
    MappingSession session_;
};

class SessionWorkerServices final : public WorkerServices {
public:
    SessionWorkerServices(SessionPlatform& platform, ConfigFileSystem& files)
        : platform_(platform), files_(files) {}

    std::expected<std::vector<DisplayRecord>, std::string> enumerate_displays() override {
        auto records = platform_.enumerate_displays();
        if (!records) {
            return std::unexpected(std::move(records.error().message));
        }
        return std::move(*records);
    }

    std::expected<std::unique_ptr<RunningSession>, StartError> start_mapping(
        const std::string& display_id, StatusCallback on_status, StopSignal& stop) override {
        auto prepared = prepare_mapping(display_id, files_, platform_);
        if (!prepared) {
            return std::unexpected(StartError{prepared.error().display(), {}});
        }
        auto session =
            zarn::start_mapping(platform_, std::move(*prepared), std::move(on_status), stop);
        if (!session) {
            return std::unexpected(
                StartError{session.error().display(), std::move(session.error().not_undone)});
        }
        return std::make_unique<StartedSession>(std::move(*session));
    }

private:
    SessionPlatform& platform_;
    ConfigFileSystem& files_;
};

}  // namespace

std::shared_ptr<WorkerServices> new_session_worker_services(SessionPlatform& platform,
                                                            ConfigFileSystem& files) {
    return std::make_shared<SessionWorkerServices>(platform, files);
}

std::shared_ptr<WorkerServices> new_session_worker_services(
    std::unique_ptr<SessionPlatform> platform, ConfigFileSystem& files) {
    // Members go in reverse order: the services before the platform they use.
    struct Owner {
        Owner(std::unique_ptr<SessionPlatform> owned, ConfigFileSystem& files)
            : platform(std::move(owned)), services(*platform, files) {}
        std::unique_ptr<SessionPlatform> platform;
        SessionWorkerServices services;
    };
    auto owner = std::make_shared<Owner>(std::move(platform), files);
    return {owner, &owner->services};
}

}  // namespace zarn
