#pragma once

#include <QGraphicsView>
#include <QList>
#include <QPixmap>

// The touch window's view: the scene background is kept as a picture and
// copied only where no opaque item covers it. The waterfall and the meter
// paint every pixel of their rectangles, so copying the background beneath
// them first would only cost time with every spectrum frame.
class SceneView : public QGraphicsView {
    Q_OBJECT

public:
    explicit SceneView(QWidget* parent = nullptr);
    ~SceneView() override;

    // An item whose opaqueArea(), while it is visible, is painted over
    // completely; it must outlive the view or be removed first.
    void addOpaqueItem(QGraphicsItem* item);
    void removeOpaqueItem(QGraphicsItem* item);
    // The part of the scene rectangle the background is still drawn into.
    QRegion backgroundRegion(const QRegion& exposed) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void renderBackground();

    QList<QGraphicsItem*> opaqueItems;
    // The region of the paint event being handled: the view hands the
    // background only its bounding rectangle, which spans the gaps between
    // a meter and the spectrum repainted together.
    QRegion paintRegion;
    // The background of the whole viewport, in scene coordinates from
    // backgroundOrigin on.
    QPixmap background;
    QPoint backgroundOrigin;
};
