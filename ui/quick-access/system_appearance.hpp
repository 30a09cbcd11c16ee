#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

class QJSEngine;
class QQmlEngine;

namespace zarn {

// The colour scheme the system reports; the values are those the window's QML sees.
enum class ColorScheme { unknown = 0, dark = 1, light = 2 };

// One reading of the system's appearance. An accent with alpha 0 means the system reports none.
struct AppearanceReading {
    ColorScheme scheme = ColorScheme::unknown;
    QColor accent = QColor(0, 0, 0, 0);
};

// Where the system's appearance comes from (the user's colour settings on Windows).
class AppearanceReader {
public:
    virtual ~AppearanceReader() = default;
    virtual AppearanceReading read() const = 0;
};

// The process-wide colour scheme and accent colour that every window's palette follows. On
// Windows it follows the system (follow_system_appearance); elsewhere it keeps what is set,
// which is how tests change it.
class SystemAppearance : public QObject {
    Q_OBJECT

public:
    static SystemAppearance& instance();

    ColorScheme color_scheme() const { return scheme_; }
    QColor accent_color() const { return accent_; }
    void set_color_scheme(ColorScheme scheme);
    void set_accent_color(const QColor& accent);
    void apply(const AppearanceReading& reading);
    void refresh_from(const AppearanceReader& reader) { apply(reader.read()); }

signals:
    void color_scheme_changed();
    void accent_color_changed();

private:
    SystemAppearance() = default;

    ColorScheme scheme_ = ColorScheme::unknown;
    QColor accent_ = QColor(0, 0, 0, 0);
};

// The system appearance as the window's QML reads it (one per QML engine), with the colour
// functions of the palette.
class PlatformAppearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(
        int color_scheme READ color_scheme WRITE set_color_scheme NOTIFY color_scheme_changed)
    Q_PROPERTY(
        QColor accent_color READ accent_color WRITE set_accent_color NOTIFY accent_color_changed)

public:
    enum Scheme { Unknown = 0, Dark = 1, Light = 2 };
    Q_ENUM(Scheme)

    explicit PlatformAppearance(QObject* parent = nullptr);

    int color_scheme() const;
    void set_color_scheme(int scheme);
    QColor accent_color() const;
    void set_accent_color(const QColor& accent);

    // `colour` with the lightness it has and the hue and chroma of `accent` (OkLCh); unchanged
    // when `accent` has alpha 0.
    Q_INVOKABLE QColor tint(const QColor& colour, const QColor& accent) const;
    // `colour` with its alpha replaced by `alpha` (clamped to 0..1).
    Q_INVOKABLE QColor with_alpha(const QColor& colour, double alpha) const;

signals:
    void color_scheme_changed();
    void accent_color_changed();
};

#ifdef _WIN32
// Reads the system's app colour mode and accent colour now and again whenever the user changes
// them. Call once, on the UI thread, after the application object exists.
void follow_system_appearance(SystemAppearance& appearance);
#endif

}  // namespace zarn
