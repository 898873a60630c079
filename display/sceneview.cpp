#include "display/sceneview.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QResizeEvent>

SceneView::SceneView(QWidget* parent)
    : QGraphicsView(parent)
{
}

SceneView::~SceneView() = default;

void SceneView::addOpaqueItem(QGraphicsItem* item)
{
    if (!m_opaqueItems.contains(item))
        m_opaqueItems.append(item);
}

void SceneView::removeOpaqueItem(QGraphicsItem* item)
{
    m_opaqueItems.removeAll(item);
}

QRegion SceneView::backgroundRegion(const QRect& exposed) const
{
    QRegion region(exposed);
    for (const QGraphicsItem* item : m_opaqueItems) {
        if (!item->isVisible() || item->scene() != scene() || item->effectiveOpacity() < 1.0)
            continue;
        const QPainterPath opaque = item->opaqueArea();
        if (opaque.isEmpty())
            continue;
        // Only whole pixels the item is sure to cover are left out.
        const QRectF covered = item->sceneTransform().map(opaque).boundingRect();
        if (opaque.boundingRect() == item->boundingRect() && item->sceneTransform().type() <= QTransform::TxTranslate
            && covered == covered.toAlignedRect())
            region -= covered.toAlignedRect();
    }
    return region;
}

void SceneView::drawBackground(QPainter* painter, const QRectF& rect)
{
    if (!scene())
        return;
    const QRect viewRect = mapToScene(viewport()->rect()).boundingRect().toAlignedRect();
    if (m_background.size() != viewRect.size() || m_backgroundOrigin != viewRect.topLeft())
        renderBackground();
    for (const QRect& part : backgroundRegion(rect.toAlignedRect()))
        painter->drawPixmap(part.topLeft(), m_background, part.translated(-m_backgroundOrigin));
}

void SceneView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    m_background = QPixmap();
}

// The scene's own background drawing computes a gradient pixel by pixel;
// done once per size here, every later frame only copies it.
void SceneView::renderBackground()
{
    const QRect viewRect = mapToScene(viewport()->rect()).boundingRect().toAlignedRect();
    m_backgroundOrigin = viewRect.topLeft();
    m_background = QPixmap(viewRect.size());
    // An opaque background stays a picture without alpha, which is copied
    // rather than blended.
    if (!scene()->backgroundBrush().isOpaque())
        m_background.fill(Qt::transparent);
    QPainter painter(&m_background);
    painter.translate(-m_backgroundOrigin);
    QGraphicsView::drawBackground(&painter, viewRect);
}
