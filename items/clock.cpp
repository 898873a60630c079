/*
 * Draws the local time in a framed box, one character per cell of width / cells, so the text does
 * not shift as the digit widths vary. A one-second timer only triggers repaints; paint asks
 * currentTime for the time each time and formats it with timeText. The font is built from four
 * fifths of the height and kept until setSize changes the size.
 */
#include "items/clock.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

#include "items/itemstyle.h"

Clock::Clock(QSettings* settings, int width, int height)
    : QObject(nullptr)
    , settings(settings)
    , width(width)
    , height(height)
{
    pitch = width / cells;
    // With eight cells this equals setSize's pitch / 5 + 1: width 160 gives pitch 20 and margin 5
    // either way.
    margin = width / 40 + 1;
    font = itemFont(4 * height / 5);
    nameColor = readColorSetting(settings, "display/colorClockName", "#0080e0");
    valueColor = readColorSetting(settings, "display/colorClockValue", "#00f000");
    frameColor = readColorSetting(settings, "display/colorClockFrame", "#000000");
    backgroundColor = readColorSetting(settings, "display/colorClockBackground", "#102010");

    timer = std::make_unique<QTimer>();
    connect(timer.get(), &QTimer::timeout, this, &Clock::timeout);
    timer->start(1000);
}

Clock::~Clock()
{
    timer->stop();
}

QString Clock::timeText(const QTime& time)
{
    // 9:05:07 becomes "9:05:07", seven characters; a two-digit hour fills all eight cells.
    return QString("%1:%2:%3")
        .arg(time.hour())
        .arg(time.minute(), 2, 10, QChar('0'))
        .arg(time.second(), 2, 10, QChar('0'));
}

QTime Clock::currentTime() const
{
    return QTime::currentTime();
}

void Clock::timeout()
{
    update();
}

void Clock::setSize(int w, int h)
{
    // Same size: no geometry change and no new font.
    if (w == width && h == height)
        return;
    prepareGeometryChange();
    width = w;
    height = h;
    pitch = w / cells;
    margin = pitch / 5 + 1;
    font = itemFont(4 * height / 5);
}

QRectF Clock::boundingRect() const
{
    return QRectF(0, 0, width, height);
}

void Clock::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QString text = timeText(currentTime());
    painter->setFont(font);
    const QFontMetrics metrics = painter->fontMetrics();

    painter->setPen(frameColor);
    painter->setBrush(QBrush(backgroundColor));
    painter->drawRect(0, 0, width - 1, height - 1);

    painter->setPen(valueColor);
    // Baseline a third of the font height below the middle, which roughly centres the digits
    // vertically.
    const int y = height / 2 + metrics.height() / 3;
    for (int i = 0; i < text.length(); ++i)
        painter->drawText(i * pitch + margin, y, text.at(i));
}
