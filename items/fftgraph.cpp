#include "items/fftgraph.h"

#include <algorithm>
#include <cstring>

#include <QByteArray>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>

#include "core/settingsutil.h"
#include "items/itemstyle.h"
#include "items/traceraster.h"

namespace {

enum DisplayMode { Water = 0, Fft = 1, Dual = 2, Dual2 = 3 };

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
    , m_settings(settings)
    , m_width(width)
    , m_height(height)
{
    setFlag(ItemClipsToShape);
    m_xOffset = (m_fftSize - m_width) / 2;
    newImages(readColorSetting(m_settings, backgroundKey, backgroundDefault));
    settingsChanged(1);
    std::fill(std::begin(m_maxTrace), std::end(m_maxTrace), 0.0);
    std::fill(std::begin(m_averageTrace), std::end(m_averageTrace), 0.0);
    std::fill(std::begin(m_levels), std::end(m_levels), 0.0);
}

FFTGraph::~FFTGraph() = default;

QRectF FFTGraph::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height);
}

QPainterPath FFTGraph::opaqueArea() const
{
    QPainterPath area;
    const bool knownMode = m_displayMode >= Water && m_displayMode <= Dual2;
    if (knownMode && m_height > 0 && endVisibleBin() - firstVisibleBin() == m_width)
        area.addRect(boundingRect());
    return area;
}

int FFTGraph::colourIndex(double level) const
{
    const double v = (level - m_colourOffset) * m_colourScale;
    if (v > colourCount - 1)
        return colourCount - 1;
    if (!(v >= 0))
        return 0;
    return static_cast<int>(v);
}

void FFTGraph::rebuildByteColours()
{
    for (int byte = 0; byte < colourCount; ++byte)
        m_byteColour[byte] = m_colourMap[colourIndex(-byte)].rgb();
}

void FFTGraph::newImages(const QColor& fill)
{
    const int rows = std::max(m_height, 0);
    m_spectrumImage = QImage(m_fftSize, rows, QImage::Format_RGB32);
    m_spectrumImage.fill(fill);
    m_waterfallImage = QImage(m_fftSize, rows, QImage::Format_RGB32);
    m_waterfallImage.fill(fill);
    m_newestRow = 0;
    copyVisibleColumns();
}

void FFTGraph::copyVisibleColumns()
{
    const int first = firstVisibleBin();
    const int columns = endVisibleBin() - first;
    const int rows = m_waterfallImage.height();
    if (columns <= 0 || rows <= 0) {
        m_visibleWaterfall = QImage();
        return;
    }
    if (m_visibleWaterfall.width() != columns || m_visibleWaterfall.height() != rows)
        m_visibleWaterfall = QImage(columns, rows, QImage::Format_RGB32);
    for (int y = 0; y < rows; ++y)
        std::memcpy(m_visibleWaterfall.scanLine(y), m_waterfallImage.constScanLine(y) + first * sizeof(QRgb),
            columns * sizeof(QRgb));
}

int FFTGraph::firstVisibleBin() const
{
    return std::max(m_xOffset, 0);
}

int FFTGraph::endVisibleBin() const
{
    return std::min(m_xOffset + m_width, m_fftSize);
}

void FFTGraph::fftDataReady(QByteArray& data)
{
    clearUpperVectorState();
    m_frameMin = 0.0;
    m_frameMax = -100.0;
    updateStatistics(data);
    switch (m_displayMode) {
    case Water:
        addWaterfallRow(data);
        break;
    case Fft:
        m_lineScale = 2;
        drawSpectrum(true);
        break;
    case Dual:
        m_lineScale = 1;
        addWaterfallRow(data);
        drawSpectrum(false);
        break;
    case Dual2:
        m_lineScale = 1;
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
    const int received = std::min(m_fftSize, data.size());
    // ((T − 1)·old + x)/T as two products; exact for the usual powers of two.
    const double keepMax = (m_averageTimeMax - 1.0) / m_averageTimeMax;
    const double takeMax = 1.0 / m_averageTimeMax;
    const double keep = (m_averageTime - 1.0) / m_averageTime;
    const double take = 1.0 / m_averageTime;
    // Both loads come before the stores: the arrays lie a multiple of 4 KiB
    // apart, and a load behind a store to the same page offset would stall.
    const auto updateBin = [&](int i, double x) {
        const double maxTrace = m_maxTrace[i];
        const double average = m_averageTrace[i];
        // The trace drops to a weaker level at once and climbs slowly.
        m_maxTrace[i] = std::min(maxTrace, x) * keepMax + x * takeMax;
        m_averageTrace[i] = average == 0.0 ? x : average * keep + x * take;
        m_levels[i] = x;
    };
    for (int i = 0; i < received; ++i)
        updateBin(i, -static_cast<double>(bytes[i]));
    for (int i = std::max(received, 0); i < m_fftSize; ++i)
        updateBin(i, 0.0);
    // Only the central bins count for the minimum: the edges of the
    // spectrum fall off with the server's filters.
    m_frameMin = extreme<Minimum>(m_averageTrace, m_fftSize / 8 + 1, (7 * m_fftSize) / 8, 0.0);
    m_frameMax = extreme<Maximum>(m_averageTrace, 0, m_fftSize, -100.0);
}

void FFTGraph::addWaterfallRow(const QByteArray& data)
{
    const int rows = m_waterfallImage.height();
    if (rows == 0)
        return;
    m_newestRow = (m_newestRow == 0 ? rows : m_newestRow) - 1;
    auto* row = reinterpret_cast<QRgb*>(m_waterfallImage.scanLine(m_newestRow));
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const int received = std::min(m_fftSize, data.size());
    // The whole row is coloured, not only the visible bins: a retune shifts
    // the history sideways and brings hidden bins into view.
    for (int j = 0; j < received; ++j)
        row[j] = m_byteColour[bytes[j]];
    std::fill(row + std::max(received, 0), row + m_fftSize, m_byteColour[0]);
    if (!m_visibleWaterfall.isNull())
        std::memcpy(m_visibleWaterfall.scanLine(m_newestRow), row + firstVisibleBin(),
            m_visibleWaterfall.width() * sizeof(QRgb));
    if (m_autoBalance)
        applyAutomaticBalance();
}

void FFTGraph::applyAutomaticBalance()
{
    m_autoBalance = false;
    if (!(m_frameMax > m_frameMin))
        return;
    m_colourScale = colourCount / (m_frameMax - m_frameMin);
    m_colourOffset = m_frameMin;
    rebuildByteColours();
}

void FFTGraph::drawSpectrum(bool withMinMax)
{
    const int first = firstVisibleBin();
    const int end = endVisibleBin();
    if (m_spectrumImage.isNull() || first >= end)
        return;
    // The background is filled by the painter, whose fill is vectorised; opaque
    // traces and frame lines are then written straight into the scan lines,
    // with the same pixels as the painter's lines.
    QPainter painter(&m_spectrumImage);
    painter.fillRect(QRect(first, 0, end - first, m_height), m_backgroundColor);
    const auto usePainter = [&] {
        if (!painter.isActive())
            painter.begin(&m_spectrumImage);
    };
    const auto writeDirectly = [&] {
        if (painter.isActive())
            painter.end();
    };
    // One bin more on each side keeps the segments that enter the view.
    const int from = std::max(first - 1, 0);
    const int count = std::min(end + 1, m_fftSize) - from;
    const auto drawTrace = [&](const double* trace, const QColor& colour) {
        for (int j = 0; j < count; ++j)
            m_tracePoints[j] = QPoint(from + j, static_cast<int>(-trace[from + j] * m_lineScale));
        writeDirectly();
        if (TraceRaster::draw(m_spectrumImage, m_tracePoints, count, colour))
            return;
        usePainter();
        painter.setPen(colour);
        painter.drawPolyline(m_tracePoints, count);
    };
    drawTrace(m_maxTrace, m_maxColor);
    drawTrace(m_averageTrace, m_averageColor);
    if (!withMinMax)
        return;
    const int minY = static_cast<int>(-m_frameMin * m_lineScale);
    const int maxY = static_cast<int>(-m_frameMax * m_lineScale);
    if (m_minMaxColor.alpha() != 255) {
        usePainter();
        painter.setPen(m_minMaxColor);
        painter.drawLine(0, minY, m_fftSize, minY);
        painter.drawLine(0, maxY, m_fftSize, maxY);
        return;
    }
    writeDirectly();
    fillRow(minY, m_minMaxColor.rgb());
    fillRow(maxY, m_minMaxColor.rgb());
}

// An opaque horizontal line across the image, written into its scan line:
// the same pixels as a one-pixel pen, which the painter sets one at a time.
void FFTGraph::fillRow(int y, QRgb colour)
{
    if (y < 0 || y >= m_spectrumImage.height())
        return;
    auto* line = reinterpret_cast<QRgb*>(m_spectrumImage.scanLine(y));
    std::fill(line, line + m_spectrumImage.width(), colour);
}

void FFTGraph::drawBars()
{
    const int first = firstVisibleBin();
    const int end = endVisibleBin();
    if (m_spectrumImage.isNull() || first >= end)
        return;
    // Everything from the waterfall's top down is covered by the waterfall.
    const int rows = std::min({ m_height, dualWaterfallTop, barBottom + 1 });
    const QRgb background = m_backgroundColor.rgb();
    // Bin 0 has no bar; its column shows the background.
    for (int j = first; j < end; ++j) {
        m_barTop[j] = j == 0 ? rows : static_cast<int>(-m_maxTrace[j] * m_lineScale);
        m_barColour[j] = m_byteColour[static_cast<int>(-m_levels[j])];
    }
    // Row by row, so that the image is written in memory order.
    for (int y = 0; y < rows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_spectrumImage.scanLine(y));
        for (int j = first; j < end; ++j)
            line[j] = y >= m_barTop[j] ? m_barColour[j] : background;
    }
}

void FFTGraph::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const int first = firstVisibleBin();
    const int end = endVisibleBin();
    if (first >= end)
        return;
    switch (m_displayMode) {
    case Water:
        drawWaterfall(painter, 0);
        break;
    case Fft:
        painter->drawImage(QPoint(first - m_xOffset, 0), m_spectrumImage, QRect(first, 0, end - first, m_height));
        break;
    case Dual:
    case Dual2:
        painter->drawImage(QPoint(first - m_xOffset, 0), m_spectrumImage,
            QRect(first, 0, end - first, std::min(m_height, dualWaterfallTop)));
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
    const int rows = m_visibleWaterfall.height();
    const int visibleRows = std::min(rows, m_height - top);
    if (visibleRows <= 0)
        return;
    const int visibleBins = m_visibleWaterfall.width();
    const int x = firstVisibleBin() - m_xOffset;
    const int upper = std::min(visibleRows, rows - m_newestRow);
    painter->drawImage(QPoint(x, top), m_visibleWaterfall, QRect(0, m_newestRow, visibleBins, upper));
    const int lower = visibleRows - upper;
    if (lower > 0)
        painter->drawImage(QPoint(x, top + upper), m_visibleWaterfall, QRect(0, 0, visibleBins, lower));
}

void FFTGraph::setMin(int v)
{
    m_waterfallMin = v;
    if (v >= m_waterfallMax)
        m_waterfallMax = v + 0.1;
    m_colourOffset = v;
    m_colourScale = colourCount / (m_waterfallMax - v);
    rebuildByteColours();
}

void FFTGraph::setMax(int v)
{
    m_waterfallMax = v;
    if (m_waterfallMin >= v)
        m_waterfallMin = v - 0.1;
    m_colourOffset = m_waterfallMin;
    m_colourScale = colourCount / (v - m_waterfallMin);
    rebuildByteColours();
}

int FFTGraph::getMin() const
{
    return static_cast<int>(m_frameMin);
}

int FFTGraph::getMax() const
{
    return static_cast<int>(m_frameMax);
}

void FFTGraph::setDisplayMode(int mode)
{
    std::fill(std::begin(m_maxTrace), std::end(m_maxTrace), -10.0);
    std::fill(std::begin(m_averageTrace), std::end(m_averageTrace), 0.0);
    m_spectrumImage.fill(Qt::black);
    m_waterfallImage.fill(Qt::black);
    m_visibleWaterfall.fill(Qt::black);
    m_newestRow = 0;
    m_displayMode = mode;
    update();
}

// A size above the bins the traces hold is taken as the largest they hold,
// so that no frame writes past the arrays.
void FFTGraph::setFFTSize(int size)
{
    if (size <= 0)
        return;
    m_fftSize = std::min(size, maxBins);
    m_xOffset = (m_fftSize - m_width) / 2;
    newImages(Qt::black);
    std::fill(std::begin(m_maxTrace), std::end(m_maxTrace), 0.0);
    std::fill(std::begin(m_averageTrace), std::end(m_averageTrace), 0.0);
    update();
}

void FFTGraph::setAutomaticCB()
{
    m_autoBalance = false;
}

void FFTGraph::settingsChanged(int scheme)
{
    // A time constant below one frame would divide by zero.
    m_averageTimeMax = std::max(readIntSetting(m_settings, QStringLiteral("display/averageTimeMax"), 64), 1);
    m_averageTime = std::max(readIntSetting(m_settings, QStringLiteral("display/averageTime"), 16), 1);
    m_maxColor = readColorSetting(m_settings, QStringLiteral("display/colorFFTMax"), QStringLiteral("#d11346"));
    m_averageColor = readColorSetting(m_settings, QStringLiteral("display/colorFFTAverage"), QStringLiteral("#09f088"));
    m_backgroundColor = readColorSetting(m_settings, backgroundKey, backgroundDefault);
    m_minMaxColor = readColorSetting(m_settings, QStringLiteral("display/colorFFTMinMax"), QStringLiteral("#d0d000"));
    m_lineScale = 2;
    switch (scheme) {
    case 0:
        for (int i = 0; i < colourCount; ++i)
            m_colourMap[i] = QColor(i, i, i);
        break;
    case 1:
        for (int i = 0; i < colourCount; ++i)
            m_colourMap[i] = rampColour(i);
        break;
    case 2:
        for (int i = 0; i < colourCount; ++i)
            m_colourMap[i] = QColor::fromHsvF(1.0 - i / 256.0, 1.0, i / 256.0);
        break;
    default:
        return;
    }
    rebuildByteColours();
}

void FFTGraph::scrollVert(int dx)
{
    if (dx == 0 || m_waterfallImage.isNull())
        return;
    const int shift = std::clamp(dx, -m_fftSize, m_fftSize);
    const int kept = m_fftSize - std::abs(shift);
    const QRgb background = m_backgroundColor.rgb();
    for (int y = 0; y < m_waterfallImage.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_waterfallImage.scanLine(y));
        if (shift > 0) {
            std::memmove(line + shift, line, kept * sizeof(QRgb));
            std::fill(line, line + shift, background);
        } else {
            std::memmove(line, line - shift, kept * sizeof(QRgb));
            std::fill(line + kept, line + m_fftSize, background);
        }
    }
    copyVisibleColumns();
}

void FFTGraph::setSize(int width, int height)
{
    prepareGeometryChange();
    m_height = height;
    m_width = width;
    m_xOffset = (m_fftSize - width) / 2;
    m_backgroundColor = readColorSetting(m_settings, backgroundKey, backgroundDefault);
    newImages(m_backgroundColor);
}
