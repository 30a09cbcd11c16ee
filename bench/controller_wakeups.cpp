// How often the Quick Access controller wakes its UI thread: the whole controller on the real
// window (offscreen) with fake system services and a fake mapping session, counting the event
// dispatcher's awake() over three spans: hidden and idle (the goal: none), the flyout shown,
// and hidden while a session runs and its renderer reports the frame rate once a second as the
// real one does. Prints one line per span. Arguments: the span in seconds (10 by default).
//
// The spans are driven from a thread of their own that only sleeps in between, so the program
// adds no timer of its own to the UI thread; each step it posts is counted out.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMetaObject>
#include <QQuickWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "fakes/config_file_system_fake.hpp"
#include "fakes/controller_platform_fake.hpp"
#include "fakes/worker_services_fake.hpp"
#include "quick-access/quick_access_window.hpp"
#include "quick-access/tray_icon.hpp"
#include "quick-access/ui_toolkit.hpp"
#include "ui/quick_access_controller.hpp"

namespace {

using namespace std::chrono_literals;

std::atomic<long> g_wakeups{0};

zarn::DisplayRecord display(std::string id, zarn::DisplayRect rect, bool primary) {
    zarn::DisplayRecord record;
    record.id = std::move(id);
    record.name = "Monitor";
    record.is_primary = primary;
    record.rect = rect;
    record.native_width = static_cast<std::uint32_t>(rect.right - rect.left);
    record.native_height = static_cast<std::uint32_t>(rect.bottom - rect.top);
    return record;
}

// Runs `step` on the UI thread and waits until it ran.
template <class F>
void on_ui_thread(QObject* context, F step) {
    QMetaObject::invokeMethod(context, step, Qt::BlockingQueuedConnection);
}

long count_for(std::chrono::seconds span) {
    std::this_thread::sleep_for(1s);  // let what the last step started settle
    const long before = g_wakeups.load();
    std::this_thread::sleep_for(span);
    return g_wakeups.load() - before;
}

}  // namespace

int main(int argc, char** argv) {
    const std::chrono::seconds span(argc > 1 ? std::atol(argv[1]) : 10);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    zarn::prepare_ui_toolkit();
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                     [] { g_wakeups.fetch_add(1); });

    zarn::fakes::ControllerPlatformFake platform;
    zarn::fakes::FlyoutPlatformFake flyout;
    zarn::fakes::FakeConfigFileSystem files;
    auto worker = std::make_shared<zarn::fakes::WorkerServicesFake>();
    worker->displays =
        std::vector<zarn::DisplayRecord>{display("\\\\?\\DISPLAY#A", {0, 0, 1920, 1080}, true),
                                         display("\\\\?\\DISPLAY#B", {1920, 0, 4480, 1440}, false)};
    zarn::QuickAccessServices services;
    services.platform = &platform;
    services.flyout = &flyout;
    services.worker = worker;
    services.files = &files;

    long hidden = -1;
    long visible = -1;
    long mapping_hidden = -1;
    std::thread driver;
    services.on_ready = [&](zarn::QuickAccessWindow& window, zarn::TrayIcon& tray) {
        QQuickWindow* native = window.root_window_adapter();
        QObject* tray_object = tray.root_object();
        driver = std::thread([&, native, tray_object] {
            hidden = count_for(span);
            on_ui_thread(tray_object, [tray_object] {
                QMetaObject::invokeMethod(tray_object, "open_requested");
            });
            visible = count_for(span);
            on_ui_thread(native, [&window, native] {
                window.set_selected_display_index(0);
                QMetaObject::invokeMethod(native, "start_requested");
            });
            std::this_thread::sleep_for(1s);
            on_ui_thread(native, [native] { QMetaObject::invokeMethod(native, "hide_requested"); });
            std::this_thread::sleep_for(1s);
            const long before = g_wakeups.load();
            const auto callback =
                worker->callbacks.empty() ? zarn::StatusCallback() : worker->callbacks.front();
            for (long i = 0; i < span.count(); ++i) {
                std::this_thread::sleep_for(1s);
                zarn::report_status(callback, zarn::FrameRate{60});
            }
            std::this_thread::sleep_for(100ms);
            mapping_hidden = g_wakeups.load() - before;
            on_ui_thread(tray_object, [tray_object] {
                QMetaObject::invokeMethod(tray_object, "exit_requested");
            });
        });
    };
    const auto ran = zarn::run_quick_access(false, services);
    if (driver.joinable()) {
        driver.join();
    }
    if (!ran) {
        std::fprintf(stderr, "the controller failed\n");
        return 1;
    }
    const auto seconds = static_cast<long>(span.count());
    std::printf("wake-ups over %ld s, hidden and idle: %ld\n", seconds, hidden);
    std::printf("wake-ups over %ld s, flyout shown: %ld\n", seconds, visible);
    std::printf("wake-ups over %ld s, hidden while mapping (1 frame-rate report/s): %ld\n", seconds,
                mapping_hidden);
    return hidden == 0 ? 0 : 1;
}
