#include "items/filtergraph.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QSettings>

#include "core/commandtable.h"
#include "core/passband.h"
#include "core/radiolimits.h"
#include "core/settingsutil.h"
#include "core/version.h"
#include "items/itemstyle.h"

namespace {

using namespace DisplayMode;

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
    , settings(settings)
    , width(width)
    , height(height)
{
    setFlag(ItemClipsToShape);
    font = itemFont(fontPixelSize);
    revisionText = StaticTextLine(QStringLiteral("SVN %1").arg(buildRevision), font);
    for (size_t i = 0; i < levelTexts.size(); ++i)
        levelTexts[i] = StaticTextLine(QStringLiteral("-%1 dBm").arg(10 * i), font);
    xOffset = (bins - width) / 2;
    shadow = QRect(-xOffset, 0, width / 8, height);
    loadColours();
}

FilterGraph::~FilterGraph() = default;

QRectF FilterGraph::boundingRect() const
{
    return QRectF(0, 0, width, height);
}

void FilterGraph::loadColours()
{
    freqColor = readColorSetting(settings, QStringLiteral("display/colorFreq"), QStringLiteral("#ffffff"));
    gridColor = readColorSetting(settings, QStringLiteral("display/colorGrid"), QStringLiteral("#808080"));
    lineScale = 2;
    shadowAlpha = clampInt(readIntSetting(settings, QStringLiteral("display/filterShadow"), 80), 0, 255);
    shadowColor
        = readColorSetting(settings, QStringLiteral("display/colorFilterShadowBackground"), QStringLiteral("#ffffff"));
    shadowColor.setAlpha(shadowAlpha);
    update();
}

int FilterGraph::bin(qint64 frequency) const
{
    const qint64 halfSize = bins / 2;
    const qint64 value = halfSize + ((frequency - centreHz) * halfSize) / (spectrumRate / 2);
    return static_cast<int>(std::clamp(value, -binLimit, binLimit));
}

void FilterGraph::recomputeBins()
{
    tunedX = bin(tunedHz);
    edgeLowX = bin(static_cast<qint64>(tunedHz) + passbandLow);
    edgeHighX = bin(static_cast<qint64>(tunedHz) + passbandHigh);
}

void FilterGraph::rebuildShadow()
{
    const int left = std::max(std::min(edgeLowX, edgeHighX) - xOffset, 0);
    const int right = std::min(std::max(edgeLowX, edgeHighX) - xOffset, width);
    shadow = QRect(left, 0, std::max(right - left, 0), std::max(height, 0));
}

void FilterGraph::setFrequency(int f)
{
    centreHz = f;
}

void FilterGraph::setFilter(int freq, int lo, int hi, int mode)
{
    tunedHz = freq;
    // A value that names no mode leaves the shadow where it was.
    if (const auto passband = passbandOf(mode, lo, hi)) {
        passbandLow = passband->low;
        passbandHigh = passband->high;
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
    spectrumRate = rate;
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
    bins = std::min(size, MaxFFTSize);
    xOffset = (bins - width) / 2;
    recomputeBins();
    rebuildShadow();
    update();
}

void FilterGraph::setDisplayMode(int m)
{
    displayMode = m;
    update();
}

// A step of zero or less would stop the wheel or turn it backwards.
void FilterGraph::setStep(int hz)
{
    if (hz <= 0)
        return;
    step = hz;
}

void FilterGraph::setSize(int newWidth, int newHeight)
{
    prepareGeometryChange();
    width = newWidth;
    height = newHeight;
    xOffset = (bins - width) / 2;
    rebuildShadow();
}

int FilterGraph::gridStep() const
{
    // The Hz that 200 pixels cover, rounded up to 1, 2 or 5 times a power of ten.
    const qint64 target = static_cast<qint64>(spectrumRate / bins) * 200;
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
    painter->setFont(font);
    painter->fillRect(shadow, shadowColor);
    painter->setPen(QColor(0, 0, 80));
    revisionText.draw(painter, 0, height);
    painter->setPen(freqColor);
    const int lineX = tunedX - xOffset;
    painter->drawLine(lineX, 0, lineX, height);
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
    const ScaleKey key { centreHz, spectrumRate, bins, xOffset, width };
    if (key == scaleKey)
        return;
    scaleKey = key;
    scaleLabels.clear();
    const qint64 step = gridStep();
    const qint64 left = static_cast<qint64>(centreHz) - spectrumRate / 2;
    const qint64 right = static_cast<qint64>(centreHz) + spectrumRate / 2;
    for (qint64 f = left - left % step; f < right; f += step) {
        const int x = bin(f) - xOffset;
        if (x < -labelReach || x > width)
            continue;
        scaleLabels.append({ x, StaticTextLine(QString::number((f + 500) / 1000), font) });
    }
}

void FilterGraph::drawScale(QPainter* painter)
{
    updateScaleLabels();
    for (const ScaleLabel& label : qAsConst(scaleLabels)) {
        painter->drawLine(label.x, 0, label.x, tickLength);
        label.text.draw(painter, label.x + 2, 17);
    }
}

void FilterGraph::drawGrid(QPainter* painter)
{
    int firstLevel = 0;
    int levelStep = 0;
    int lastLevel = 0;
    switch (displayMode) {
    case Fft:
        lineScale = 2;
        firstLevel = 10;
        levelStep = 10;
        lastLevel = 160;
        break;
    case Dual:
    case Dual2:
        lineScale = 1;
        firstLevel = 0;
        levelStep = 20;
        lastLevel = 120;
        break;
    default:
        return;
    }
    painter->setPen(gridColor);
    for (int level = firstLevel; level <= lastLevel; level += levelStep) {
        const int y = level * lineScale;
        if (y > height)
            break;
        painter->drawLine(0, y, width, y);
        levelTexts[static_cast<size_t>(level / 10)].draw(painter, 0, y);
    }
}

void FilterGraph::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    dragStartX = static_cast<int>(event->pos().x());
    dragStartFrequency = centreHz;
    event->accept();
}

// Dragging to the right lowers the frequency, so the picture follows the
// finger. The echo of the new frequency repaints the item.
void FilterGraph::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    const double f = dragStartFrequency - (event->pos().x() - dragStartX) * static_cast<double>(spectrumRate) / bins;
    centreHz = static_cast<int>(std::clamp(std::trunc(f), 0.0, static_cast<double>(MaxFrequency)));
    emit freqChanged(centreHz);
}

// Parts of a notch from a touchpad wait for the rest of it: tuning by zero
// notches would only snap the frequency, re-send it and pause the spectrum.
void FilterGraph::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    event->accept();
    const qint64 notches = wheel.add(event->delta());
    if (notches == 0)
        return;
    qint64 f = centreHz + notches * step;
    f -= f % step;
    centreHz = static_cast<int>(std::clamp<qint64>(f, 0, MaxFrequency));
    emit freqChanged(centreHz);
}
