#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include "items/sdrgraphicsitem.h"
#include "items/wheelaccumulator.h"

class QSettings;

// A number in fixed-pitch digit cells under a caption, changed digit by
// digit: the upper half of a cell adds its place value, the lower half
// subtracts it, and the wheel does one of the two per event that completes
// a notch.
class Numeric : public QObject, public SdrGraphicsItem {
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    // Place values of more than ten digits do not fit an int.
    static constexpr int MaxDigits = 10;

    Numeric(QSettings* settings, const QString& name, int width, int height, int value, int digits, int min, int max);

    // Shows a value the display has accepted; not clamped, no signal.
    void setValue(int v);
    // Marks the readout as live (the transmit readout while keyed): its
    // background turns the marking colour ("display/colorNumericMarked").
    void setMarked(bool on);
    bool isMarked() const { return marked; }
    int getValue() const { return value; }

    void setSize(int w, int h) override;
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    // After every press or wheel step, with the clamped value, changed or not.
    void changed(int value);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

private:
    int cellAt(qreal x) const;
    void step(int cell, bool up);

    QSettings* settings;
    int width;
    int height;
    int value;
    int digits;
    int pitch;
    int margin;
    int placeValue[MaxDigits] = {};
    int min;
    int max;
    QString name;
    QColor nameColor;
    QColor valueColor;
    QColor frameColor;
    QColor backgroundColor;
    QColor markedColor;
    bool marked = false;
    WheelAccumulator wheel;
};
