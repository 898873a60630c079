#include "items/filtergraph.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QSettings>

#include "core/passband.h"
#include "core/radiolimits.h"
#include "core/settingsutil.h"
#include "core/version.h"
#include "items/itemstyle.h"

namespace {

enum DisplayMode { Fft = 1, Dual = 2, Dual2 = 3 };

const QString buildRevision = QString::fromLatin1(OrvoBuildRevision);
constexpr int fontPixelSize = 16;
constexpr int tickLength = 20;
// Bins far outside the picture are kept within a range where pixel
// arithmetic cannot overflow.
constexpr qint64 binLimit = 1 << 30;
// Ticks whose label cannot reach into the picture are skipped.
constexpr int labelReach = 100;

} // namespace

FilterGraph::FilterGraph(QSettings* settings, int width, int height)
    : QObject(nullptr)
    , m_settings(settings)
    , m_width(width)
    , m_height(height)
{
    setFlag(ItemClipsToShape);
    m_font = itemFont(fontPixelSize);
    m_revisionText = StaticTextLine(QStringLiteral("SVN %1").arg(buildRevision), m_font);
    for (size_t i = 0; i < m_levelTexts.size(); ++i)
        m_levelTexts[i] = StaticTextLine(QStringLiteral("-%1 dBm").arg(10 * i), m_font);
    m_xOffset = (m_fftSize - m_width) / 2;
    m_shadow = QRect(-m_xOffset, 0, m_width / 8, m_height);
    loadColours();
}

FilterGraph::~FilterGraph() = default;

QRectF FilterGraph::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height);
}

void FilterGraph::loadColours()
{
    m_freqColor = readColorSetting(m_settings, QStringLiteral("display/colorFreq"), QStringLiteral("#ffffff"));
    m_gridColor = readColorSetting(m_settings, QStringLiteral("display/colorGrid"), QStringLiteral("#808080"));
    m_lineScale = 2;
    m_shadowAlpha = clampInt(readIntSetting(m_settings, QStringLiteral("display/filterShadow"), 80), 0, 255);
    m_shadowColor = readColorSetting(
        m_settings, QStringLiteral("display/colorFilterShadowBackground"), QStringLiteral("#ffffff"));
    m_shadowColor.setAlpha(m_shadowAlpha);
    update();
}

int FilterGraph::bin(qint64 frequency) const
{
    const qint64 halfSize = m_fftSize / 2;
    const qint64 value = halfSize + ((frequency - m_centreFrequency) * halfSize) / (m_sampleRate / 2);
    return static_cast<int>(std::clamp(value, -binLimit, binLimit));
}

void FilterGraph::recomputeBins()
{
    m_tunedX = bin(m_tunedFrequency);
    m_edgeLowX = bin(static_cast<qint64>(m_tunedFrequency) + m_lowOffset);
    m_edgeHighX = bin(static_cast<qint64>(m_tunedFrequency) + m_highOffset);
}

void FilterGraph::rebuildShadow()
{
    const int left = std::max(std::min(m_edgeLowX, m_edgeHighX) - m_xOffset, 0);
    const int right = std::min(std::max(m_edgeLowX, m_edgeHighX) - m_xOffset, m_width);
    m_shadow = QRect(left, 0, std::max(right - left, 0), std::max(m_height, 0));
}

void FilterGraph::setFrequency(int f)
{
    m_centreFrequency = f;
}

void FilterGraph::setFilter(int freq, int lo, int hi, int mode)
{
    m_tunedFrequency = freq;
    // A value that names no mode leaves the shadow where it was.
    if (const auto passband = passbandOf(mode, lo, hi)) {
        m_lowOffset = passband->low;
        m_highOffset = passband->high;
    }
    recomputeBins();
    rebuildShadow();
    update();
}

// A rate below 2 Hz leaves no half span to divide by.
void FilterGraph::setSampleRate(int rate)
{
    if (rate < 2)
        return;
    m_sampleRate = rate;
    recomputeBins();
    rebuildShadow();
    update();
}

// Sizes are bounded as the spectrum graph bounds them, so that the scale
// stays aligned with the spectrum beneath it.
void FilterGraph::setFFTSize(int size)
{
    if (size <= 0)
        return;
    m_fftSize = std::min(size, MaxFFTSize);
    m_xOffset = (m_fftSize - m_width) / 2;
    recomputeBins();
    rebuildShadow();
    update();
}

void FilterGraph::setDisplayMode(int m)
{
    m_displayMode = m;
    update();
}

// A step of zero or less would stop the wheel or turn it backwards.
void FilterGraph::setStep(int hz)
{
    if (hz <= 0)
        return;
    m_step = hz;
}

void FilterGraph::setSize(int width, int height)
{
    prepareGeometryChange();
    m_width = width;
    m_height = height;
    m_xOffset = (m_fftSize - width) / 2;
    rebuildShadow();
}

int FilterGraph::gridStep() const
{
    // The Hz that 200 pixels cover, rounded up to 1, 2 or 5 times a power of ten.
    const qint64 target = static_cast<qint64>(m_sampleRate / m_fftSize) * 200;
    qint64 step = 1000;
    while (10 * step < target)
        step *= 10;
    while (5 * step < target)
        step *= 5;
    while (2 * step < target)
        step *= 2;
    return static_cast<int>(std::min<qint64>(step, INT32_MAX));
}

void FilterGraph::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setFont(m_font);
    painter->fillRect(m_shadow, m_shadowColor);
    painter->setPen(QColor(0, 0, 80));
    m_revisionText.draw(painter, 0, m_height);
    painter->setPen(m_freqColor);
    const int tunedX = m_tunedX - m_xOffset;
    painter->drawLine(tunedX, 0, tunedX, m_height);
    drawScale(painter);
    drawGrid(painter);
}

bool FilterGraph::ScaleKey::operator==(const ScaleKey& other) const
{
    return centreFrequency == other.centreFrequency && sampleRate == other.sampleRate && fftSize == other.fftSize
        && xOffset == other.xOffset && width == other.width;
}

void FilterGraph::updateScaleLabels()
{
    const ScaleKey key { m_centreFrequency, m_sampleRate, m_fftSize, m_xOffset, m_width };
    if (key == m_scaleKey)
        return;
    m_scaleKey = key;
    m_scaleLabels.clear();
    const qint64 step = gridStep();
    const qint64 left = static_cast<qint64>(m_centreFrequency) - m_sampleRate / 2;
    const qint64 right = static_cast<qint64>(m_centreFrequency) + m_sampleRate / 2;
    for (qint64 f = left - left % step; f < right; f += step) {
        const int x = bin(f) - m_xOffset;
        if (x < -labelReach || x > m_width)
            continue;
        m_scaleLabels.append({ x, StaticTextLine(QString::number((f + 500) / 1000), m_font) });
    }
}

void FilterGraph::drawScale(QPainter* painter)
{
    updateScaleLabels();
    for (const ScaleLabel& label : qAsConst(m_scaleLabels)) {
        painter->drawLine(label.x, 0, label.x, tickLength);
        label.text.draw(painter, label.x + 2, 17);
    }
}

void FilterGraph::drawGrid(QPainter* painter)
{
    int firstLevel = 0;
    int levelStep = 0;
    int lastLevel = 0;
    switch (m_displayMode) {
    case Fft:
        m_lineScale = 2;
        firstLevel = 10;
        levelStep = 10;
        lastLevel = 160;
        break;
    case Dual:
    case Dual2:
        m_lineScale = 1;
        firstLevel = 0;
        levelStep = 20;
        lastLevel = 120;
        break;
    default:
        return;
    }
    painter->setPen(m_gridColor);
    for (int level = firstLevel; level <= lastLevel; level += levelStep) {
        const int y = level * m_lineScale;
        if (y > m_height)
            break;
        painter->drawLine(0, y, m_width, y);
        m_levelTexts[static_cast<size_t>(level / 10)].draw(painter, 0, y);
    }
}

void FilterGraph::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    m_dragStartX = static_cast<int>(event->pos().x());
    m_dragStartFrequency = m_centreFrequency;
    event->accept();
}

// Dragging to the right lowers the frequency, so the picture follows the
// finger. The echo of the new frequency repaints the item.
void FilterGraph::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    const double f
        = m_dragStartFrequency - (event->pos().x() - m_dragStartX) * static_cast<double>(m_sampleRate) / m_fftSize;
    m_centreFrequency = static_cast<int>(std::clamp(std::trunc(f), 0.0, static_cast<double>(MaxFrequency)));
    emit freqChanged(m_centreFrequency);
}

// Parts of a notch from a touchpad wait for the rest of it: tuning by zero
// notches would only snap the frequency, re-send it and pause the spectrum.
void FilterGraph::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    event->accept();
    const qint64 notches = m_wheel.add(event->delta());
    if (notches == 0)
        return;
    qint64 f = m_centreFrequency + notches * m_step;
    f -= f % m_step;
    m_centreFrequency = static_cast<int>(std::clamp<qint64>(f, 0, MaxFrequency));
    emit freqChanged(m_centreFrequency);
}
