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
    if (!m_opaqueItems.contains(item))
        m_opaqueItems.append(item);
}

void SceneView::removeOpaqueItem(QGraphicsItem* item)
{
    m_opaqueItems.removeAll(item);
}

QRegion SceneView::backgroundRegion(const QRegion& exposed) const
{
    QRegion region(exposed);
    for (const QGraphicsItem* item : m_opaqueItems) {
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
    m_exposed = event->region();
    QGraphicsView::paintEvent(event);
    m_exposed = QRegion();
}

void SceneView::drawBackground(QPainter* painter, const QRectF& rect)
{
    if (!scene())
        return;
    const QRect viewRect = mapToScene(viewport()->rect()).boundingRect().toAlignedRect();
    if (m_background.size() != viewRect.size() || m_backgroundOrigin != viewRect.topLeft())
        renderBackground();
    // The view is never scaled or rotated: the exposed region moves into
    // scene coordinates by the scroll offset alone.
    QRegion exposed(rect.toAlignedRect());
    const QPointF offset = mapToScene(QPoint(0, 0));
    if (!m_exposed.isEmpty() && transform().type() <= QTransform::TxTranslate && offset == offset.toPoint())
        exposed &= m_exposed.translated(offset.toPoint());
    for (const QRect& part : backgroundRegion(exposed))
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
