#pragma once
// The configuration record: the program's only persistent settings.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "config/sizing.hpp"

namespace zarn {

// Where the reference display's geometry comes from: entered by the user (manual), or a
// display given by its id.
class ReferenceSource {
public:
    [[nodiscard]] static ReferenceSource manual() { return ReferenceSource(false, {}); }
    [[nodiscard]] static ReferenceSource display(std::string id) {
        return ReferenceSource(true, std::move(id));
    }

    [[nodiscard]] bool is_manual() const { return !is_display_; }
    [[nodiscard]] bool is_display() const { return is_display_; }
    // The display's id; empty for manual.
    [[nodiscard]] const std::string& display_id() const { return id_; }

    friend bool operator==(const ReferenceSource&, const ReferenceSource&) = default;

private:
    ReferenceSource(bool is_display, std::string id)
        : is_display_(is_display), id_(std::move(id)) {}
    bool is_display_ = false;
    std::string id_;
};

inline constexpr std::uint32_t kSupportedConfigVersion = 1;

// The default record is version 1 with nothing else.
struct AppConfig {
    std::uint32_t version = kSupportedConfigVersion;
    std::optional<std::string> target_id;  // monitor device path of the physical target
    std::optional<ReferenceSource> reference_source;
    std::optional<SizingRequest> sizing;
    friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

// What loading gives: with a warning, `config` is always the default record and the file was
// left as it was.
struct LoadedConfig {
    AppConfig config;
    std::optional<std::string> warning;
    friend bool operator==(const LoadedConfig&, const LoadedConfig&) = default;
};

struct ConfigError {
    std::string message;
    [[nodiscard]] const std::string& display() const { return message; }
    friend bool operator==(const ConfigError&, const ConfigError&) = default;
};

}  // namespace zarn
