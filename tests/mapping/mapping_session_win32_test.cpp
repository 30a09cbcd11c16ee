// Mapping sessions on the real system under Wine, on the three test monitors: the real display
// configuration and settings, the real session gate. What Wine lacks stands in: the software
// device (a device that shows a held-back monitor as the virtual display), and, for a whole
// session, the window migration and the renderer.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/utf.hpp"
#include "display/display_win32.hpp"
#include "fakes/virtual_display_software_device_fake.hpp"
#include "main/config_folder.hpp"
#include "mapping/mapping_session.hpp"
#include "mapping/session_platform_win32.hpp"
#include "support/session_wine_win32.hpp"
#include "support/test_monitors_win32.hpp"
#include "support/wine_display_config_win32.hpp"
#include "ui/mapping_worker.hpp"
#include "ui/session_worker_services.hpp"
#include "virtual_display/software_device_win32.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;

constexpr DisplayAdapterId kVirtualAdapter{0x5A41'5256, 0x7A};

std::u16string until_nul(const std::u16string& text) {
    return text.substr(0, text.find(u'\0'));
}

// The system's display configuration with one output held back: left out of every query until
// shown, then listed on an adapter of its own whose path is the virtual display device's.
class HeldBackOutputConfig final : public DisplayConfigApi {
public:
    explicit HeldBackOutputConfig(std::u16string gdi_device) : device_(std::move(gdi_device)) {
        wine_.mark_virtual(kVirtualAdapter);
    }

    void show(bool shown) { shown_ = shown; }

    std::uint32_t buffer_sizes(std::uint32_t& path_count, std::uint32_t& mode_count) override {
        return wine_.buffer_sizes(path_count, mode_count);
    }
    DisplayConfigQuery query(std::uint32_t path_count, std::uint32_t mode_count) override {
        DisplayConfigQuery query = wine_.query(path_count, mode_count);
        if (query.result != 0) {
            return query;
        }
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; i < query.path_count; ++i) {
            DisplayPath path = query.paths[i];
            std::u16string name;
            if (wine_.source_name(path.source, name) == 0 && until_nul(name) == device_) {
                if (!shown_) {
                    continue;
                }
                real_adapter_ = path.source.adapter_id;
                path.source.adapter_id = kVirtualAdapter;
                path.target.adapter_id = kVirtualAdapter;
            }
            query.paths[kept++] = path;
        }
        query.path_count = kept;
        return query;
    }
    std::uint32_t source_name(const DisplayPathSource& source, std::u16string& name) override {
        DisplayPathSource real = source;
        real.adapter_id = real_adapter(source.adapter_id);
        return wine_.source_name(real, name);
    }
    std::uint32_t target_name(const DisplayPathTarget& target, DisplayTargetNames& names) override {
        DisplayPathTarget real = target;
        real.adapter_id = real_adapter(target.adapter_id);
        return wine_.target_name(real, names);
    }
    std::uint32_t adapter_name(const DisplayAdapterId& adapter, std::u16string& path) override {
        return wine_.adapter_name(adapter, path);
    }
    std::optional<std::vector<std::uint8_t>> read_edid(std::string_view monitor_id) override {
        return wine_.read_edid(monitor_id);
    }

private:
    DisplayAdapterId real_adapter(const DisplayAdapterId& adapter) const {
        return adapter == kVirtualAdapter ? real_adapter_ : adapter;
    }

    testing::WineDisplayConfig wine_;
    std::u16string device_;
    std::atomic<bool> shown_{false};
    DisplayAdapterId real_adapter_;
};

// The "device": its creation shows the held-back output and reports at once; closing it hides the
// output again. The gate the driver would read is captured at creation.
class ShowingDevice final : public SoftwareDeviceApi {
public:
    explicit ShowingDevice(HeldBackOutputConfig& config) : config_(config) {
        fake_.on_create = [](SoftwareDeviceHandle handle, void* context) {
            device_created_callback(handle, 0, context, u"SWD\\ZARN\\VirtualDisplay-01");
        };
    }

    std::optional<std::array<std::uint32_t, 6>> gate_at_create;

    std::expected<SoftwareDeviceHandle, SystemError> create(const SoftwareDeviceInfo& info,
                                                            void* context) override {
        gate_at_create = testing::read_session_gate();
        config_.show(true);
        return fake_.create(info, context);
    }
    void close(SoftwareDeviceHandle handle) noexcept override {
        fake_.close(handle);
        config_.show(false);
    }
    SystemError error_from_hresult(std::int32_t hresult) override {
        return fake_.error_from_hresult(hresult);
    }

private:
    HeldBackOutputConfig& config_;
    fakes::FakeSoftwareDevice fake_;
};

// The real displays, gate and mode changes; windows and renderer only logged.
class LoggedPartsPlatform final : public Win32SessionPlatform {
public:
    using Win32SessionPlatform::Win32SessionPlatform;

    std::vector<std::string> log;
    std::vector<std::chrono::milliseconds> pauses;

    std::expected<WindowMigrationPart, WindowMigrationFailure> start_window_migration(
        const DisplayRecord& target, const DisplayRecord& virtual_display, StopSignal&) override {
        log.push_back("windows " + target.device + " -> " + virtual_display.device + " " +
                      size_of(virtual_display.rect));
        return std::make_unique<WindowMigrationOwner>();
    }
    std::expected<void, std::string> return_windows(WindowMigrationOwner&) override {
        log.emplace_back("return windows");
        return {};
    }
    std::expected<void, std::string> finish_window_restore(
        WindowMigrationOwner&, const std::optional<DisplayRecord>& target) override {
        log.push_back("finish restore on " + (target ? target->device : std::string("none")));
        return {};
    }
    std::expected<RendererPart, std::string> start_renderer(const DisplayRecord& target,
                                                            const DisplayRecord& virtual_display,
                                                            StatusCallback, StopSignal&) override {
        log.push_back("renderer " + target.device + " <- " + virtual_display.device);
        return std::make_unique<RendererOwner>();
    }
    std::expected<void, std::string> stop_renderer(RendererOwner&) override {
        log.emplace_back("stop renderer");
        return {};
    }

    static std::string size_of(const DisplayRect& rect) {
        return std::to_string(rect.right - rect.left) + "x" +
               std::to_string(rect.bottom - rect.top);
    }
};

std::string device_name(const wchar_t* device) {
    const std::wstring wide(device);
    return utf16_to_utf8(std::u16string(wide.begin(), wide.end()));
}

DWORD current_width(const wchar_t* device) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    return ::EnumDisplaySettingsExW(device, ENUM_CURRENT_SETTINGS, &mode, 0) ? mode.dmPelsWidth : 0;
}

// The second test monitor, at 1280 x 1024, comes up as the virtual display; 1920 x 1080 is
// requested, so the session changes its mode once for real and takes it on the next look.
TEST(MappingSessionWin32, AVirtualDisplayOfTheWrongSizeGetsOneRealModeChange) {
    ZARN_REQUIRE_TEST_MONITORS();
    testing::TestMonitorLayoutGuard layout;
    const testing::TestMonitor& first = testing::kTestMonitors[0];
    const testing::TestMonitor& second = testing::kTestMonitors[1];
    ASSERT_EQ(testing::stage_monitor_mode(second.device, 1280, 1024, second.x, second.y),
              DISP_CHANGE_SUCCESSFUL);
    ASSERT_EQ(testing::apply_staged_monitor_modes(), DISP_CHANGE_SUCCESSFUL);

    const std::wstring second_wide(second.device);
    HeldBackOutputConfig config(std::u16string(second_wide.begin(), second_wide.end()));
    Win32DisplaySettings settings;
    ShowingDevice device(config);
    testing::LayoutChangingSleep sleep;
    bool second_at_requested_size = false;
    LoggedPartsPlatform platform(config, settings, device, [&](std::chrono::milliseconds pause) {
        // Wine rebuilds its monitor list after a change; the next look waits for it.
        (void)testing::wait_for_test_monitors();
        sleep(pause);
        second_at_requested_size = second_at_requested_size || current_width(second.device) == 1920;
    });

    auto displays = platform.enumerate_displays();
    ASSERT_TRUE(displays.has_value()) << displays.error().message;
    ASSERT_EQ(displays->size(), 2u) << "the second monitor is not held back";
    std::string target_id;
    for (const DisplayRecord& record : *displays) {
        if (record.device == device_name(first.device)) {
            target_id = record.id;
        }
    }
    ASSERT_FALSE(target_id.empty());

    const VirtualMode mode{1920, 1080, 60, 1};
    StopRequest no_stop;
    auto session = start_mapping(platform, PreparedMapping{target_id, mode}, nullptr, no_stop);
    ASSERT_TRUE(session.has_value()) << session.error().message;
    EXPECT_EQ(device.gate_at_create, std::optional{testing::gate_words(mode)});
    EXPECT_EQ(testing::read_session_gate(), std::optional{testing::gate_words(mode)});
    EXPECT_EQ(current_width(second.device), 1920u);
    const std::string first_name = device_name(first.device);
    const std::string second_name = device_name(second.device);
    EXPECT_EQ(platform.log, (std::vector<std::string>{
                                "windows " + first_name + " -> " + second_name + " 1920x1080",
                                "renderer " + first_name + " <- " + second_name}));

    // The stop: the device's close hides the output, the pause moves the third monitor, and the
    // saved topology puts it back.
    const auto stopped = stop_mapping(*session);
    EXPECT_TRUE(stopped.has_value()) << stopped.error().message;
    EXPECT_EQ(platform.log, (std::vector<std::string>{
                                "windows " + first_name + " -> " + second_name + " 1920x1080",
                                "renderer " + first_name + " <- " + second_name, "stop renderer",
                                "return windows", "finish restore on " + first_name}));
    EXPECT_FALSE(testing::read_session_gate().has_value());
    ASSERT_TRUE(sleep.moved) << "the layout change in the pause did not take";
    ASSERT_TRUE(testing::wait_for_test_monitors());
    bool third_back = false;
    for (const testing::MonitorState& monitor : testing::current_monitors()) {
        if (monitor.device == testing::kTestMonitors[2].device) {
            third_back = monitor.rect.left == testing::kTestMonitors[2].x &&
                         monitor.rect.top == testing::kTestMonitors[2].y &&
                         monitor.width == testing::kTestMonitors[2].width;
        }
    }
    EXPECT_TRUE(third_back) << testing::test_monitor_layout_difference();
}

// The Quick Access controller's worker over the real platform: Wine has no software-device
// service, so the start fails at the device, and the window says so; the gate is closed again
// and the layout is as before.
TEST(MappingSessionWin32, TheWorkerOnTheRealSessionCannotStartAtTheDevice) {
    ZARN_REQUIRE_TEST_MONITORS();
    testing::TestMonitorLayoutGuard layout;
    testing::LocalAppDataFolder folder;  // no configuration file: the default mode
    testing::WineDisplayConfig config;
    Win32DisplaySettings settings;
    Win32SessionPlatform platform(config, settings, system_software_device(),
                                  [](std::chrono::milliseconds) { ::Sleep(10); });
    auto displays = platform.enumerate_displays();
    ASSERT_TRUE(displays.has_value()) << displays.error().message;
    ASSERT_FALSE(displays->empty());

    auto services = new_session_worker_services(platform, default_config_file_system());
    auto [sender, receiver] = Channel<WorkerMessage>::make();
    ASSERT_TRUE(sender.send(WorkerCommand{StartMapping{displays->front().id}}).has_value());
    ASSERT_TRUE(sender.send(WorkerCommand{ShutdownWorker{}}).has_value());
    std::vector<UiUpdate> published;
    const UiPublisher publish = [&](UiUpdate update) { published.push_back(std::move(update)); };
    WorkerSender own = receiver.sender();
    StopRequest no_stop;
    mapping_worker(std::move(receiver), std::move(own), *services, publish, no_stop);

    ASSERT_EQ(published.size(), 2u);
    const auto* starting = std::get_if<StatusUpdate>(&published[0]);
    const auto* failed = std::get_if<StatusUpdate>(&published[1]);
    ASSERT_NE(starting, nullptr);
    ASSERT_NE(failed, nullptr);
    EXPECT_STREQ(starting->state, "Starting");
    EXPECT_EQ(failed->text, "Couldn’t start mapping");
    EXPECT_EQ(failed->detail.rfind("device: ", 0), 0u) << failed->detail;
    EXPECT_GT(failed->detail.size(), std::string("device: ").size());
    EXPECT_STREQ(failed->state, "Stopped");
    EXPECT_FALSE(failed->running);
    EXPECT_FALSE(failed->busy);
    EXPECT_FALSE(testing::read_session_gate().has_value()) << "the gate outlived the start";
    ASSERT_TRUE(testing::wait_for_test_monitors());
    EXPECT_EQ(testing::test_monitor_layout_difference(), "");
}

// The platform's own window migration and renderer on the real system: the migration starts and
// ends cleanly (no other application's window is on the target here), and the renderer gets the
// virtual display as its source (no output matches a made-up one; Wine refuses the duplication
// of a real one anyway).
TEST(MappingSessionWin32, ThePlatformRunsTheRealWindowMigrationAndRenderer) {
    ZARN_REQUIRE_TEST_MONITORS();
    testing::WineDisplayConfig config;
    Win32DisplaySettings settings;
    fakes::FakeSoftwareDevice device;
    Win32SessionPlatform platform(config, settings, device);
    auto displays = platform.enumerate_displays();
    ASSERT_TRUE(displays.has_value()) << displays.error().message;
    ASSERT_EQ(displays->size(), 3u);
    const DisplayRecord& target = (*displays)[0];
    const DisplayRecord& virtual_display = (*displays)[1];

    StopRequest no_stop;
    auto migration = platform.start_window_migration(target, virtual_display, no_stop);
    ASSERT_TRUE(migration.has_value()) << migration.error().message;
    const auto returned = platform.return_windows(**migration);
    EXPECT_TRUE(returned.has_value()) << returned.error();
    const auto finished = platform.finish_window_restore(**migration, target);
    EXPECT_TRUE(finished.has_value()) << finished.error();

    DisplayRecord nowhere = virtual_display;
    nowhere.rect = {9000, -20, 12840, 2140};
    std::vector<std::string> failures;
    auto renderer = platform.start_renderer(
        target, nowhere, make_status_callback([&failures](const RendererStatus& status) {
            if (const auto* failed = std::get_if<RendererFailed>(&status)) {
                failures.push_back(failed->message);
            }
        }),
        no_stop);
    ASSERT_FALSE(renderer.has_value());
    const std::string text = "no DXGI output matches source rectangle (9000, -20)-(12840, 2140)";
    EXPECT_EQ(renderer.error(), text);
    EXPECT_EQ(failures, std::vector<std::string>{text});
}

}  // namespace
}  // namespace zarn
