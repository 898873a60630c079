#include "items/fftgraph.h"

#include <algorithm>
#include <cstring>

#include <QByteArray>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>

#include "core/commandtable.h"
#include "core/settingsutil.h"
#include "items/itemstyle.h"
#include "items/traceraster.h"

namespace {

using namespace DisplayMode;

// In the dual modes the waterfall is drawn over the spectrum from this row on.
constexpr int dualWaterfallTop = 130;
// The bars of mode 3 reach down to this row.
constexpr int barBottom = 300;

const QString backgroundKey = QStringLiteral("display/colorFFTBackground");
const QString backgroundDefault = QStringLiteral("#000000");

QColor rampColour(int i)
{
    if (i < 43)
        return QColor(0, 0, 255 * i / 43);
    if (i < 87)
        return QColor(0, 255 * (i - 43) / 43, 255);
    if (i < 120)
        return QColor(0, 255, 255 + 255 * (87 - i) / 32);
    if (i < 154)
        return QColor(255 * (i - 120) / 33, 255, 0);
    if (i < 217)
        return QColor(255, 255 + 255 * (154 - i) / 62, 0);
    return QColor(255, 0, 128 * (i - 217) / 38);
}

// Code elsewhere in the process (library trampolines among them) can leave
// the upper halves of the AVX registers dirty; every SSE instruction of the
// frame loops then waits on them, which made a frame several times slower.
// Clearing that state first costs one instruction.
void clearUpperVectorState()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool hasAvx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    if (hasAvx)
        asm volatile("vzeroupper");
#endif
}

enum Extreme { Minimum, Maximum };

// The smallest or largest of values[first .. end) and start, with four
// running values so that the comparisons do not wait for each other.
template <Extreme kind> double extreme(const double* values, int first, int end, double start)
{
    const auto pick = [](double a, double b) { return kind == Minimum ? std::min(a, b) : std::max(a, b); };
    double lanes[4] = { start, start, start, start };
    int i = first;
    for (; i + 4 <= end; i += 4)
        for (int lane = 0; lane < 4; ++lane)
            lanes[lane] = pick(lanes[lane], values[i + lane]);
    for (; i < end; ++i)
        lanes[0] = pick(lanes[0], values[i]);
    return pick(pick(lanes[0], lanes[1]), pick(lanes[2], lanes[3]));
}

} // namespace

FFTGraph::FFTGraph(QSettings* settings, int width, int height)
    : QObject(nullptr)
    , settings(settings)
    , width(width)
    , height(height)
{
    setFlag(ItemClipsToShape);
    offsetBins = (bins - width) / 2;
    newImages(readColorSetting(settings, backgroundKey, backgroundDefault));
    settingsChanged(1);
    std::fill(std::begin(maxTrace), std::end(maxTrace), 0.0);
    std::fill(std::begin(averageTrace), std::end(averageTrace), 0.0);
    std::fill(std::begin(levels), std::end(levels), 0.0);
}

FFTGraph::~FFTGraph() = default;

QRectF FFTGraph::boundingRect() const
{
    return QRectF(0, 0, width, height);
}

QPainterPath FFTGraph::opaqueArea() const
{
    QPainterPath area;
    const bool knownMode = mode >= Water && mode <= Dual2;
    if (knownMode && height > 0 && endVisibleBin() - firstVisibleBin() == width)
        area.addRect(boundingRect());
    return area;
}

int FFTGraph::colourIndex(double level) const
{
    const double v = (level - colourOffset) * colourScale;
    if (v > colourCount - 1)
        return colourCount - 1;
    if (!(v >= 0))
        return 0;
    return static_cast<int>(v);
}

void FFTGraph::rebuildByteColours()
{
    for (int byte = 0; byte < colourCount; ++byte)
        byteColour[byte] = colourMap[colourIndex(-byte)].rgb();
}

void FFTGraph::newImages(const QColor& fill)
{
    const int rows = std::max(height, 0);
    spectrumImage = QImage(bins, rows, QImage::Format_RGB32);
    spectrumImage.fill(fill);
    waterfallRows = QImage(bins, rows, QImage::Format_RGB32);
    waterfallRows.fill(fill);
    newestRow = 0;
    copyVisibleColumns();
}

void FFTGraph::copyVisibleColumns()
{
    const int first = firstVisibleBin();
    const int columns = endVisibleBin() - first;
    const int rows = waterfallRows.height();
    if (columns <= 0 || rows <= 0) {
        visibleWaterfall = QImage();
        return;
    }
    if (visibleWaterfall.width() != columns || visibleWaterfall.height() != rows)
        visibleWaterfall = QImage(columns, rows, QImage::Format_RGB32);
    for (int y = 0; y < rows; ++y)
        std::memcpy(visibleWaterfall.scanLine(y), waterfallRows.constScanLine(y) + first * sizeof(QRgb),
            columns * sizeof(QRgb));
}

int FFTGraph::firstVisibleBin() const
{
    return std::max(offsetBins, 0);
}

int FFTGraph::endVisibleBin() const
{
    return std::min(offsetBins + width, bins);
}

void FFTGraph::fftDataReady(QByteArray& data)
{
    fftDataReady(data, 0, bins);
}

void FFTGraph::fftDataReady(QByteArray& data, int first, int end)
{
    measuredFirst = std::clamp(first, 0, bins);
    measuredEnd = std::clamp(end, measuredFirst, bins);
    clearUpperVectorState();
    frameMin = 0.0;
    frameMax = -100.0;
    updateStatistics(data);
    switch (mode) {
    case Water:
        addWaterfallRow(data);
        break;
    case Fft:
        lineScale = 2;
        drawSpectrum(true);
        break;
    case Dual:
        lineScale = 1;
        addWaterfallRow(data);
        drawSpectrum(false);
        break;
    case Dual2:
        lineScale = 1;
        addWaterfallRow(data);
        drawBars();
        break;
    default:
        break;
    }
    update();
}

void FFTGraph::updateStatistics(const QByteArray& data)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const int received = std::min(bins, data.size());
    // ((T − 1)·old + x)/T as two products; exact for the usual powers of two.
    const double keepMax = (averageTimeMax - 1.0) / averageTimeMax;
    const double takeMax = 1.0 / averageTimeMax;
    const double keep = (averageTime - 1.0) / averageTime;
    const double take = 1.0 / averageTime;
    // Both loads come before the stores: the arrays lie a multiple of 4 KiB
    // apart, and a load behind a store to the same page offset would stall.
    const auto updateBin = [&](int i, double x) {
        const double oldMax = maxTrace[i];
        const double average = averageTrace[i];
        // The trace drops to a weaker level at once and climbs slowly.
        maxTrace[i] = std::min(oldMax, x) * keepMax + x * takeMax;
        averageTrace[i] = average == 0.0 ? x : average * keep + x * take;
        levels[i] = x;
    };
    for (int i = 0; i < received; ++i)
        updateBin(i, -static_cast<double>(bytes[i]));
    for (int i = std::max(received, 0); i < bins; ++i)
        updateBin(i, 0.0);
    // Only the central bins count for the minimum: the edges of the
    // spectrum fall off with the server's filters.
    frameMin = extreme<Minimum>(averageTrace, bins / 8 + 1, (7 * bins) / 8, 0.0);
    frameMax = extreme<Maximum>(averageTrace, 0, bins, -100.0);
}

void FFTGraph::addWaterfallRow(const QByteArray& data)
{
    const int rows = waterfallRows.height();
    if (rows == 0)
        return;
    newestRow = (newestRow == 0 ? rows : newestRow) - 1;
    auto* row = reinterpret_cast<QRgb*>(waterfallRows.scanLine(newestRow));
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const int received = std::min(bins, data.size());
    // The whole row is coloured, not only the visible bins: a retune shifts
    // the history sideways and brings hidden bins into view.
    for (int j = 0; j < received; ++j)
        row[j] = byteColour[bytes[j]];
    std::fill(row + std::max(received, 0), row + bins, byteColour[0]);
    // No measurement, no colour: the strip is background, not a quiet band.
    const QRgb background = backgroundColor.rgb();
    std::fill(row, row + measuredFirst, background);
    std::fill(row + measuredEnd, row + bins, background);
    if (!visibleWaterfall.isNull())
        std::memcpy(
            visibleWaterfall.scanLine(newestRow), row + firstVisibleBin(), visibleWaterfall.width() * sizeof(QRgb));
    if (autoBalance)
        applyAutomaticBalance();
}

void FFTGraph::applyAutomaticBalance()
{
    autoBalance = false;
    if (!(frameMax > frameMin))
        return;
    colourScale = colourCount / (frameMax - frameMin);
    colourOffset = frameMin;
    rebuildByteColours();
}

void FFTGraph::drawSpectrum(bool withMinMax)
{
    const int first = firstVisibleBin();
    const int end = endVisibleBin();
    if (spectrumImage.isNull() || first >= end)
        return;
    // The background is filled by the painter, whose fill is vectorised; opaque
    // traces and frame lines are then written straight into the scan lines,
    // with the same pixels as the painter's lines.
    QPainter painter(&spectrumImage);
    painter.fillRect(QRect(first, 0, end - first, height), backgroundColor);
    const auto usePainter = [&] {
        if (!painter.isActive())
            painter.begin(&spectrumImage);
    };
    const auto writeDirectly = [&] {
        if (painter.isActive())
            painter.end();
    };
    // One bin more on each side keeps the segments that enter the view; the
    // traces stop where the measurement does.
    const int from = std::max({ first - 1, 0, measuredFirst });
    const int count = std::min({ end + 1, bins, measuredEnd }) - from;
    if (count <= 0)
        return;
    const auto drawTrace = [&](const double* trace, const QColor& colour) {
        for (int j = 0; j < count; ++j)
            tracePoints[j] = QPoint(from + j, static_cast<int>(-trace[from + j] * lineScale));
        writeDirectly();
        if (TraceRaster::draw(spectrumImage, tracePoints, count, colour))
            return;
        usePainter();
        painter.setPen(colour);
        painter.drawPolyline(tracePoints, count);
    };
    drawTrace(maxTrace, maxColor);
    drawTrace(averageTrace, averageColor);
    if (!withMinMax)
        return;
    const int minY = static_cast<int>(-frameMin * lineScale);
    const int maxY = static_cast<int>(-frameMax * lineScale);
    if (minMaxColor.alpha() != 255) {
        usePainter();
        painter.setPen(minMaxColor);
        painter.drawLine(0, minY, bins, minY);
        painter.drawLine(0, maxY, bins, maxY);
        return;
    }
    writeDirectly();
    fillRow(minY, minMaxColor.rgb());
    fillRow(maxY, minMaxColor.rgb());
}

// An opaque horizontal line across the image, written into its scan line:
// the same pixels as a one-pixel pen, which the painter sets one at a time.
void FFTGraph::fillRow(int y, QRgb colour)
{
    if (y < 0 || y >= spectrumImage.height())
        return;
    auto* line = reinterpret_cast<QRgb*>(spectrumImage.scanLine(y));
    std::fill(line, line + spectrumImage.width(), colour);
}

void FFTGraph::drawBars()
{
    const int first = firstVisibleBin();
    const int end = endVisibleBin();
    if (spectrumImage.isNull() || first >= end)
        return;
    // Everything from the waterfall's top down is covered by the waterfall.
    const int rows = std::min({ height, dualWaterfallTop, barBottom + 1 });
    const QRgb background = backgroundColor.rgb();
    // Bin 0 has no bar; its column shows the background.
    for (int j = first; j < end; ++j) {
        const bool measured = j >= measuredFirst && j < measuredEnd;
        barTop[j] = (j == 0 || !measured) ? rows : static_cast<int>(-maxTrace[j] * lineScale);
        barColour[j] = byteColour[static_cast<int>(-levels[j])];
    }
    // Row by row, so that the image is written in memory order.
    for (int y = 0; y < rows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(spectrumImage.scanLine(y));
        for (int j = first; j < end; ++j)
            line[j] = y >= barTop[j] ? barColour[j] : background;
    }
}

void FFTGraph::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const int first = firstVisibleBin();
    const int end = endVisibleBin();
    if (first >= end)
        return;
    switch (mode) {
    case Water:
        drawWaterfall(painter, 0);
        break;
    case Fft:
        painter->drawImage(QPoint(first - offsetBins, 0), spectrumImage, QRect(first, 0, end - first, height));
        break;
    case Dual:
    case Dual2:
        painter->drawImage(QPoint(first - offsetBins, 0), spectrumImage,
            QRect(first, 0, end - first, std::min(height, dualWaterfallTop)));
        drawWaterfall(painter, dualWaterfallTop);
        break;
    default:
        break;
    }
}

// The ring is drawn in two blits: from the newest row to the bottom of the
// image, then from the top of the image up to the newest row.
void FFTGraph::drawWaterfall(QPainter* painter, int top) const
{
    const int rows = visibleWaterfall.height();
    const int visibleRows = std::min(rows, height - top);
    if (visibleRows <= 0)
        return;
    const int visibleBins = visibleWaterfall.width();
    const int x = firstVisibleBin() - offsetBins;
    const int upper = std::min(visibleRows, rows - newestRow);
    painter->drawImage(QPoint(x, top), visibleWaterfall, QRect(0, newestRow, visibleBins, upper));
    const int lower = visibleRows - upper;
    if (lower > 0)
        painter->drawImage(QPoint(x, top + upper), visibleWaterfall, QRect(0, 0, visibleBins, lower));
}

void FFTGraph::setMin(int v)
{
    rangeMin = v;
    if (v >= rangeMax)
        rangeMax = v + 0.1;
    colourOffset = v;
    colourScale = colourCount / (rangeMax - v);
    rebuildByteColours();
}

void FFTGraph::setMax(int v)
{
    rangeMax = v;
    if (rangeMin >= v)
        rangeMin = v - 0.1;
    colourOffset = rangeMin;
    colourScale = colourCount / (v - rangeMin);
    rebuildByteColours();
}

int FFTGraph::frameMinimum() const
{
    return static_cast<int>(frameMin);
}

int FFTGraph::frameMaximum() const
{
    return static_cast<int>(frameMax);
}

void FFTGraph::setDisplayMode(int displayMode)
{
    std::fill(std::begin(maxTrace), std::end(maxTrace), -10.0);
    std::fill(std::begin(averageTrace), std::end(averageTrace), 0.0);
    spectrumImage.fill(Qt::black);
    waterfallRows.fill(Qt::black);
    visibleWaterfall.fill(Qt::black);
    newestRow = 0;
    mode = displayMode;
    update();
}

// A size above the bins the traces hold is taken as the largest they hold,
// so that no frame writes past the arrays.
void FFTGraph::setFFTSize(int size)
{
    if (size <= 0)
        return;
    bins = std::min(size, maxBins);
    offsetBins = (bins - width) / 2;
    measuredFirst = 0;
    measuredEnd = bins;
    newImages(Qt::black);
    std::fill(std::begin(maxTrace), std::end(maxTrace), 0.0);
    std::fill(std::begin(averageTrace), std::end(averageTrace), 0.0);
    update();
}

void FFTGraph::requestAutomaticBalance()
{
    autoBalance = true;
}

void FFTGraph::settingsChanged(int scheme)
{
    // A time constant below one frame would divide by zero.
    averageTimeMax = std::max(readIntSetting(settings, QStringLiteral("display/averageTimeMax"), 64), 1);
    averageTime = std::max(readIntSetting(settings, QStringLiteral("display/averageTime"), 16), 1);
    maxColor = readColorSetting(settings, QStringLiteral("display/colorFFTMax"), QStringLiteral("#d11346"));
    averageColor = readColorSetting(settings, QStringLiteral("display/colorFFTAverage"), QStringLiteral("#09f088"));
    backgroundColor = readColorSetting(settings, backgroundKey, backgroundDefault);
    minMaxColor = readColorSetting(settings, QStringLiteral("display/colorFFTMinMax"), QStringLiteral("#d0d000"));
    lineScale = 2;
    switch (scheme) {
    case 0:
        for (int i = 0; i < colourCount; ++i)
            colourMap[i] = QColor(i, i, i);
        break;
    case 1:
        for (int i = 0; i < colourCount; ++i)
            colourMap[i] = rampColour(i);
        break;
    case 2:
        for (int i = 0; i < colourCount; ++i)
            colourMap[i] = QColor::fromHsvF(1.0 - i / 256.0, 1.0, i / 256.0);
        break;
    default:
        return;
    }
    rebuildByteColours();
}

void FFTGraph::scrollVert(int dx)
{
    if (dx == 0 || waterfallRows.isNull())
        return;
    const int shift = std::clamp(dx, -bins, bins);
    const int kept = bins - std::abs(shift);
    const QRgb background = backgroundColor.rgb();
    for (int y = 0; y < waterfallRows.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(waterfallRows.scanLine(y));
        if (shift > 0) {
            std::memmove(line + shift, line, kept * sizeof(QRgb));
            std::fill(line, line + shift, background);
        } else {
            std::memmove(line, line - shift, kept * sizeof(QRgb));
            std::fill(line + kept, line + bins, background);
        }
    }
    copyVisibleColumns();
}

void FFTGraph::setSize(int newWidth, int newHeight)
{
    prepareGeometryChange();
    height = newHeight;
    width = newWidth;
    offsetBins = (bins - width) / 2;
    backgroundColor = readColorSetting(settings, backgroundKey, backgroundDefault);
    newImages(backgroundColor);
}
