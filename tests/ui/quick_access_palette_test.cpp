// The window's palette: every colour in the light, dark and unknown scheme, the accent tint, and
// live recolouring when the system's scheme or accent changes.
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "quick-access/accent_tint.hpp"
#include "quick-access/quick_access_window.hpp"
#include "quick-access/system_appearance.hpp"
#include "quick_access_test_main.hpp"

using zarn::ColorScheme;
using zarn::SystemAppearance;

// Registers ColorScheme with the meta-type system so that it can be a QTest data column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(zarn::ColorScheme)

namespace {

// Copies the QColor's four 0–255 channels into an Rgba8, so the test can compare the palette's
// colours with zarn::accent_tint, which takes and returns Rgba8 values.
zarn::Rgba8 rgba8(const QColor& colour) {
    return zarn::Rgba8{
        static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
        static_cast<std::uint8_t>(colour.blue()), static_cast<std::uint8_t>(colour.alpha())};
}

}  // namespace

// Each test function gets a freshly built window from init(). The shared SystemAppearance
// singleton is reset before the build and again after teardown, so a scheme or accent set by one
// test never reaches the next.
class PaletteTest : public QObject {
    Q_OBJECT

private:
    // Owned for one test function only; cleanup() drops it before the appearance is reset.
    std::shared_ptr<zarn::QuickAccessWindow> window_;

    // Evaluates QML in the root window's own context so that singletons such as StylePalette and
    // SurfaceColors resolve exactly as the window's items see them. An error is only logged and
    // the invalid result is returned, so a misspelt expression fails the comparison that uses it
    // instead of stopping the run.
    QVariant evaluate(const QString& expression) {
        QObject* root = window_->root_window_adapter();
        QQmlExpression qml(qmlContext(root), root, expression);
        const QVariant value = qml.evaluate();
        if (qml.hasError()) {
            qWarning() << qml.error().toString();
        }
        return value;
    }
    // An invalid result converts to an invalid QColor, which matches no expected colour.
    QColor colour(const QString& expression) { return evaluate(expression).value<QColor>(); }

private slots:
    // Resetting the appearance first means the window is built against the default scheme and no
    // accent. The error message is read only when the result holds no value.
    void init() {
        SystemAppearance::instance().apply({});
        auto window = zarn::new_quick_access_window();
        QVERIFY2(window.has_value(), window ? "" : window.error().message.c_str());
        window_ = *window;
    }

    void cleanup() {
        window_.reset();
        // Runs after the window is gone, so the reset recolours nothing that is still being
        // checked.
        SystemAppearance::instance().apply({});
    }

    // Every palette entry becomes three rows, one per scheme, and the unknown scheme expects the
    // light colour. For example, "unknown SurfaceColors.background" expects #FFFBFE.
    void colours_by_scheme_data() {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QColor>("expected");
        struct Row {
            const char* expression;
            const char* light;
            const char* dark;
        };
        const Row rows[] = {
            {"StylePalette.primary", "#6750A4", "#D0BCFF"},
            {"StylePalette.on_primary", "#FFFFFF", "#371E73"},
            {"StylePalette.secondary_container", "#E8DEF8", "#4A4458"},
            {"StylePalette.on_secondary_container", "#1E192B", "#E8DEF8"},
            {"StylePalette.on_surface", "#1C1B1F", "#E6E1E5"},
            {"StylePalette.control_text", "#1C1B1F", "#E6E1E5"},
            {"SurfaceColors.accent", "#6750A4", "#D0BCFF"},
            {"SurfaceColors.background", "#FFFBFE", "#1C1B1F"},
            {"SurfaceColors.foreground", "#1C1B1F", "#E6E1E5"},
            {"SurfaceColors.window_background", "#F8F3F9", "#2A282D"},
            {"SurfaceColors.border", "#79747E", "#938F99"},
            {"SurfaceColors.control_foreground", "#1C1B1F", "#E6E1E5"},
        };
        for (const Row& row : rows) {
            QTest::addRow("light %s", row.expression)
                << ColorScheme::light << row.expression << QColor(row.light);
            QTest::addRow("dark %s", row.expression)
                << ColorScheme::dark << row.expression << QColor(row.dark);
            QTest::addRow("unknown %s", row.expression)
                << ColorScheme::unknown << row.expression << QColor(row.light);
        }
    }

    // Before the colour itself, checks that the scheme reached QML as the same integer as the C++
    // enum, and that the dark flag is set only for dark. Unknown therefore also reads as not dark.
    void colours_by_scheme() {
        QFETCH(ColorScheme, scheme);
        QFETCH(QString, expression);
        QFETCH(QColor, expected);
        SystemAppearance::instance().set_color_scheme(scheme);
        QCOMPARE(evaluate(QStringLiteral("StylePalette.color_scheme")).toInt(),
                 static_cast<int>(scheme));
        QCOMPARE(evaluate(QStringLiteral("StylePalette.dark")).toBool(),
                 scheme == ColorScheme::dark);
        QCOMPARE(colour(expression), expected);
    }

    // Covers four cases: each scheme with a fully transparent accent, and each scheme with a real
    // one. The alpha of 77 is 0.3 × 255 = 76.5 rounded. rgb() drops alpha, so the faded colour
    // must share primary's RGB whether primary is tinted or not.
    void primary_faded_has_three_tenths_alpha() {
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            for (const QColor& accent : {QColor(0, 0, 0, 0), QColor("#0078D4")}) {
                SystemAppearance::instance().set_color_scheme(scheme);
                SystemAppearance::instance().set_accent_color(accent);
                const QColor faded = colour(QStringLiteral("StylePalette.primary_faded"));
                const QColor primary = colour(QStringLiteral("StylePalette.primary"));
                QCOMPARE(faded.alpha(), 77);
                QCOMPARE(faded.rgb(), primary.rgb());
            }
        }
    }

    // With an accent, tinted colours keep their lightness and take the accent's hue; the
    // untinted ones stay as they are.
    void accent_tints_the_accent_colours() {
        // Expected tinted values come from zarn::accent_tint itself rather than from fixed hex
        // strings, so the test checks how the tint is wired in, not the tint arithmetic.
        const QColor accent("#0078D4");
        SystemAppearance::instance().set_color_scheme(ColorScheme::light);
        SystemAppearance::instance().set_accent_color(accent);
        const QColor primary = colour(QStringLiteral("StylePalette.primary"));
        QCOMPARE(rgba8(primary), zarn::accent_tint(rgba8(QColor("#6750A4")), rgba8(accent)));
        // Guards against a tint that returns its input, which would make the comparison above pass
        // trivially.
        QVERIFY(primary != QColor("#6750A4"));
        QCOMPARE(colour(QStringLiteral("SurfaceColors.accent")), primary);
        QCOMPARE(colour(QStringLiteral("StylePalette.on_primary")), QColor("#FFFFFF"));
        QCOMPARE(colour(QStringLiteral("SurfaceColors.window_background")), QColor("#F8F3F9"));
        QCOMPARE(colour(QStringLiteral("StylePalette.on_surface")), QColor("#1C1B1F"));

        // Only the scheme changes here and the accent stays set, so the dark on_primary is
        // expected to be the tint of the dark base colour.
        SystemAppearance::instance().set_color_scheme(ColorScheme::dark);
        QCOMPARE(rgba8(colour(QStringLiteral("StylePalette.on_primary"))),
                 zarn::accent_tint(rgba8(QColor("#371E73")), rgba8(accent)));

        // The accent going away restores the plain colours at once.
        SystemAppearance::instance().set_accent_color(QColor(0, 0, 0, 0));
        // The scheme is still dark at this point, so the untinted value is the dark primary.
        QCOMPARE(colour(QStringLiteral("StylePalette.primary")), QColor("#D0BCFF"));
    }

    // The palette of an existing window follows a scheme flip without any call to the window.
    void existing_window_follows_flip() {
        // QQuickWindow::color() is the native window's clear colour. It tracks
        // SurfaceColors.window_background, not SurfaceColors.background.
        QQuickWindow* window = window_->root_window_adapter();
        SystemAppearance::instance().set_color_scheme(ColorScheme::light);
        QCOMPARE(window->color(), QColor("#F8F3F9"));
        QCOMPARE(colour(QStringLiteral("SurfaceColors.background")), QColor("#FFFBFE"));
        SystemAppearance::instance().set_color_scheme(ColorScheme::dark);
        QCOMPARE(window->color(), QColor("#2A282D"));
        QCOMPARE(colour(QStringLiteral("SurfaceColors.background")), QColor("#1C1B1F"));
        QCOMPARE(colour(QStringLiteral("SurfaceColors.border")), QColor("#938F99"));
    }

    // Readings of the system (on Windows, the user's colour settings) reach every palette.
    void readings_of_the_system_apply() {
        // Stub reader that hands back whatever reading it holds, so refresh_from() can be fed any
        // scheme and accent without touching the real system settings.
        struct Reader : zarn::AppearanceReader {
            zarn::AppearanceReading reading;
            zarn::AppearanceReading read() const override { return reading; }
        } reader;
        reader.reading = {ColorScheme::dark, QColor("#00FF00")};
        SystemAppearance::instance().refresh_from(reader);
        QCOMPARE(evaluate(QStringLiteral("PlatformAppearance.color_scheme")).toInt(), 1);
        QCOMPARE(evaluate(QStringLiteral("PlatformAppearance.accent_color")).value<QColor>(),
                 QColor("#00FF00"));
        // A default-constructed reading takes the window back to the light background and the
        // untinted light primary.
        reader.reading = {};
        SystemAppearance::instance().refresh_from(reader);
        QCOMPARE(window_->root_window_adapter()->color(), QColor("#F8F3F9"));
        QCOMPARE(colour(QStringLiteral("StylePalette.primary")), QColor("#6750A4"));
    }
};

// Expands to a main() that prepares the UI toolkit before the QApplication is created.
ZARN_QUICK_ACCESS_TEST_MAIN(PaletteTest)

#include "quick_access_palette_test.moc"
