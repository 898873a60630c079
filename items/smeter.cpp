#include "items/smeter.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>

#include "items/itemstyle.h"

namespace {

const QString backgroundKey = QStringLiteral("display/colorSmeterBackground");
const QString backgroundDefault = QStringLiteral("#3c3c3c");
const QColor overloadBackground(0xf0, 0x3c, 0x3c);
// The left end of the RSSI bar; each S unit is 6 dB, S9 is −73 dBm.
constexpr double bottomOfScale = -127.0;

} // namespace

SMeter::SMeter(QSettings* settings)
    : QObject(nullptr)
    , m_settings(settings)
{
    setFlag(ItemClipsToShape);
    m_backgroundColor = readColorSetting(m_settings, backgroundKey, backgroundDefault);
    m_barColor = readColorSetting(m_settings, QStringLiteral("display/colorSmeterBar"), QStringLiteral("#d0d000"));
    m_levelBarColor
        = readColorSetting(m_settings, QStringLiteral("display/colorSmeterBarValue"), QStringLiteral("#d08000"));
    m_levelBarRedColor
        = readColorSetting(m_settings, QStringLiteral("display/colorSmeterBarRed"), QStringLiteral("#ff0000"));
    m_textLoColor
        = readColorSetting(m_settings, QStringLiteral("display/colorSmeterTextLo"), QStringLiteral("#ffffff"));
    m_textHiColor
        = readColorSetting(m_settings, QStringLiteral("display/colorSmeterTextHi"), QStringLiteral("#ff0000"));
    m_textColor = readColorSetting(m_settings, QStringLiteral("display/colorSmeterText"), QStringLiteral("#ffffff"));
    m_powerPeakColor
        = readColorSetting(m_settings, QStringLiteral("display/colorPowerPeekBarValue"), QStringLiteral("#d08000"));
    m_powerAvColor
        = readColorSetting(m_settings, QStringLiteral("display/colorPowerAvBarValue"), QStringLiteral("#f0f000"));
    m_scalePixmap = QPixmap(m_width, m_height);
    m_font = itemFont(m_height / 5);
    setMode(Rssi);
}

SMeter::~SMeter() = default;

QRectF SMeter::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height);
}

QPainterPath SMeter::opaqueArea() const
{
    QPainterPath area;
    if (!m_scalePixmap.isNull() && !m_scalePixmap.hasAlphaChannel())
        area.addRect(boundingRect());
    return area;
}

void SMeter::setMode(int mode)
{
    m_mode = mode;
    drawScalePixmap();
    update();
}

void SMeter::setShownValue(double* field, double value, int shownInMode)
{
    if (*field == value)
        return;
    *field = value;
    if (m_mode == shownInMode)
        update();
}

void SMeter::setRssi(double dbm)
{
    setShownValue(&m_rssi, dbm, Rssi);
}

void SMeter::clearRssi()
{
    if (std::isnan(m_rssi))
        return;
    m_rssi = std::numeric_limits<double>::quiet_NaN();
    if (m_mode == Rssi)
        update();
}

void SMeter::setInLevel(int v)
{
    setShownValue(&m_level, v, Level);
}

void SMeter::setPowerPeak(double f)
{
    setShownValue(&m_powerPeak, f, Power);
}

void SMeter::setPowerAverage(double f)
{
    setShownValue(&m_powerAverage, f, Power);
}

void SMeter::setSwr(double s)
{
    setShownValue(&m_swr, s, Swr);
}

void SMeter::setOverload(bool on)
{
    m_backgroundColor = on ? overloadBackground : readColorSetting(m_settings, backgroundKey, backgroundDefault);
    drawScalePixmap();
    update();
}

void SMeter::setSize(int width, int height)
{
    prepareGeometryChange();
    m_width = width;
    m_height = height;
    m_scalePixmap = QPixmap(std::max(width, 0), std::max(height, 0));
    m_font = itemFont(m_height / 5);
    m_rssiTexts.clear();
    drawScalePixmap();
    update();
}

void SMeter::drawScalePixmap()
{
    if (m_scalePixmap.isNull())
        return;
    m_scalePixmap.fill(Qt::black);
    QPainter painter(&m_scalePixmap);
    painter.setPen(Qt::black);
    painter.setBrush(m_backgroundColor);
    painter.drawRect(QRect(QPoint(0, 0), QPoint(m_width - 2, m_height - 2)));
    painter.setFont(itemFont(m_height / 5));
    // The scales are drawn once here, not with every new reading: text is
    // the costliest part of a repaint, and the signal strength changes with
    // every spectrum frame.
    if (m_mode == Rssi) {
        drawSUnitScale(&painter);
        return;
    }
    if (m_mode != Level && m_mode != Power)
        return;
    // Percent of full scale.
    painter.setPen(m_textLoColor);
    for (int k = 0; k < 5; ++k) {
        const int x = (2 * k + 1) * (m_width / 10);
        painter.drawLine(x, m_height / 2, x, m_height - 2);
        painter.drawText(x - m_width / 20 + 1, m_height / 2 - 4, QString::number(10 + 20 * k));
    }
}

void SMeter::drawSUnitScale(QPainter* painter) const
{
    const int unit = m_width / 20;
    painter->setPen(m_textLoColor);
    for (int s = 1; s <= 9; ++s) {
        const int x = s * unit;
        painter->drawLine(x, m_height / 2, x, m_height - 2);
        if (s % 2 == 1)
            painter->drawText(x - m_width / 40 - 1, m_height / 2 - 4, QString::number(s));
    }
    // Above S9 the scale counts dB: six steps of 10 dB over the next ten units.
    const int tenDb = (10 * unit) / 6;
    painter->setPen(m_textHiColor);
    for (int k = 1; k <= 6; ++k) {
        const int x = 10 * unit + (k - 1) * tenDb;
        painter->drawLine(x, m_height / 2, x, m_height - 2);
        if (k % 2 == 0)
            painter->drawText(x - (10 * unit) / 12 - 1, m_height / 2 - 4, QStringLiteral("+%1").arg(10 * k));
    }
}

void SMeter::drawBar(QPainter* painter, double rightEnd, int top, int bottom, const QColor& colour) const
{
    if (!(rightEnd >= 2))
        return;
    const int right = static_cast<int>(std::min(rightEnd, m_width + 1.0));
    painter->setPen(Qt::black);
    painter->setBrush(colour);
    // A one-pixel outline covers the rectangle's right and bottom edges too,
    // so the bar spans the pixels from x = 1 to right.
    painter->drawRect(QRect(1, top, right - 1, bottom - top));
}

void SMeter::drawRssiReadout(QPainter* painter)
{
    constexpr int limit = 200;
    if (std::isnan(m_rssi))
        return;
    painter->setPen(m_textColor);
    const int x = 10;
    const int baseline = m_height / 4 - 1;
    const bool whole = m_rssi >= -limit && m_rssi <= limit && m_rssi == std::trunc(m_rssi);
    if (!whole) {
        painter->drawText(x, baseline, QString::asprintf("%3.0f dBm", m_rssi));
        return;
    }
    if (m_rssiTexts.isEmpty())
        m_rssiTexts.resize(2 * limit + 1);
    StaticTextLine& text = m_rssiTexts[static_cast<int>(m_rssi) + limit];
    if (text.isEmpty())
        text = StaticTextLine(QString::asprintf("%3.0f dBm", m_rssi), m_font);
    text.draw(painter, x, baseline);
}

void SMeter::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setPen(Qt::black);
    painter->drawPixmap(0, 0, m_scalePixmap);
    painter->setFont(m_font);
    const int barTop = (3 * m_height) / 4;
    const int barBottom = barTop + m_height / 4 - 2;
    switch (m_mode) {
    case Rssi:
        drawRssiReadout(painter);
        drawBar(painter, ((m_rssi - bottomOfScale) * m_width / 20) / 6, barTop, barBottom, m_barColor);
        break;
    case Level:
        drawBar(painter, m_level * m_width / fullScaleLevel, barTop, barBottom,
            m_level >= fullScaleLevel ? m_levelBarRedColor : m_levelBarColor);
        break;
    case Power: {
        drawBar(painter, m_width * m_powerPeak, barTop, barBottom, m_powerPeakColor);
        const int averageTop = (3 * m_height) / 5;
        drawBar(painter, m_width * m_powerAverage, averageTop, averageTop + m_height / 4 - 2, m_powerAvColor);
        break;
    }
    default:
        break;
    }
}

void SMeter::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    emit pressed(static_cast<int>(event->pos().x()), static_cast<int>(event->pos().y()));
    event->accept();
}
