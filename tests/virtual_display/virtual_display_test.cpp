#include "virtual_display/virtual_display.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fakes/virtual_display_software_device_fake.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;
using fakes::FakeSoftwareDevice;

constexpr std::int32_t kOk = 0;
constexpr char16_t kInstancePath[] = u"SWD\\ZARN\\VirtualDisplay-01";

TEST(VirtualDisplayMode, ValidatesLimitsInOrder) {
    struct Case {
        VirtualMode mode;
        const char* message;  // null: valid
    };
    const char* dimensions = "virtual dimensions must be between 1 and 16384";
    const char* zero = "virtual refresh numerator and denominator must be non-zero";
    const char* rate = "virtual refresh must not exceed 1000 Hz";
    const Case cases[] = {
        {{16384, 16384, 1000, 1}, nullptr},
        {{1, 1, 1, 1}, nullptr},
        {{3840, 2160, 240, 1}, nullptr},
        {{3840, 2160, 120000, 1000}, nullptr},
        {{3840, 2160, 4294967000u, 4294967}, nullptr},  // exactly 1000 Hz, beyond 32 bits
        {{16385, 2160, 240, 1}, dimensions},
        {{3840, 16385, 240, 1}, dimensions},
        {{3840, 0, 240, 1}, dimensions},
        {{0, 2160, 0, 1}, dimensions},
        {{3840, 2160, 240, 0}, zero},
        {{3840, 2160, 0, 1}, zero},
        {{3840, 2160, 1001, 1}, rate},
        {{3840, 2160, 1000001, 1000}, rate},
        {{3840, 2160, 0xFFFFFFFF, 1}, rate},
    };
    for (const auto& c : cases) {
        auto result = validate_virtual_mode(c.mode);
        if (c.message == nullptr) {
            EXPECT_TRUE(result.has_value())
                << c.mode.width << "x" << c.mode.height << " " << c.mode.refresh_numerator << "/"
                << c.mode.refresh_denominator;
        } else {
            ASSERT_FALSE(result.has_value()) << c.message;
            EXPECT_EQ(result.error(), c.message);
        }
    }
}

TEST(VirtualDisplayDevice, IdentityIsTheSameOnEveryCreation) {
    const SoftwareDeviceInfo info = virtual_display_device_info();
    EXPECT_EQ(info.enumerator_name, u"ZARN");
    EXPECT_EQ(info.parent_instance, u"HTREE\\ROOT\\0");
    EXPECT_EQ(info.instance_id, u"VirtualDisplay-01");
    EXPECT_EQ(info.hardware_ids, std::u16string(u"ZARN\\IndirectDisplay\0\0", 22));
    EXPECT_EQ(
        info.container_id,
        (DeviceGuid{0x71D2C4B2, 0x0E4E, 0x4A65, {0x93, 0xC5, 0x80, 0xC9, 0xC6, 0x16, 0xF4, 0x2C}}));
    EXPECT_EQ(info.capability_flags, 0x0Bu);
    EXPECT_EQ(info.description, u"ZARN Virtual Display");
    EXPECT_EQ(info.location, u"Software device");
    EXPECT_EQ(kDeviceCreationTimeout, 10s);
}

TEST(VirtualDisplayDevice, ReportBeforeTheWaitIsFoundAtOnce) {
    FakeSoftwareDevice api;
    api.on_create = [](SoftwareDeviceHandle handle, void* context) {
        device_created_callback(handle, kOk, context, kInstancePath);
    };
    const auto start = std::chrono::steady_clock::now();
    auto device = create_virtual_display(api);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    ASSERT_TRUE(device.has_value()) << device.error().display();
    EXPECT_EQ(device->get(), api.next_handle);
    EXPECT_TRUE(api.closed().empty());
    ASSERT_TRUE(api.last_info.has_value());
    EXPECT_EQ(api.last_info->instance_id, u"VirtualDisplay-01");

    // Dropping the handle removes the device, once.
    VirtualDisplayHandle moved = std::move(*device);
    EXPECT_FALSE(device->valid());
    close_virtual_display(std::move(moved));
    EXPECT_EQ(api.closed(), std::vector<SoftwareDeviceHandle>{api.next_handle});
}

// Any success code counts as created, not only S_OK.
TEST(VirtualDisplayDevice, ReportWithAnotherSuccessCodeIsACreation) {
    for (const std::int32_t report : {1 /* S_FALSE */, 0x00040000, 0x7FFFFFFF}) {
        FakeSoftwareDevice api;
        api.on_create = [&](SoftwareDeviceHandle handle, void* context) {
            device_created_callback(handle, report, context, kInstancePath);
        };
        auto device = create_virtual_display(api);
        ASSERT_TRUE(device.has_value()) << report << ": " << device.error().display();
        EXPECT_EQ(device->get(), api.next_handle);
        EXPECT_TRUE(api.closed().empty());
    }
}

TEST(VirtualDisplayDevice, ReportFromAnotherThreadWakesTheCreator) {
    FakeSoftwareDevice api;
    std::thread reporter;
    api.on_create = [&](SoftwareDeviceHandle handle, void* context) {
        reporter = std::thread([&api, handle, context] {
            std::this_thread::sleep_for(30ms);
            api.report(handle, kOk, context, kInstancePath);
        });
    };
    {
        auto device = create_virtual_display(api);
        reporter.join();
        ASSERT_TRUE(device.has_value()) << device.error().display();
        EXPECT_TRUE(api.closed().empty());
    }
    EXPECT_EQ(api.closed().size(), 1u);
}

TEST(VirtualDisplayDevice, FailedCreateCallReturnsItsErrorWithoutClosing) {
    FakeSoftwareDevice api;
    api.create_error = SystemError{static_cast<std::int32_t>(0x8007007F),
                                   "cfgmgr32.dll does not export SwDeviceCreate"};
    auto device = create_virtual_display(api);
    ASSERT_FALSE(device.has_value());
    EXPECT_EQ(device.error(), *api.create_error);
    EXPECT_TRUE(api.closed().empty());
}

TEST(VirtualDisplayDevice, FailedReportClosesTheDevice) {
    struct Case {
        std::int32_t report;
        std::u16string instance_id;
        std::int32_t error;
    };
    const Case cases[] = {
        // No driver bound to the hardware id.
        {static_cast<std::int32_t>(0x80070490), u"", static_cast<std::int32_t>(0x80070490)},
        {kOk, std::u16string(u"SWD\\ZARN\\") + char16_t(0xDC00), kInvalidArgument},
    };
    for (const auto& c : cases) {
        FakeSoftwareDevice api;
        api.on_create = [&](SoftwareDeviceHandle handle, void* context) {
            device_created_callback(handle, c.report, context, c.instance_id.c_str());
        };
        auto device = create_virtual_display(api);
        ASSERT_FALSE(device.has_value());
        EXPECT_EQ(device.error().hresult, c.error);
        EXPECT_EQ(api.closed(), std::vector<SoftwareDeviceHandle>{api.next_handle});
    }
}

TEST(VirtualDisplayDevice, NoReportTimesOutAndReleasesTheReportsShare) {
    // No report at all: after the close none can come, so the creator frees the report's
    // reference itself (LeakSanitizer checks this in the host-asan build).
    FakeSoftwareDevice api;
    const auto start = std::chrono::steady_clock::now();
    auto device = create_virtual_display(api, 50ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    ASSERT_FALSE(device.has_value());
    EXPECT_EQ(device.error().hresult, static_cast<std::int32_t>(0x800705B4));
    EXPECT_EQ(api.closed(), std::vector<SoftwareDeviceHandle>{api.next_handle});
    // A report after the close is never delivered.
    EXPECT_FALSE(api.report(api.next_handle, kOk, api.last_context, kInstancePath));
}

TEST(VirtualDisplayDevice, AStopRequestEndsTheWaitForTheReportAsItsTimeout) {
    FakeSoftwareDevice api;
    StopRequest stop;
    std::thread requester([&stop] {
        std::this_thread::sleep_for(100ms);
        stop.request();
    });
    const auto start = std::chrono::steady_clock::now();
    auto device = create_virtual_display(api, 10s, &stop);
    const auto took = std::chrono::steady_clock::now() - start;
    requester.join();
    EXPECT_LT(took, 5s) << "the 10 s were sat out";
    ASSERT_FALSE(device.has_value());
    EXPECT_EQ(device.error().hresult, static_cast<std::int32_t>(0x800705B4));
    EXPECT_EQ(api.closed(), std::vector<SoftwareDeviceHandle>{api.next_handle});
    EXPECT_FALSE(api.report(api.next_handle, kOk, api.last_context, kInstancePath));
}

TEST(VirtualDisplayDevice, ReportRacingTheTimeout) {
    for (int round = 0; round < 20; ++round) {
        FakeSoftwareDevice api;
        std::thread reporter;
        std::atomic<bool> delivered{false};
        api.on_create = [&](SoftwareDeviceHandle handle, void* context) {
            reporter = std::thread([&api, &delivered, handle, context, round] {
                std::this_thread::sleep_for(std::chrono::microseconds(500 * (round % 5)));
                delivered = api.report(handle, kOk, context, kInstancePath);
            });
        };
        auto device = create_virtual_display(api, 1ms);
        reporter.join();
        if (device.has_value()) {
            EXPECT_TRUE(delivered);
            EXPECT_TRUE(api.closed().empty());
        } else {
            EXPECT_EQ(device.error().hresult, static_cast<std::int32_t>(0x800705B4));
            EXPECT_EQ(api.closed().size(), 1u);
        }
        // Either way the shared state is freed exactly once (AddressSanitizer and
        // LeakSanitizer watch both ways).
    }
}

}  // namespace
}  // namespace zarn
