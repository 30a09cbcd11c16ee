#pragma once
// Checks of an open drop-down popup on a page (where it sits beside its list, and that every row
// can be reached by scrolling it with the mouse wheel) and of scrolling with the wheel.

#include <QCoreApplication>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <initializer_list>

namespace zarn::test {

// The columns `list` (an objectName) and `rows` of a table of popups: each list with 4, 5, 6 and
// 12 rows.
inline void add_popup_table(std::initializer_list<const char*> lists) {
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("rows");
    for (const char* list : lists) {
        for (const int rows : {4, 5, 6, 12}) {
            QTest::addRow("%s, %d rows", list, rows) << QString::fromLatin1(list) << rows;
        }
    }
}

// "<prefix> 1" to "<prefix> <count>".
inline QStringList numbered(const QString& prefix, int count) {
    QStringList texts;
    for (int i = 1; i <= count; ++i) {
        texts.append(QStringLiteral("%1 %2").arg(prefix).arg(i));
    }
    return texts;
}

// The rows view of the popup that `list` (a ComboBox) has open, or null.
inline QQuickItem* open_popup_rows(QQuickItem* list) {
    auto* popup = list->property("open_popup").value<QObject*>();
    return popup == nullptr ? nullptr : popup->property("contentItem").value<QQuickItem*>();
}

inline QRectF scene_rect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Turns the mouse wheel down over `over` (window coordinates) until `flickable` shows the end of
// its content, at most 40 notches, each a second after the last.
inline void scroll_to_the_end_with_the_wheel(QQuickWindow* window, QQuickItem* flickable,
                                             QPointF over) {
    static ulong clock = 0;
    for (int turn = 0; turn < 40 && !flickable->property("atYEnd").toBool(); ++turn) {
        QWheelEvent wheel(over, window->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        clock += 1000;
        wheel.setTimestamp(clock);
        QCoreApplication::sendEvent(window, &wheel);
        QTRY_VERIFY(!flickable->property("moving").toBool());
    }
    QVERIFY(flickable->property("atYEnd").toBool());
}

// The popup of `list`, open with `rows` rows: inside the window, clear of the list's field, and
// with its last row reachable by turning the wheel over it and then picked by a click. Fails the
// running test otherwise.
inline void check_popup_beside_its_list(QQuickWindow* window, QQuickItem* list, int rows) {
    QQuickItem* view = open_popup_rows(list);
    QVERIFY(view != nullptr);
    QCOMPARE(view->property("count").toInt(), rows);
    // The popup is its rows view with 4 px of padding above and below.
    const QRectF popup = scene_rect(view).adjusted(0, -4, 0, 4);
    const QRectF field = scene_rect(list);
    QVERIFY2(
        popup.top() >= 0 && popup.bottom() <= window->height(),
        qPrintable(QStringLiteral("popup from %1 to %2").arg(popup.top()).arg(popup.bottom())));
    QVERIFY2(popup.bottom() <= field.top() || popup.top() >= field.bottom(),
             qPrintable(QStringLiteral("popup from %1 to %2 over the list from %3 to %4")
                            .arg(popup.top())
                            .arg(popup.bottom())
                            .arg(field.top())
                            .arg(field.bottom())));

    // Wheel turns over the popup until its rows end.
    scroll_to_the_end_with_the_wheel(window, view, popup.center());
    QVERIFY(view->property("atYEnd").toBool());

    QQuickItem* last = nullptr;
    QVERIFY(QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, last),
                                      Q_ARG(int, rows - 1)));
    QVERIFY(last != nullptr);
    const QRectF shown = scene_rect(last);
    QVERIFY(scene_rect(view).contains(shown));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, shown.center().toPoint());
    QCOMPARE(list->property("current_index").toInt(), rows - 1);
    QVERIFY(open_popup_rows(list) == nullptr);
}

}  // namespace zarn::test
