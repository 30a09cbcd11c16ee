// The system's app colour mode and accent colour, read from the user's settings in the registry
// and read again whenever those settings change.
#include <windows.h>

#include <QCoreApplication>
#include <QObject>
#include <QWinEventNotifier>
#include <memory>
#include <optional>
#include <vector>

#include "common/unique_handle_win32.hpp"
#include "quick-access/system_appearance.hpp"

namespace zarn {
namespace {

constexpr const wchar_t* personalize_key =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* dwm_key = L"Software\\Microsoft\\Windows\\DWM";

std::optional<DWORD> read_dword(const wchar_t* key, const wchar_t* value) {
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_DWORD, nullptr, &data, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return data;
}

// AppsUseLightTheme: 1 light, 0 dark, absent: not reported. AccentColor: 0xAABBGGRR, absent:
// no accent.
class RegistryAppearanceReader final : public AppearanceReader {
public:
    AppearanceReading read() const override {
        AppearanceReading reading;
        if (const auto light = read_dword(personalize_key, L"AppsUseLightTheme")) {
            reading.scheme = *light != 0 ? ColorScheme::light : ColorScheme::dark;
        }
        if (const auto accent = read_dword(dwm_key, L"AccentColor")) {
            reading.accent =
                QColor(static_cast<int>(*accent & 0xFF), static_cast<int>((*accent >> 8) & 0xFF),
                       static_cast<int>((*accent >> 16) & 0xFF), 255);
        }
        return reading;
    }
};

// Signals its event after any value of one registry key changed; re-armed after each signal.
class RegistryKeyWatch {
public:
    static std::unique_ptr<RegistryKeyWatch> open(const wchar_t* path) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_NOTIFY, &key) != ERROR_SUCCESS) {
            return nullptr;
        }
        auto watch =
            std::unique_ptr<RegistryKeyWatch>(new RegistryKeyWatch(UniqueRegistryKey(key)));
        if (!watch->event_ || !watch->arm()) {
            return nullptr;
        }
        return watch;
    }

    HANDLE event() const { return event_.get(); }

    bool arm() {
        return RegNotifyChangeKeyValue(key_.get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, event_.get(),
                                       TRUE) == ERROR_SUCCESS;
    }

private:
    explicit RegistryKeyWatch(UniqueRegistryKey key)
        : key_(std::move(key)), event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

    UniqueRegistryKey key_;
    UniqueHandle event_;
};

// Owned by the application object: lives on the UI thread and ends with it.
class AppearanceFollower : public QObject {
public:
    AppearanceFollower(SystemAppearance& appearance, QObject* parent)
        : QObject(parent), appearance_(appearance) {
        appearance_.refresh_from(reader_);
        for (const wchar_t* path : {personalize_key, dwm_key}) {
            auto watch = RegistryKeyWatch::open(path);
            if (!watch) {
                continue;  // a key that cannot be watched keeps its first reading
            }
            auto* notifier = new QWinEventNotifier(watch->event(), this);
            RegistryKeyWatch* raw = watch.get();
            connect(notifier, &QWinEventNotifier::activated, this, [this, raw] {
                raw->arm();
                appearance_.refresh_from(reader_);
            });
            watches_.push_back(std::move(watch));
        }
    }

    ~AppearanceFollower() override {
        // The notifiers (children) go before the events they wait on.
        qDeleteAll(findChildren<QWinEventNotifier*>());
    }

private:
    SystemAppearance& appearance_;
    RegistryAppearanceReader reader_;
    std::vector<std::unique_ptr<RegistryKeyWatch>> watches_;
};

}  // namespace

void follow_system_appearance(SystemAppearance& appearance) {
    new AppearanceFollower(appearance, QCoreApplication::instance());
}

}  // namespace zarn
