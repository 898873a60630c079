/*
 * Draws a bar meter whose scale is painted once into scalePixmap, while paint only adds the bar
 * and figures for the current mode. The constructor, setMode, setOverload and setSize redraw that
 * pixmap, so the scale follows the mode, background and size. The value setters store each reading
 * in its own field whatever the mode, and they repaint only when the changed value is the one on
 * show. A press reports its position through the pressed signal.
 */
#include "items/smeter.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>

#include "items/itemstyle.h"

namespace {

const QString meterBackgroundKey = QStringLiteral("display/colorSmeterBackground");
const QString meterBackgroundDefault = QStringLiteral("#3c3c3c");
const QColor overloadBackground(0xf0, 0x3c, 0x3c);
// The left end of the RSSI bar; each S unit is 6 dB, S9 is −73 dBm.
constexpr double bottomOfScale = -127.0;

} // namespace

SMeter::SMeter(QSettings* settings)
    : QObject(nullptr)
    , settings(settings)
{
    // The meter is built at the default 100 by 100 size; setMode then draws the S-unit scale into
    // a pixmap of that size.
    setFlag(ItemClipsToShape);
    background = readColorSetting(settings, meterBackgroundKey, meterBackgroundDefault);
    barColor = readColorSetting(settings, QStringLiteral("display/colorSmeterBar"), QStringLiteral("#d0d000"));
    levelBarColor
        = readColorSetting(settings, QStringLiteral("display/colorSmeterBarValue"), QStringLiteral("#d08000"));
    levelBarRedColor
        = readColorSetting(settings, QStringLiteral("display/colorSmeterBarRed"), QStringLiteral("#ff0000"));
    textLoColor = readColorSetting(settings, QStringLiteral("display/colorSmeterTextLo"), QStringLiteral("#ffffff"));
    textHiColor = readColorSetting(settings, QStringLiteral("display/colorSmeterTextHi"), QStringLiteral("#ff0000"));
    textColor = readColorSetting(settings, QStringLiteral("display/colorSmeterText"), QStringLiteral("#ffffff"));
    powerPeakColor
        = readColorSetting(settings, QStringLiteral("display/colorPowerPeekBarValue"), QStringLiteral("#d08000"));
    powerAvColor
        = readColorSetting(settings, QStringLiteral("display/colorPowerAvBarValue"), QStringLiteral("#f0f000"));
    scalePixmap = QPixmap(width, height);
    font = itemFont(height / 5);
    setMode(Rssi);
}

SMeter::~SMeter() = default;

QRectF SMeter::boundingRect() const
{
    return QRectF(0, 0, width, height);
}

QPainterPath SMeter::opaqueArea() const
{
    QPainterPath area;
    // A full rectangle is reported only when the pixmap exists and has no alpha, so the scene may
    // skip painting what lies beneath the meter.
    if (!scalePixmap.isNull() && !scalePixmap.hasAlphaChannel())
        area.addRect(boundingRect());
    return area;
}

void SMeter::setMode(int mode)
{
    meterMode = mode;
    drawScalePixmap();
    update();
}

void SMeter::setShownValue(double* field, double value, int shownInMode)
{
    // A value kept while another mode is shown is still stored, so it appears at once when its
    // mode returns.
    if (*field == value)
        return;
    *field = value;
    if (meterMode == shownInMode)
        update();
}

void SMeter::setRssi(double dbm)
{
    setShownValue(&rssi, dbm, Rssi);
}

void SMeter::clearRssi()
{
    // The NaN test is needed because NaN never compares equal, so the equality check in
    // setShownValue would not catch a repeated clear.
    if (std::isnan(rssi))
        return;
    rssi = std::numeric_limits<double>::quiet_NaN();
    if (meterMode == Rssi)
        update();
}

void SMeter::setInLevel(int v)
{
    setShownValue(&level, v, Level);
}

void SMeter::setPowerPeak(double f)
{
    setShownValue(&powerPeak, f, Power);
}

void SMeter::setPowerAverage(double f)
{
    setShownValue(&powerAverage, f, Power);
}

void SMeter::setSwr(double s)
{
    setShownValue(&swr, s, Swr);
}

void SMeter::setOverload(bool on)
{
    // Clearing the overload rereads the colour from the settings each time.
    background = on ? overloadBackground : readColorSetting(settings, meterBackgroundKey, meterBackgroundDefault);
    drawScalePixmap();
    update();
}

void SMeter::setSize(int newWidth, int newHeight)
{
    prepareGeometryChange();
    width = newWidth;
    height = newHeight;
    // Negative sizes become 0, which gives a null pixmap; drawScalePixmap then draws nothing.
    scalePixmap = QPixmap(std::max(width, 0), std::max(height, 0));
    font = itemFont(height / 5);
    // The cached readouts were laid out with the old font and must be rebuilt.
    rssiTexts.clear();
    drawScalePixmap();
    update();
}

void SMeter::drawScalePixmap()
{
    if (scalePixmap.isNull())
        return;
    scalePixmap.fill(Qt::black);
    QPainter painter(&scalePixmap);
    painter.setPen(Qt::black);
    painter.setBrush(background);
    // The black pen outlines a rectangle one pixel short of the right and bottom edges over the
    // black fill.
    painter.drawRect(QRect(QPoint(0, 0), QPoint(width - 2, height - 2)));
    painter.setFont(itemFont(height / 5));
    // The scales are drawn once here, not with every new reading: text is
    // the costliest part of a repaint, and the signal strength changes with
    // every spectrum frame.
    if (meterMode == Rssi) {
        drawSUnitScale(&painter);
        return;
    }
    // SWR mode keeps only the background.
    if (meterMode != Level && meterMode != Power)
        return;
    // Percent of full scale.
    painter.setPen(textLoColor);
    for (int k = 0; k < 5; ++k) {
        // With width 200, ticks fall at x = 20, 60, 100, 140 and 180, labelled 10 to 90.
        const int x = (2 * k + 1) * (width / 10);
        painter.drawLine(x, height / 2, x, height - 2);
        painter.drawText(x - width / 20 + 1, height / 2 - 4, QString::number(10 + 20 * k));
    }
}

void SMeter::drawSUnitScale(QPainter* painter) const
{
    // With width 200, unit is 10, so S1 to S9 sit at x = 10 to 90 and only odd units are labelled.
    const int unit = width / 20;
    painter->setPen(textLoColor);
    for (int s = 1; s <= 9; ++s) {
        const int x = s * unit;
        painter->drawLine(x, height / 2, x, height - 2);
        if (s % 2 == 1)
            painter->drawText(x - width / 40 - 1, height / 2 - 4, QString::number(s));
    }
    // Above S9 the scale counts dB: six steps of 10 dB over the next ten units.
    const int tenDb = (10 * unit) / 6;
    painter->setPen(textHiColor);
    for (int k = 1; k <= 6; ++k) {
        const int x = 10 * unit + (k - 1) * tenDb;
        painter->drawLine(x, height / 2, x, height - 2);
        if (k % 2 == 0)
            painter->drawText(x - (10 * unit) / 12 - 1, height / 2 - 4, QStringLiteral("+%1").arg(10 * k));
    }
}

void SMeter::drawBar(QPainter* painter, double rightEnd, int top, int bottom, const QColor& colour) const
{
    // Written as a negation so that a NaN end, as with no RSSI reading, also draws no bar.
    if (!(rightEnd >= 2))
        return;
    // The right end is clipped one pixel past the item's width.
    const int right = static_cast<int>(std::min(rightEnd, width + 1.0));
    painter->setPen(Qt::black);
    painter->setBrush(colour);
    // A one-pixel outline covers the rectangle's right and bottom edges too,
    // so the bar spans the pixels from x = 1 to right.
    painter->drawRect(QRect(1, top, right - 1, bottom - top));
}

void SMeter::drawRssiReadout(QPainter* painter)
{
    constexpr int limit = 200;
    if (std::isnan(rssi))
        return;
    painter->setPen(textColor);
    const int x = 10;
    const int baseline = height / 4 - 1;
    // Only whole values within plus or minus 200 dBm use the cache; any other value is laid out
    // anew on every paint.
    const bool whole = rssi >= -limit && rssi <= limit && rssi == std::trunc(rssi);
    if (!whole) {
        painter->drawText(x, baseline, QString::asprintf("%3.0f dBm", rssi));
        return;
    }
    if (rssiTexts.isEmpty())
        rssiTexts.resize(2 * limit + 1);
    // The slot index is the reading shifted by 200: −73 dBm uses slot 127.
    StaticTextLine& text = rssiTexts[static_cast<int>(rssi) + limit];
    if (text.isEmpty())
        text = StaticTextLine(QString::asprintf("%3.0f dBm", rssi), font);
    text.draw(painter, x, baseline);
}

void SMeter::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setPen(Qt::black);
    painter->drawPixmap(0, 0, scalePixmap);
    painter->setFont(font);
    const int barTop = (3 * height) / 4;
    const int barBottom = barTop + height / 4 - 2;
    switch (meterMode) {
    case Rssi:
        drawRssiReadout(painter);
        // Each 6 dB is one twentieth of the width: −73 dBm at width 200 gives (54 × 10) / 6 = 90,
        // ending on the S9 tick.
        drawBar(painter, ((rssi - bottomOfScale) * width / 20) / 6, barTop, barBottom, barColor);
        break;
    case Level:
        drawBar(painter, level * width / fullScaleLevel, barTop, barBottom,
            level >= fullScaleLevel ? levelBarRedColor : levelBarColor);
        break;
    case Power: {
        // Power fields are fractions of the width, so 1.0 fills the bar.
        drawBar(painter, width * powerPeak, barTop, barBottom, powerPeakColor);
        const int averageTop = (3 * height) / 5;
        // The average bar starts higher, overlaps the top of the peak bar and is drawn after it,
        // so it lies on top.
        drawBar(painter, width * powerAverage, averageTop, averageTop + height / 4 - 2, powerAvColor);
        break;
    }
    default:
        break;
    }
}

void SMeter::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    emit pressed(static_cast<int>(event->pos().x()), static_cast<int>(event->pos().y()));
    // Accepting the press keeps it from passing to items underneath.
    event->accept();
}
