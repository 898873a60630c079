#pragma once

// Shared pieces of the item tests: a scene shown in a view whose viewport
// maps 1:1 to scene coordinates, real mouse and wheel input through that
// view, and rendering of one item into an image.

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include "core/commands.h"

struct ItemScene {
    QGraphicsScene scene;
    QGraphicsView view;

    ItemScene()
    {
        scene.setSceneRect(0, 0, 800, 400);
        view.setScene(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.resize(800, 400);
        view.show();
    }

    bool exposed() { return QTest::qWaitForWindowExposed(&view); }

    // Viewport position of a point given in the item's own coordinates.
    QPoint at(const QGraphicsItem* item, const QPointF& itemPos) const
    {
        return view.mapFromScene(item->mapToScene(itemPos));
    }

    void press(const QGraphicsItem* item, const QPointF& itemPos)
    {
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(item, itemPos));
    }
    void release(const QGraphicsItem* item, const QPointF& itemPos)
    {
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(item, itemPos));
    }
    void click(const QGraphicsItem* item, const QPointF& itemPos)
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(item, itemPos));
    }
    // A drag while the button is held; QTest::mouseMove does not carry the button.
    void drag(const QGraphicsItem* item, const QPointF& itemPos)
    {
        const QPoint pos = at(item, itemPos);
        QMouseEvent move(
            QEvent::MouseMove, pos, view.viewport()->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
    }
    void wheel(const QGraphicsItem* item, const QPointF& itemPos, int angleDelta)
    {
        const QPoint pos = at(item, itemPos);
        QWheelEvent event(pos, view.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, angleDelta), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    }
};

// A delta sequence of one value repeated, as touchpads send them.
inline QList<int> repeated(int count, int value)
{
    QList<int> list;
    for (int i = 0; i < count; ++i)
        list << value;
    return list;
}

// The item painted alone on a transparent image of its bounding size.
inline QImage renderItem(QGraphicsItem* item)
{
    const QRectF bounds = item->boundingRect();
    QImage image(qMax(1, int(bounds.width())), qMax(1, int(bounds.height())), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    item->paint(&painter, nullptr, nullptr);
    return image;
}

inline QRgb rgbAt(const QImage& image, int x, int y)
{
    return image.pixel(x, y) | 0xff000000u;
}

// Whether any pixel in the rectangle differs from the colour.
inline bool hasInkOtherThan(const QImage& image, const QRect& rect, QRgb background)
{
    const QRect r = rect & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((image.pixel(x, y) | 0xff000000u) != (background | 0xff000000u))
                return true;
    return false;
}

// A settings store in a temporary directory, never the user's.
struct TempSettings {
    QTemporaryDir dir;
    QSettings settings { dir.filePath("orvo.conf"), QSettings::IniFormat };
};

// A label row of a test's own, for an item that takes its choices from a row.
class TestLabelRow {
public:
    explicit TestLabelRow(const QList<QPair<QByteArray, int>>& entries)
    {
        for (int i = 0; i < entries.size() && i < LabelRowSize; ++i) {
            qstrncpy(rowEntries[i].text, entries[i].first.constData(), sizeof rowEntries[i].text);
            rowEntries[i].value = entries[i].second;
        }
    }
    const LabelEntry* row() const { return rowEntries; }

private:
    LabelEntry rowEntries[LabelRowSize] = {};
};
