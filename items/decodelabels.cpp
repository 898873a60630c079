/*
 * Keeps each decode with its RF frequency and slot start, trimmed in add to the newest KeptSlots
 * distinct starts. relayout rebuilds shown from scratch: newest entries first, each centred at xOf
 * of its frequency and put in the first row where it, widened by Gap, overlaps no label already
 * placed; add, clear and setSize call it. paint and mousePressEvent work only from shown, so a
 * label that found no room is neither drawn nor tappable.
 */
#include "items/decodelabels.h"

#include <algorithm>
#include <set>

#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include "items/itemstyle.h"

namespace {
constexpr int FontPixels = 11;
constexpr int Padding = 2;
constexpr int Gap = 2;
} // namespace

DecodeLabels::DecodeLabels(std::function<int(qint64)> xOf)
    : xOf(std::move(xOf))
    , font(itemFont(FontPixels))
{
    // A label is one pixel shorter than a row, which leaves a one-pixel line between rows.
    rowHeight = QFontMetrics(font).height() + Padding;
    setAcceptedMouseButtons(Qt::LeftButton);
}

QRectF DecodeLabels::boundingRect() const
{
    // The item reaches no further down than the label rows, however tall it is set.
    return QRectF(0, 0, width, std::min(height, Rows * rowHeight));
}

void DecodeLabels::setSize(int w, int h)
{
    prepareGeometryChange();
    width = w;
    height = h;
    relayout();
}

void DecodeLabels::clear()
{
    entries.clear();
    relayout();
}

void DecodeLabels::add(qint64 rfHz, const QString& text, qint64 slotStartMs)
{
    // Longer texts are cut to MaxLabelLength characters.
    entries.push_back({ rfHz, text.left(MaxLabelLength), slotStartMs });
    // Only the newest KeptSlots starts stay.
    std::set<qint64, std::greater<>> starts;
    for (const Entry& e : entries)
        starts.insert(e.slotStartMs);
    if (int(starts.size()) > KeptSlots) {
        // Starts are sorted newest first and duplicates count once: with starts 50, 40, 30, 20 and
        // 10, oldestKept is 20 and the entries of slot 10 go.
        const qint64 oldestKept = *std::next(starts.begin(), KeptSlots - 1);
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                          [oldestKept](const Entry& e) { return e.slotStartMs < oldestKept; }),
            entries.end());
    }
    relayout();
}

void DecodeLabels::relayout()
{
    shown.clear();
    std::set<qint64, std::greater<>> starts;
    for (const Entry& e : entries)
        starts.insert(e.slotStartMs);
    // Newest first: they take the top row, older ones what is left.
    std::vector<const Entry*> order;
    for (const Entry& e : entries)
        order.push_back(&e);
    // Stable, so decodes of one slot keep the order they arrived in and the earlier ones get the
    // first choice of rows.
    std::stable_sort(
        order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->slotStartMs > b->slotStartMs; });
    const QFontMetrics metrics(font);
    // At least one row even when the height is below a row, and never more than Rows; the inner
    // max keeps the division away from zero.
    const int rows = std::max(1, std::min(Rows, height / std::max(rowHeight, 1)));
    for (const Entry* e : order) {
        const int textWidth = metrics.horizontalAdvance(e->text) + 2 * Padding;
        const int x = xOf(e->rfHz) - textWidth / 2;
        // Only labels wholly off either side are skipped; a partly visible one is placed.
        if (x + textWidth < 0 || x > width)
            continue;
        for (int row = 0; row < rows; ++row) {
            const QRect rect(x, row * rowHeight, textWidth, rowHeight - 1);
            const QRect spaced = rect.adjusted(-Gap, 0, Gap, 0);
            const bool free = std::none_of(
                shown.begin(), shown.end(), [&spaced](const Placed& p) { return p.rect.intersects(spaced); });
            if (free) {
                // Age is the start's position among the distinct starts: with 50, 40 and 30 kept,
                // slot 30 has age 2.
                const int age = int(std::distance(starts.begin(), starts.find(e->slotStartMs)));
                shown.push_back({ rect, e->text, e->rfHz, age });
                break;
            }
        }
    }
    update();
}

void DecodeLabels::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setFont(font);
    for (const Placed& p : shown) {
        // The newest slot at full strength, each older one fainter.
        const int alpha = 255 * (KeptSlots - p.age) / KeptSlots;
        painter->setPen(Qt::NoPen);
        // The backing box is three quarters as opaque as the text.
        painter->setBrush(QColor(0, 0, 0, alpha * 3 / 4));
        painter->drawRect(p.rect);
        painter->setPen(QColor(255, 255, 64, alpha));
        painter->setBrush(Qt::NoBrush);
        painter->drawText(p.rect, Qt::AlignCenter, p.text);
    }
}

void DecodeLabels::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const QPoint at = event->pos().toPoint();
    for (const Placed& p : shown) {
        if (p.rect.contains(at)) {
            // The first placed label that contains the point wins; the frequency goes out as an
            // int.
            emit tune(int(p.rfHz));
            event->accept();
            return;
        }
    }
    // Not on a label: the scale below takes the press (drag to tune).
    event->ignore();
}
