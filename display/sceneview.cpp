#include "display/sceneview.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

SceneView::SceneView(QWidget* parent)
    : QGraphicsView(parent)
{
}

SceneView::~SceneView() = default;

void SceneView::addOpaqueItem(QGraphicsItem* item)
{
    if (!opaqueItems.contains(item))
        opaqueItems.append(item);
}

void SceneView::removeOpaqueItem(QGraphicsItem* item)
{
    opaqueItems.removeAll(item);
}

QRegion SceneView::backgroundRegion(const QRegion& exposed) const
{
    QRegion region(exposed);
    for (const QGraphicsItem* item : opaqueItems) {
        if (!item->isVisible() || item->scene() != scene() || item->effectiveOpacity() < 1.0
            || item->sceneTransform().type() > QTransform::TxTranslate)
            continue;
        // Only an item that covers its whole rectangle, on whole pixels, is
        // left out.
        QPainterPath whole;
        whole.addRect(item->boundingRect());
        const QRectF covered = item->sceneBoundingRect();
        if (covered == covered.toAlignedRect() && item->opaqueArea() == whole)
            region -= covered.toAlignedRect();
    }
    return region;
}

void SceneView::paintEvent(QPaintEvent* event)
{
    paintRegion = event->region();
    QGraphicsView::paintEvent(event);
    paintRegion = QRegion();
}

void SceneView::drawBackground(QPainter* painter, const QRectF& rect)
{
    if (!scene())
        return;
    const QRect viewRect = mapToScene(viewport()->rect()).boundingRect().toAlignedRect();
    if (background.size() != viewRect.size() || backgroundOrigin != viewRect.topLeft())
        renderBackground();
    // The view is never scaled or rotated: the exposed region moves into
    // scene coordinates by the scroll offset alone.
    QRegion exposed(rect.toAlignedRect());
    const QPointF offset = mapToScene(QPoint(0, 0));
    if (!exposed.isEmpty() && transform().type() <= QTransform::TxTranslate && offset == offset.toPoint())
        exposed &= paintRegion.translated(offset.toPoint());
    for (const QRect& part : backgroundRegion(exposed))
        painter->drawPixmap(part.topLeft(), background, part.translated(-backgroundOrigin));
}

void SceneView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    background = QPixmap();
}

// The scene's own background drawing computes a gradient pixel by pixel;
// done once per size here, every later frame only copies it.
void SceneView::renderBackground()
{
    const QRect viewRect = mapToScene(viewport()->rect()).boundingRect().toAlignedRect();
    backgroundOrigin = viewRect.topLeft();
    background = QPixmap(viewRect.size());
    // An opaque background stays a picture without alpha, which is copied
    // rather than blended.
    if (!scene()->backgroundBrush().isOpaque())
        background.fill(Qt::transparent);
    QPainter painter(&background);
    painter.translate(-backgroundOrigin);
    QGraphicsView::drawBackground(&painter, viewRect);
}
