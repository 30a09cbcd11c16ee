#pragma once
// The mapping worker's services over the real mapping session: displays from the session's
// platform, starts through prepare and start, stops through the session's own stop.

#include <memory>

#include "config/config_file.hpp"
#include "mapping/session_platform.hpp"
#include "ui/mapping_worker.hpp"

namespace zarn {

// The platform and the files must outlive every session the services start (the controller
// keeps them for the whole process).
[[nodiscard]] std::shared_ptr<WorkerServices> new_session_worker_services(SessionPlatform& platform,
                                                                          ConfigFileSystem& files);

// The same over a platform the services own: it goes after the services, with the last holder
// (a worker thread left running keeps it). The files must outlive the services.
[[nodiscard]] std::shared_ptr<WorkerServices> new_session_worker_services(
    std::unique_ptr<SessionPlatform> platform, ConfigFileSystem& files);

}  // namespace zarn
