/*
 * Tests SceneView, a QGraphicsView that leaves the areas of registered opaque items out of the
 * background it paints. Block is a test item whose opaque area depends on a flag and whose colour
 * changes with every nextColour() call. The first test reads backgroundRegion() after registering
 * items that qualify in different ways. The second test grabs the view from the screen after each
 * round of partial updates and compares it with a stock view of the same scene.
 */
#include "display/sceneview.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QtTest>

namespace {

// Paints every pixel of its rectangle, in a colour that changes on demand.
class Block : public QGraphicsItem {
public:
    Block(int width, int height, bool opaque)
        : itemRect(0, 0, width, height)
        , opaque(opaque)
    {
    }
    QRectF boundingRect() const override { return itemRect; }
    // An empty path means a non-opaque block claims to cover nothing.
    QPainterPath opaqueArea() const override
    {
        QPainterPath path;
        if (opaque)
            path.addRect(itemRect);
        return path;
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        // The non-opaque block fills with translucent white, so whatever lies below shows through.
        // The yellow diagonal gives every block detail that a misplaced repaint would show.
        painter->fillRect(itemRect, opaque ? QColor::fromHsv(hue, 200, 200) : QColor(255, 255, 255, 90));
        painter->setPen(Qt::yellow);
        painter->drawLine(itemRect.topLeft(), itemRect.bottomRight());
    }
    void nextColour()
    {
        // The hue goes 0, 37, 74 and so on, changing on each call; update() schedules a repaint of
        // the block.
        hue = (hue + 37) % 360;
        update();
    }

private:
    QRectF itemRect;
    bool opaque;
    int hue = 0;
};

} // namespace

class TestSceneView : public QObject {
    Q_OBJECT

private slots:
    void opaqueItemsLeaveTheBackgroundOut();
    void screenMatchesAStockView();
};

// Only visible, fully opaque items under a plain translation are left out.
void TestSceneView::opaqueItemsLeaveTheBackgroundOut()
{
    QGraphicsScene scene(0, 0, 400, 300);
    SceneView view;
    view.setScene(&scene);
    auto* opaque = new Block(100, 50, true);
    auto* rotated = new Block(100, 50, true);
    auto* hidden = new Block(100, 50, true);
    // This block claims an opaque area; its opacity is lowered to 0.5 below.
    auto* translucent = new Block(100, 50, true);
    auto* notOpaque = new Block(100, 50, false);
    for (QGraphicsItem* item : { static_cast<QGraphicsItem*>(opaque), static_cast<QGraphicsItem*>(rotated),
             static_cast<QGraphicsItem*>(hidden), static_cast<QGraphicsItem*>(translucent),
             static_cast<QGraphicsItem*>(notOpaque) }) {
        scene.addItem(item);
        // All five blocks are registered, but only the plain translated one meets every condition.
        view.addOpaqueItem(item);
    }
    opaque->setPos(10, 20);
    rotated->setPos(150, 20);
    rotated->setRotation(10);
    hidden->setPos(10, 100);
    hidden->hide();
    translucent->setPos(150, 100);
    translucent->setOpacity(0.5);
    notOpaque->setPos(10, 200);

    const QRegion region = view.backgroundRegion(QRect(0, 0, 400, 300));
    // Only the rectangle of the block at (10, 20) is removed from the background.
    QCOMPARE(region, QRegion(0, 0, 400, 300) - QRect(10, 20, 100, 50));
    view.removeOpaqueItem(opaque);
    // Once the block is unregistered, the whole rectangle is background again.
    QCOMPARE(view.backgroundRegion(QRect(0, 0, 400, 300)), QRegion(0, 0, 400, 300));
}

// What the screen shows after many partial repaints is what a stock view
// with a cached background shows of the same scene.
void TestSceneView::screenMatchesAStockView()
{
    QGraphicsScene scene(0, 0, 396, 296);
    QLinearGradient gradient(0, 0, 400, 400);
    gradient.setColorAt(0, QColor("#1f1f1f"));
    gradient.setColorAt(1, QColor("#4b4b4b"));
    scene.setBackgroundBrush(gradient);
    // NoIndex makes the scene find items by a linear scan instead of through its index.
    scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    auto* waterfall = new Block(300, 150, true);
    auto* meter = new Block(80, 30, true);
    // The translucent scale overlaps the waterfall, so the waterfall's repaints must show through
    // it.
    auto* scale = new Block(320, 40, false);
    scene.addItem(waterfall);
    scene.addItem(meter);
    scene.addItem(scale);
    waterfall->setPos(20, 40);
    meter->setPos(300, 220);
    scale->setPos(10, 30);

    SceneView view;
    // Both viewports set this attribute, so neither has Qt clear it before painting.
    view.viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    view.setOptimizationFlags(QGraphicsView::DontAdjustForAntialiasing | QGraphicsView::DontSavePainterState);
    view.addOpaqueItem(waterfall);
    view.addOpaqueItem(meter);
    view.setScene(&scene);
    view.resize(400, 300);
    QGraphicsView stock(&scene);
    stock.viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    stock.setCacheMode(QGraphicsView::CacheBackground);
    stock.resize(400, 300);
    view.show();
    stock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(QTest::qWaitForWindowExposed(&stock));

    const auto shown = [&view] {
        const QRect r = view.viewport()->rect();
        const QPoint at = view.viewport()->mapTo(&view, QPoint(0, 0));
        // The view is grabbed from the screen, so the capture shows what its repaints left behind.
        // The stock view is rendered again by grab().
        return view.screen()
            ->grabWindow(view.winId(), at.x(), at.y(), r.width(), r.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto reference
        = [&stock] { return stock.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // The waterfall changes on every frame and the meter on frames 0, 3, 6 and 9. On frame 6 the
    // scale moves, which uncovers the area it left.
    for (int frame = 0; frame < 12; ++frame) {
        waterfall->nextColour();
        if (frame % 3 == 0)
            meter->nextColour();
        if (frame == 6)
            scale->setPos(12, 150);
        // QTRY_COMPARE retries until the pending repaints have reached the screen, or times out.
        QTRY_COMPARE(shown(), reference());
    }
}

QTEST_MAIN(TestSceneView)
#include "tst_sceneview.moc"
