#pragma once

#include <QGraphicsItem>

// Common base of the items whose size the display sets: the spectrum graph,
// the frequency scale, the S-meter, the frequency readouts and the clock.
// The display keeps them as SdrGraphicsItem pointers so that one call
// resizes any of them when the window or the layout changes.
class SdrGraphicsItem : public QGraphicsItem {
public:
    SdrGraphicsItem();
    ~SdrGraphicsItem() override;

    QRectF boundingRect() const override = 0;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override = 0;

    // Stores the new size and rebuilds whatever depends on it; paints nothing.
    virtual void setSize(int width, int height) = 0;
};
