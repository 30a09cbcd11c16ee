#pragma once
// A desktop for the window migration tests: the target display as primary, the virtual display
// left of it at negative coordinates and a third display right of it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/window_system_fake.hpp"
#include "window_migration/window_migration.hpp"

namespace zarn::testing_support {

using fakes::FakeWindow;
using fakes::FakeWindowSystem;
using fakes::WindowCall;

class Desktop : public ::testing::Test {
protected:
    std::shared_ptr<FakeWindowSystem> fake = std::make_shared<FakeWindowSystem>();
    DisplayRect target_rect{0, 0, 1920, 1080};
    DisplayRect virtual_rect{-1280, 0, 0, 1024};
    DisplayRect other_rect{1920, 0, 3200, 1024};
    MonitorHandle target = fake->add_monitor(target_rect);
    MonitorHandle virtual_monitor = fake->add_monitor(virtual_rect);
    MonitorHandle other = fake->add_monitor(other_rect);
    WindowMigrationServices services = FakeWindowSystem::services(fake);

    // A fresh desktop: the target and the virtual display only, at the given scales.
    void reset_desktop(double target_scale = 1.0, double virtual_scale = 1.0) {
        fake = std::make_shared<FakeWindowSystem>();
        target = fake->add_monitor(target_rect, target_scale);
        virtual_monitor = fake->add_monitor(virtual_rect, virtual_scale);
        services = FakeWindowSystem::services(fake);
    }

    WindowHandle add(DisplayRect rect, const std::function<void(FakeWindow&)>& change = {}) {
        FakeWindow w;
        w.normal = rect;
        w.process_id = 500 + static_cast<std::uint32_t>(++added_);
        if (change) {
            change(w);
        }
        return fake->add_window(std::move(w));
    }
    WindowHandle add_maximized(DisplayRect rect) {
        return add(rect, [](FakeWindow& w) { w.maximized = true; });
    }

    // The record the enumeration makes of one window.
    MigratedWindow record_of(WindowHandle handle) {
        auto found = enumerate_candidate_windows(*fake, target);
        EXPECT_TRUE(found.has_value());
        for (MigratedWindow& w : found.value_or(std::vector<MigratedWindow>{})) {
            if (w.hwnd == handle) {
                return w;
            }
        }
        ADD_FAILURE() << "window is no candidate";
        return {};
    }

    DisplayRecord display(DisplayRect rect) {
        DisplayRecord record;
        record.rect = rect;
        return record;
    }

    std::expected<WindowMigration, std::string> start() {
        return start_window_migration(services, display(target_rect), display(virtual_rect));
    }

    static std::string context(const MigratedWindow& w) { return with_window_context("", w); }

private:
    int added_ = 0;
};

}  // namespace zarn::testing_support
