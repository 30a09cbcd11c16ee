#pragma once
// A fresh, empty folder that LOCALAPPDATA names for the duration of a test; the variable's
// previous value comes back afterwards.

#include <filesystem>

#include "config/temp_folder.hpp"

namespace zarn::testing {

class LocalAppDataFolder {
public:
    LocalAppDataFolder() : environment_("LOCALAPPDATA", folder_.path().native()) {}

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_.path(); }
    [[nodiscard]] std::filesystem::path config_file() const {
        return folder_.path() / "ZARN" / "config-v1.json";
    }

    // Empties or removes the variable until the end of the test.
    void set_empty() { environment_.set({}); }
    void unset() { environment_.unset(); }

private:
    testing_support::TempFolder folder_;
    testing_support::ScopedEnvironment environment_;
};

}  // namespace zarn::testing
