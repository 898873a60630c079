#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QTime>
#include <memory>

#include "items/sdrgraphicsitem.h"

class QSettings;
class QTimer;

// Local time of day, "h:mm:ss", in fixed-pitch cells, repainted every second.
class Clock : public QObject, public SdrGraphicsItem {
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    Clock(QSettings* settings, int width, int height);
    ~Clock() override;

    // The hour at its natural width, minutes and seconds with two digits.
    static QString timeText(const QTime& time);

    void setSize(int w, int h) override;
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    // The time shown; a seam so that a fixed time can be drawn.
    virtual QTime currentTime() const;

private slots:
    void timeout();

private:
    QSettings* settings;
    std::unique_ptr<QTimer> timer;
    int width;
    int height;
    int cells = 8;
    int pitch;
    int margin;
    // Made once per height: building and resolving a font costs more than
    // drawing the eight characters.
    QFont font;
    QColor nameColor;
    QColor valueColor;
    QColor frameColor;
    QColor backgroundColor;
};
