#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QObject>
#include <memory>

class QPixmap;
class QSettings;
struct AnalogDescriptor;

// Vertical touch slider: the pointer's height sets the value, top = max,
// bottom = min. Range, value and size live in the display's descriptor.
class Analog : public QObject, public QGraphicsItem {
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    Analog(QSettings* settings, AnalogDescriptor* descriptor);
    ~Analog() override;

    // Shows a value of the slider's command; stored as given, not clamped.
    void setValue(int v);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    // On every press and every move while pressed.
    void changed(int command, int value);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void setFromPointer(qreal y);
    int knobTop() const;

    QSettings* settings;
    std::unique_ptr<QPixmap> background;
    AnalogDescriptor* descriptor;
    QColor background1Color;
    QColor background2Color;
    QColor sliderColor;
    QColor nameColor;
};
