/*
 * Tests FFTGraph, which takes byte frames through fftDataReady, where byte b means a level of −b
 * dB. It keeps each bin's latest level, an averaged trace and a max trace, plus frame statistics
 * taken from the average trace. A 256-entry colour map spans waterfallMin to waterfallMax, and the
 * graph paints a scrolling waterfall, spectrum traces or both, as chosen by the display mode (0
 * waterfall, 1 spectrum, 2 dual, 3 dual with bars). TraceRaster::draw is compared pixel by pixel
 * with QPainter polylines, including random traces. Most tests build a graph on a temporary
 * settings store, feed frames, render the item alone and sample pixels.
 */
#include <QByteArray>
#include <QSettings>
#include <QtTest>
#include <random>

#include "items/fftgraph.h"
#include "items/traceraster.h"
#include "itemtestutil.h"

namespace {

// Every bin holds the same byte, so every bin reads as the same −byte dB.
QByteArray uniformFrame(int bins, int byte)
{
    return QByteArray(bins, static_cast<char>(byte));
}

// Bin j holds the byte j + 1, so every column of a picture names its bin.
QByteArray rampFrame(int bins)
{
    QByteArray frame(bins, 0);
    for (int j = 0; j < bins; ++j)
        frame[j] = static_cast<char>((j + 1) & 0xff);
    return frame;
}

void feed(FFTGraph& graph, QByteArray frame)
{
    graph.fftDataReady(frame);
}

// Grey scheme over −256 … 0 dB: the byte b (level −b) shows as grey 256 − b.
void useGreyRange(FFTGraph& graph)
{
    // Scheme 0 is the grey map, running from black at index 0 to white at 255. Over −256 to 0 dB,
    // byte 50 (−50 dB) lands on index 206, which is grey 256 − 50.
    graph.settingsChanged(0);
    graph.setMax(0);
    graph.setMin(-256);
}

QRgb greyOfByte(int byte)
{
    // Byte 0 would give 256, so it is held at the top of the map, 255.
    const int v = std::min(256 - byte, 255);
    return qRgb(v, v, v);
}

// A trace polyline: one point per column from x on.
QVector<QPoint> tracePoints(int x, const QList<int>& ys)
{
    QVector<QPoint> points;
    for (int y : ys)
        points.append(QPoint(x++, y));
    return points;
}

QImage backgroundImage(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    // The same colour the tests store as colorFFTBackground, so a vacated strip and a prepared
    // background look alike.
    image.fill(QColor(0x10, 0x20, 0x30));
    return image;
}

// The first pixel where the two pictures differ, for the failure message.
QString firstDifference(const QImage& actual, const QImage& expected)
{
    // Compares whole pixel values, alpha included, unlike rgbAt. An empty result means the images
    // agree.
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QString("(%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y), 8, 16)
                    .arg(expected.pixel(x, y), 8, 16);
    return QString();
}

// The trace written straight into the image and drawn by a painter, on
// the same background: true when every pixel agrees.
bool rasterMatchesPainter(const QVector<QPoint>& points, int width, int height, const QColor& colour,
    QString* difference, QImage::Format format = QImage::Format_RGB32)
{
    QImage expected = backgroundImage(width, height, format);
    {
        QPainter painter(&expected);
        painter.setPen(colour);
        painter.drawPolyline(points.constData(), points.size());
    }
    QImage actual = backgroundImage(width, height, format);
    // A refusal from draw counts as a mismatch and is reported as "declined".
    if (!TraceRaster::draw(actual, points.constData(), points.size(), colour)) {
        *difference = "declined";
        return false;
    }
    *difference = firstDifference(actual, expected);
    return difference->isEmpty();
}

} // namespace

class TestFFTGraph : public QObject {
    Q_OBJECT

private slots:
    void defaultsWrittenBack();
    void traces_data();
    void traces();
    void shortAndLongFrames_data();
    void shortAndLongFrames();
    void frameStatistics_data();
    void frameStatistics();
    void colourIndex_data();
    void colourIndex();
    void automaticBalanceOnce();
    void rangeCrossing_data();
    void rangeCrossing();
    void colourSchemes_data();
    void colourSchemes();
    void waterfallNewestRowOnTop();
    void unmeasuredBinsDrawnAsBackground_data();
    void unmeasuredBinsDrawnAsBackground();
    void visibleBinsCentred_data();
    void visibleBinsCentred();
    void scrollVert_data();
    void scrollVert();
    void waterfallShowsItsHistory_data();
    void waterfallShowsItsHistory();
    void traceLines_data();
    void traceLines();
    void frameLinesSpanTheView_data();
    void frameLinesSpanTheView();
    void traceRasterMatchesPainter_data();
    void traceRasterMatchesPainter();
    void traceRasterRandomTraces();
    void traceRasterDeclines_data();
    void traceRasterDeclines();
    void spectrumFrameMatchesPainter_data();
    void spectrumFrameMatchesPainter();
    void barsHiddenBelowWaterfall();
    void fftSizeBounds_data();
    void fftSizeBounds();
    void unsizedGraphIsHarmless();
};

void TestFFTGraph::defaultsWrittenBack()
{
    TempSettings store;
    FFTGraph graph(&store.settings, 0, 0);
    // Construction writes back these defaults when the store is empty.
    QCOMPARE(store.settings.value("display/averageTimeMax").toInt(), 64);
    QCOMPARE(store.settings.value("display/averageTime").toInt(), 16);
    QCOMPARE(store.settings.value("display/colorFFTMax").toString(), QString("#d11346"));
    QCOMPARE(store.settings.value("display/colorFFTAverage").toString(), QString("#09f088"));
    QCOMPARE(store.settings.value("display/colorFFTBackground").toString(), QString("#000000"));
    QCOMPARE(store.settings.value("display/colorFFTMinMax").toString(), QString("#d0d000"));
}

void TestFFTGraph::traces_data()
{
    QTest::addColumn<QList<int>>("frames");
    QTest::addColumn<int>("averageTime");
    QTest::addColumn<double>("average");
    QTest::addColumn<double>("maxTrace");

    // The average moves 1/averageTime of the way to each new level; the max trace climbs by 1/64
    // and drops at once. For 60 then 40 at time 16, the average is −60 + 20/16 = −58.75 and the
    // max is −60 + 20/64 = −59.6875. The max trace follows 1/64 in every row, whatever averageTime
    // is set to. A time of 0 jumps straight to the new level, like a time of 1.
    QTest::newRow("average starts from the first value") << QList<int> { 60 } << 16 << -60.0 << -60.0;
    QTest::newRow("average moves 1/16 of the way") << QList<int> { 60, 40 } << 16 << -58.75 << -59.6875;
    QTest::newRow("configured average time") << QList<int> { 60, 40 } << 4 << -55.0 << -59.6875;
    QTest::newRow("max trace climbs 1/64 of the way") << QList<int> { 80, 40 } << 16 << -77.5 << -79.375;
    QTest::newRow("max trace drops at once") << QList<int> { 80, 40, 80 } << 16 << -77.65625 << -80.0;
    QTest::newRow("time zero behaves as one frame") << QList<int> { 60, 40 } << 0 << -40.0 << -59.6875;
}

void TestFFTGraph::traces()
{
    QFETCH(QList<int>, frames);
    QFETCH(int, averageTime);
    QFETCH(double, average);
    QFETCH(double, maxTrace);

    TempSettings store;
    // Stored before construction, so the graph reads this value instead of writing back 16.
    store.settings.setValue("display/averageTime", averageTime);
    FFTGraph graph(&store.settings, 1024, 100);
    for (int byte : frames)
        feed(graph, uniformFrame(1024, byte));
    // Uniform frames make every bin alike; levelAt must be the last frame's level, with no
    // averaging.
    for (int bin : { 0, 500, 1023 }) {
        QCOMPARE(graph.averageTraceAt(bin), average);
        QCOMPARE(graph.maxTraceAt(bin), maxTrace);
        QCOMPARE(graph.levelAt(bin), -double(frames.last()));
    }
}

void TestFFTGraph::shortAndLongFrames_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << 0;
    QTest::newRow("half") << 512;
    QTest::newRow("one short") << 1023;
    QTest::newRow("longer than the size") << 1500;
}

// Missing bins count as 0 dB, the top of the scale, in every trace and in
// the waterfall; bytes beyond the size are ignored.
void TestFFTGraph::shortAndLongFrames()
{
    QFETCH(int, length);
    TempSettings store;
    FFTGraph graph(&store.settings, 1024, 4);
    useGreyRange(graph);
    feed(graph, uniformFrame(length, 50));

    // The tested bins sit on both sides of the cut. Out-of-range ones are skipped, such as −1 for
    // an empty frame and 1024 for a long one. The graph is 1024 wide with 1024 bins, so column x
    // shows bin x in row 0.
    const int received = std::min(length, 1024);
    for (int bin : { 0, received - 1, received, 1023 }) {
        if (bin < 0 || bin > 1023)
            continue;
        const double expected = bin < received ? -50.0 : 0.0;
        QCOMPARE(graph.levelAt(bin), expected);
        QCOMPARE(graph.averageTraceAt(bin), expected);
        QCOMPARE(graph.maxTraceAt(bin), expected);
        QCOMPARE(rgbAt(renderItem(&graph), bin, 0), greyOfByte(bin < received ? 50 : 0));
    }
    // Missing bins count as 0 dB, so the frame maximum is 0 whenever the frame was short.
    QCOMPARE(graph.frameMaximum(), received < 1024 ? 0 : -50);
}

// The minimum covers only bins strictly between size/8 and 7·size/8, that is 129 to 895 for 1024.
// The maximum covers every bin, so a strong bin 0 at 10 gives −10. A weak bin at 120 reaches −120
// in its average at once, because the average starts from the first value and the second frame
// keeps it there.
void TestFFTGraph::frameStatistics_data()
{
    QTest::addColumn<QList<int>>("frames");
    QTest::addColumn<int>("bin");
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");

    // Frames of 70 and 76 leave every average at −70.375.
    const QList<int> frames { 70, 76 };
    QTest::newRow("truncated toward zero") << frames << -1 << 0 << -70 << -70;
    QTest::newRow("weak bin at size/8 is outside") << frames << 128 << 120 << -70 << -70;
    QTest::newRow("weak bin after size/8 counts") << frames << 129 << 120 << -120 << -70;
    QTest::newRow("weak bin before 7*size/8 counts") << frames << 895 << 120 << -120 << -70;
    QTest::newRow("weak bin at 7*size/8 is outside") << frames << 896 << 120 << -70 << -70;
    QTest::newRow("strong edge bin counts for the maximum") << frames << 0 << 10 << -70 << -10;
    QTest::newRow("all bins at 0 dB") << QList<int> { 0, 0 } << -1 << 0 << 0 << 0;
}

void TestFFTGraph::frameStatistics()
{
    QFETCH(QList<int>, frames);
    QFETCH(int, bin);
    QFETCH(int, byte);
    QFETCH(int, minimum);
    QFETCH(int, maximum);

    TempSettings store;
    FFTGraph graph(&store.settings, 1024, 10);
    for (int level : frames) {
        QByteArray frame = uniformFrame(1024, level);
        // A bin of −1 means the frame has no odd bin.
        if (bin >= 0)
            frame[bin] = static_cast<char>(byte);
        graph.fftDataReady(frame);
    }
    QCOMPARE(graph.frameMinimum(), minimum);
    QCOMPARE(graph.frameMaximum(), maximum);
}

void TestFFTGraph::colourIndex_data()
{
    QTest::addColumn<double>("level");
    QTest::addColumn<int>("index");

    // Range −100 … −20 dB: 3.2 colour steps per dB.
    QTest::newRow("far below the range") << -200.0 << 0;
    QTest::newRow("just below the lower end") << -100.01 << 0;
    QTest::newRow("lower end") << -100.0 << 0;
    QTest::newRow("middle") << -60.0 << 128;
    QTest::newRow("truncated") << -21.0 << 252;
    QTest::newRow("just below the upper end") << -20.01 << 255;
    QTest::newRow("upper end") << -20.0 << 255;
    QTest::newRow("above the range") << 0.0 << 255;
}

void TestFFTGraph::colourIndex()
{
    QFETCH(double, level);
    QFETCH(int, index);

    TempSettings store;
    FFTGraph graph(&store.settings, 64, 2);
    graph.setMax(-20);
    graph.setMin(-100);
    QCOMPARE(graph.colourIndex(level), index);

    // The waterfall paints byte levels through the same map.
    if (level == std::floor(level) && level <= 0 && level >= -255) {
        graph.setFFTSize(64);
        feed(graph, uniformFrame(64, static_cast<int>(-level)));
        QCOMPARE(rgbAt(renderItem(&graph), 10, 0), graph.colourAt(index).rgb());
    }
}

// A requested balance takes the colour range from the next frame's
// statistics (least central average to largest average), and only once.
void TestFFTGraph::automaticBalanceOnce()
{
    TempSettings store;
    FFTGraph graph(&store.settings, 64, 2);
    graph.setFFTSize(64);
    graph.setMax(-20);
    graph.setMin(-100);
    // Before balancing, −45 on −100 to −20 is 55·3.2 = 176.
    QCOMPARE(graph.colourIndex(-45), 176);

    graph.requestAutomaticBalance();
    QByteArray frame = uniformFrame(64, 60);
    frame[0] = static_cast<char>(30);
    // The first frame sets every average, so the central bins give a minimum of −60 and bin 0
    // gives a maximum of −30. The new range −60 to −30 puts −45 at 15·256/30 = 128.
    feed(graph, frame);
    QCOMPARE(graph.frameMinimum(), -60);
    QCOMPARE(graph.frameMaximum(), -30);
    QCOMPARE(graph.colourIndex(-60), 0);
    QCOMPARE(graph.colourIndex(-45), 128);

    frame[0] = static_cast<char>(0);
    // Bin 0 now reads 0 dB and would raise the maximum, yet the range stays where the one balance
    // put it.
    feed(graph, frame);
    QCOMPARE(graph.colourIndex(-45), 128);
}

void TestFFTGraph::rangeCrossing_data()
{
    QTest::addColumn<bool>("minFirst");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<double>("waterfallMin");
    QTest::addColumn<double>("waterfallMax");

    // A minimum at or above the maximum lifts the maximum to the minimum + 0.1. A maximum below
    // the minimum lowers the minimum to the maximum − 0.1. In the third row, setMax(−80) after
    // setMin(−70) leaves −80.1 to −80.
    QTest::newRow("setMin above the maximum lifts it") << false << -60 << -50 << -50.0 << -49.9;
    QTest::newRow("setMin equal to the maximum lifts it") << false << -60 << -60 << -60.0 << -59.9;
    QTest::newRow("setMax below the minimum lowers it") << true << -70 << -80 << -80.1 << -80.0;
    QTest::newRow("ordered values stay") << true << -90 << -30 << -90.0 << -30.0;
}

// The first call sets one end, the second the other.
void TestFFTGraph::rangeCrossing()
{
    QFETCH(bool, minFirst);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(double, waterfallMin);
    QFETCH(double, waterfallMax);

    TempSettings store;
    FFTGraph graph(&store.settings, 64, 2);
    if (minFirst) {
        graph.setMin(first);
        graph.setMax(second);
    } else {
        graph.setMax(first);
        graph.setMin(second);
    }
    QCOMPARE(graph.waterfallMin(), waterfallMin);
    QCOMPARE(graph.waterfallMax(), waterfallMax);
    // The map's ends follow the adjusted range: just below the minimum is index 0, and the maximum
    // is 255.
    QCOMPARE(graph.colourIndex(waterfallMin - 0.01), 0);
    QCOMPARE(graph.colourIndex(waterfallMax), 255);
}

void TestFFTGraph::colourSchemes_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("grey 0") << 0 << 0 << QColor(0, 0, 0);
    QTest::newRow("grey 255") << 0 << 255 << QColor(255, 255, 255);
    QTest::newRow("ramp 0") << 1 << 0 << QColor(0, 0, 0);
    QTest::newRow("ramp 42") << 1 << 42 << QColor(0, 0, 249);
    QTest::newRow("ramp 43") << 1 << 43 << QColor(0, 0, 255);
    QTest::newRow("ramp 86") << 1 << 86 << QColor(0, 255, 255);
    QTest::newRow("ramp 88 truncates a negative step") << 1 << 88 << QColor(0, 255, 248);
    QTest::newRow("ramp 119") << 1 << 119 << QColor(0, 255, 0);
    QTest::newRow("ramp 120") << 1 << 120 << QColor(0, 255, 0);
    QTest::newRow("ramp 153") << 1 << 153 << QColor(255, 255, 0);
    QTest::newRow("ramp 155") << 1 << 155 << QColor(255, 251, 0);
    QTest::newRow("ramp 216") << 1 << 216 << QColor(255, 0, 0);
    QTest::newRow("ramp 217") << 1 << 217 << QColor(255, 0, 0);
    QTest::newRow("ramp 255") << 1 << 255 << QColor(255, 0, 128);
    QTest::newRow("hsv 0") << 2 << 0 << QColor(0, 0, 0);
    QTest::newRow("hsv 128: cyan at half value") << 2 << 128 << QColor(0, 128, 128);
    QTest::newRow("hsv 192: yellow-green") << 2 << 192 << QColor(96, 191, 0);
    QTest::newRow("hsv 255: red") << 2 << 255 << QColor(254, 6, 0);
    // An unknown scheme leaves the map as it was. Index 100 falls between the cyan at 86 and the
    // green at 119 of the ramp rows above.
    QTest::newRow("unknown scheme keeps the map") << 7 << 100 << QColor(0, 255, 152);
}

void TestFFTGraph::colourSchemes()
{
    QFETCH(int, scheme);
    QFETCH(int, index);
    QFETCH(QColor, colour);

    TempSettings store;
    FFTGraph graph(&store.settings, 64, 2);
    graph.settingsChanged(scheme);
    const QColor actual = graph.colourAt(index);
    // Each channel may be off by one for rounding in the scheme's conversion, but the colour must
    // be opaque.
    QVERIFY2(std::abs(actual.red() - colour.red()) <= 1 && std::abs(actual.green() - colour.green()) <= 1
            && std::abs(actual.blue() - colour.blue()) <= 1 && actual.alpha() == 255,
        qPrintable(actual.name()));
}

// The history scrolls down one row per frame, also after it has wrapped.
void TestFFTGraph::waterfallNewestRowOnTop()
{
    TempSettings store;
    FFTGraph graph(&store.settings, 8, 5);
    graph.setFFTSize(8);
    useGreyRange(graph);
    for (int frame = 1; frame <= 12; ++frame)
        feed(graph, uniformFrame(8, 10 * frame));
    const QImage picture = renderItem(&graph);
    for (int row = 0; row < 5; ++row)
        QCOMPARE(rgbAt(picture, 3, row), greyOfByte(10 * (12 - row)));
}

void TestFFTGraph::unmeasuredBinsDrawnAsBackground_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("waterfall") << 0;
    QTest::newRow("spectrum") << 1;
    QTest::newRow("dual") << 2;
    QTest::newRow("dual with bars") << 3;
}

// A QtRadio frame re-centred by its LO offset has no measurement at one
// edge: neither a trace, a bar nor a waterfall colour may appear there, only
// the background (and the frame's level lines, which span the graph).
void TestFFTGraph::unmeasuredBinsDrawnAsBackground()
{
    QFETCH(int, mode);
    TempSettings store;
    // 16 bins across 16 columns, so column x is bin x. Seventy frames let the averaged and max
    // traces settle.
    FFTGraph graph(&store.settings, 16, 100);
    graph.setFFTSize(16);
    useGreyRange(graph);
    graph.setDisplayMode(mode);
    for (int frame = 0; frame < 70; ++frame) {
        // Levels -20 and -40 dB in turn: the traces zig-zag between the
        // frame's level lines instead of lying on them.
        QByteArray data = uniformFrame(16, 20);
        for (int j = 1; j < 16; j += 2)
            data[j] = char(40);
        // Measured from bin 3 to bin 12: a negative offset's gap at the
        // lower edge, a positive one's at the upper.
        graph.fftDataReady(data, 3, 12);
    }
    const QImage picture = renderItem(&graph);
    const QRgb background = qRgb(0, 0, 0);
    const QRgb levelLine = QColor("#d0d000").rgb();
    for (int x : { 0, 1, 2, 12, 13, 15 }) {
        for (int y = 0; y < picture.height(); ++y) {
            const QRgb pixel = rgbAt(picture, x, y);
            // Only spectrum mode draws the frame level lines, and they cross every column.
            QVERIFY2(pixel == background || (mode == 1 && pixel == levelLine),
                qPrintable(QString("column %1 row %2: %3").arg(x).arg(y).arg(pixel, 8, 16)));
        }
    }
    // Guards against a blank picture passing: the measured middle columns must show something
    // other than the background and the lines.
    bool signalShown = false;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 5; x < 9; ++x)
            signalShown = signalShown || (rgbAt(picture, x, y) != background && rgbAt(picture, x, y) != levelLine);
    QVERIFY(signalShown);

    // The next frame without a report is measured throughout.
    QByteArray whole = uniformFrame(16, 20);
    graph.fftDataReady(whole);
    if (mode == 0) {
        const QImage next = renderItem(&graph);
        // In waterfall mode the new full frame puts byte 20 at column 0 of the top row.
        QCOMPARE(rgbAt(next, 0, 0), greyOfByte(20));
    }
}

void TestFFTGraph::visibleBinsCentred_data()
{
    QTest::addColumn<int>("fftSize");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("bin");

    // xOffset is (fftSize − width)/2. 64 bins over 32 columns start at bin 16; 32 bins over 64
    // columns start at −16, so columns 16 to 47 show bins 0 to 31 and the rest stay transparent.
    QTest::newRow("wider spectrum: left edge") << 64 << 32 << 0 << 16;
    QTest::newRow("wider spectrum: right edge") << 64 << 32 << 31 << 47;
    QTest::newRow("narrower spectrum: first bin") << 32 << 64 << 16 << 0;
    QTest::newRow("narrower spectrum: left of it") << 32 << 64 << 15 << -1;
    QTest::newRow("narrower spectrum: right of it") << 32 << 64 << 48 << -1;
}

void TestFFTGraph::visibleBinsCentred()
{
    QFETCH(int, fftSize);
    QFETCH(int, width);
    QFETCH(int, x);
    QFETCH(int, bin);

    TempSettings store;
    FFTGraph graph(&store.settings, width, 3);
    graph.setFFTSize(fftSize);
    useGreyRange(graph);
    feed(graph, rampFrame(fftSize));
    const QImage picture = renderItem(&graph);
    if (bin < 0)
        QCOMPARE(qAlpha(picture.pixel(x, 0)), 0);
    else
        QCOMPARE(rgbAt(picture, x, 0), greyOfByte(bin + 1));
}

void TestFFTGraph::scrollVert_data()
{
    QTest::addColumn<int>("fftSize");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("bin"); // -1: background

    // scrollVert moves the waterfall history by dx bins and fills the vacated bins with the
    // background. With +5, column 4 is background and column 5 shows the old bin 0; with −5,
    // column 58 shows the old bin 63. With 128 bins the view starts at bin 32, and after +10 it
    // shows what was bin 22. A shift of the whole width or more leaves only background.
    QTest::newRow("right: vacated strip") << 64 << 64 << 5 << 4 << -1;
    QTest::newRow("right: shifted history") << 64 << 64 << 5 << 5 << 0;
    QTest::newRow("left: vacated strip") << 64 << 64 << -5 << 59 << -1;
    QTest::newRow("left: shifted history") << 64 << 64 << -5 << 58 << 63;
    QTest::newRow("hidden bins come into view") << 128 << 64 << 10 << 0 << 22;
    QTest::newRow("more than the width") << 64 << 64 << 100 << 63 << -1;
    QTest::newRow("more than the width, left") << 64 << 64 << -100 << 0 << -1;
    QTest::newRow("zero keeps the history") << 64 << 64 << 0 << 0 << 0;
}

void TestFFTGraph::scrollVert()
{
    QFETCH(int, fftSize);
    QFETCH(int, width);
    QFETCH(int, dx);
    QFETCH(int, x);
    QFETCH(int, bin);

    TempSettings store;
    store.settings.setValue("display/colorFFTBackground", "#102030");
    FFTGraph graph(&store.settings, width, 3);
    graph.setFFTSize(fftSize);
    useGreyRange(graph);
    // Two frames so that both rows 0 and 1 carry history to shift.
    feed(graph, rampFrame(fftSize));
    feed(graph, rampFrame(fftSize));
    graph.scrollVert(dx);
    const QImage picture = renderItem(&graph);
    const QRgb expected = bin < 0 ? qRgb(0x10, 0x20, 0x30) : greyOfByte(bin + 1);
    for (int row : { 0, 1 })
        QCOMPARE(rgbAt(picture, x, row), expected);
}

void TestFFTGraph::waterfallShowsItsHistory_data()
{
    QTest::addColumn<int>("fftSize");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("framesBefore");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("framesAfter");

    QTest::newRow("wider spectrum, wrapped twice") << 64 << 32 << 5 << 12 << 0 << 0;
    QTest::newRow("wider spectrum, shifted right, then frames") << 64 << 32 << 5 << 7 << 9 << 3;
    QTest::newRow("wider spectrum, shifted left past the view") << 64 << 32 << 6 << 6 << -20 << 2;
    QTest::newRow("narrower spectrum, shifted") << 32 << 64 << 4 << 9 << 5 << 6;
    QTest::newRow("as wide as the view") << 48 << 48 << 7 << 7 << -3 << 13;
}

// Every painted pixel against a model of the history: each row is one frame
// (newest on top) whose bins were shifted by every scroll since it arrived;
// columns beyond the bins stay unpainted.
void TestFFTGraph::waterfallShowsItsHistory()
{
    QFETCH(int, fftSize);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, framesBefore);
    QFETCH(int, dx);
    QFETCH(int, framesAfter);

    TempSettings store;
    store.settings.setValue("display/colorFFTBackground", "#102030");
    FFTGraph graph(&store.settings, width, height);
    graph.setFFTSize(fftSize);
    useGreyRange(graph);
    std::vector<std::vector<int>> rows; // newest first; -1 is the background
    const auto add = [&](int number) {
        QByteArray frame(fftSize, 0);
        std::vector<int> row(fftSize);
        for (int j = 0; j < fftSize; ++j) {
            // The byte depends on the bin and the frame number, so a row or column out of place
            // shows as a wrong grey.
            row[j] = (j * 3 + number * 7 + 1) & 0xff;
            frame[j] = static_cast<char>(row[j]);
        }
        feed(graph, frame);
        rows.insert(rows.begin(), row);
        // Keeps as many frames as the graph has rows, newest first.
        rows.resize(std::min<size_t>(rows.size(), height));
    };
    for (int n = 0; n < framesBefore; ++n)
        add(n);
    graph.scrollVert(dx);
    for (std::vector<int>& row : rows) {
        // Mirrors scrollVert: bin j takes the old bin j − dx, and vacated bins become −1, the
        // background.
        std::vector<int> shifted(fftSize, -1);
        for (int j = 0; j < fftSize; ++j)
            if (j - dx >= 0 && j - dx < fftSize)
                shifted[j] = row[j - dx];
        row = shifted;
    }
    for (int n = 0; n < framesAfter; ++n)
        add(framesBefore + n);
    QVERIFY(int(rows.size()) == height);

    const QImage picture = renderItem(&graph);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Columns map to bins through xOffset; columns outside the bins stay transparent, as
            // renderItem left them.
            const int bin = x + graph.xOffset();
            if (bin < 0 || bin >= fftSize) {
                QCOMPARE(qAlpha(picture.pixel(x, y)), 0);
                continue;
            }
            const int byte = rows[y][bin];
            const QRgb expected = byte < 0 ? qRgb(0x10, 0x20, 0x30) : greyOfByte(byte);
            if (rgbAt(picture, x, y) != expected)
                QFAIL(qPrintable(QString("(%1, %2): %3 instead of %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(rgbAt(picture, x, y), 8, 16)
                                     .arg(expected, 8, 16)));
        }
}

void TestFFTGraph::traceLines_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("y");
    QTest::addColumn<QColor>("colour");

    // Frames of 50 and then 30 dB below the top: max trace −49.6875, average
    // and frame minimum and maximum −48.75.
    const QColor background(0x10, 0x20, 0x30);
    // Mode 1 draws 2 px per dB below the top and mode 2 draws 1 px per dB, both truncated. The max
    // trace at −49.6875 lands on row 99 or 49. The average at −48.75 lands on row 97 or 48. In
    // mode 1 the frame lines lie on the average's row and cover it.
    QTest::newRow("FFT: max trace at 2 px/dB") << 1 << 99 << QColor("#d11346");
    QTest::newRow("FFT: frame lines over the average") << 1 << 97 << QColor("#d0d000");
    QTest::newRow("FFT: above the traces") << 1 << 96 << background;
    QTest::newRow("Dual: max trace at 1 px/dB") << 2 << 49 << QColor("#d11346");
    QTest::newRow("Dual: average") << 2 << 48 << QColor("#09f088");
    QTest::newRow("Dual: no frame lines") << 2 << 97 << background;
}

void TestFFTGraph::traceLines()
{
    QFETCH(int, mode);
    QFETCH(int, y);
    QFETCH(QColor, colour);

    TempSettings store;
    store.settings.setValue("display/colorFFTBackground", "#102030");
    FFTGraph graph(&store.settings, 64, 300);
    graph.setFFTSize(64);
    graph.setDisplayMode(mode);
    feed(graph, uniformFrame(64, 50));
    feed(graph, uniformFrame(64, 30));
    QCOMPARE(rgbAt(renderItem(&graph), 30, y), colour.rgb());
}

void TestFFTGraph::frameLinesSpanTheView_data()
{
    QTest::addColumn<QString>("lineColour");
    QTest::newRow("opaque") << QString("#d0d000");
    QTest::newRow("translucent") << QString("#80d0d000");
}

// The frame minimum and maximum lines cover every column, as a painter draws
// one-pixel lines over the average trace (which lies on the same row).
void TestFFTGraph::frameLinesSpanTheView()
{
    QFETCH(QString, lineColour);

    TempSettings store;
    store.settings.setValue("display/colorFFTMinMax", lineColour);
    FFTGraph graph(&store.settings, 64, 300);
    // 96 bins in a 64-wide view, so the lines must cover every visible column, not only those
    // holding bins.
    graph.setFFTSize(96);
    graph.setDisplayMode(1);
    feed(graph, uniformFrame(96, 50));
    feed(graph, uniformFrame(96, 30));

    QImage expected(64, 1, QImage::Format_RGB32);
    expected.fill(QColor("#09f088"));
    {
        QPainter painter(&expected);
        painter.setPen(QColor(lineColour));
        // Minimum and maximum coincide: both lines lie on this row.
        painter.drawLine(0, 0, 64, 0);
        painter.drawLine(0, 0, 64, 0);
    }
    const QImage picture = renderItem(&graph);
    for (int x = 0; x < 64; ++x)
        QCOMPARE(rgbAt(picture, x, 97), expected.pixel(x, 0));
}

void TestFFTGraph::traceRasterMatchesPainter_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<QList<int>>("ys");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // Points sit one column apart. Rows probe step sizes around where the painter changes which
    // pixels a segment fills, and traces that touch the image's top or bottom edge.
    QTest::newRow("single point draws nothing") << 3 << QList<int> { 5 } << 8 << 10;
    QTest::newRow("two points level") << 3 << QList<int> { 5, 5 } << 8 << 10;
    QTest::newRow("flat run") << 1 << QList<int> { 4, 4, 4, 4, 4 } << 8 << 10;
    QTest::newRow("single steps") << 1 << QList<int> { 4, 5, 4, 3, 4, 5, 6, 5 } << 10 << 10;
    QTest::newRow("steps at each class edge")
        << 1 << QList<int> { 20, 22, 18, 22, 26, 21, 26, 32, 26, 20, 20 } << 14 << 40;
    QTest::newRow("fall of five then level") << 1 << QList<int> { 2, 2, 7, 7, 7 } << 8 << 12;
    QTest::newRow("fall of four then level") << 1 << QList<int> { 2, 2, 6, 6, 6 } << 8 << 12;
    QTest::newRow("level then rise of five") << 1 << QList<int> { 9, 9, 9, 4, 4 } << 8 << 12;
    QTest::newRow("level then rise of four") << 1 << QList<int> { 9, 9, 9, 5, 5 } << 8 << 12;
    QTest::newRow("rise after a skipped flat step") << 1 << QList<int> { 9, 9, 5, 5, 2, 2 } << 8 << 12;
    QTest::newRow("rise after a drawn flat step") << 1 << QList<int> { 9, 9, 8, 8, 5, 5 } << 8 << 12;
    QTest::newRow("valley of five-row segments") << 1 << QList<int> { 2, 2, 7, 2, 2 } << 8 << 14;
    QTest::newRow("valley of four-row segments") << 1 << QList<int> { 2, 2, 6, 2, 2 } << 8 << 14;
    QTest::newRow("peak of steep segments") << 1 << QList<int> { 11, 11, 2, 11, 11 } << 8 << 14;
    QTest::newRow("last rise of two after a fall") << 1 << QList<int> { 3, 4, 2 } << 6 << 8;
    QTest::newRow("last rise of two after a level step") << 1 << QList<int> { 3, 3, 1 } << 6 << 8;
    QTest::newRow("last rise of three after a fall") << 1 << QList<int> { 3, 4, 1 } << 6 << 8;
    // Long segments: the painter's fixed-point slope puts the pixel past the
    // end one column short for some lengths (285, 297) and not for others.
    QTest::newRow("long fall at the end, exact column") << 1 << QList<int> { 5, 5, 5 + 189 } << 6 << 200;
    QTest::newRow("long fall at the end, column short") << 1 << QList<int> { 5, 5, 5 + 297 } << 6 << 310;
    QTest::newRow("long valley, corner below on the line") << 1 << QList<int> { 5, 5, 289, 4, 4 } << 8 << 300;
    QTest::newRow("long valley, corner below short") << 1 << QList<int> { 5, 5, 290, 5, 5 } << 8 << 300;
    QTest::newRow("valley touching the bottom edge") << 1 << QList<int> { 2, 2, 19, 2, 2 } << 8 << 20;
    QTest::newRow("along the top edge") << 0 << QList<int> { 0, 0, 7, 0, 1, 0 } << 6 << 10;
    QTest::newRow("along the bottom edge") << 0 << QList<int> { 9, 9, 2, 9, 8, 9 } << 6 << 10;
    QTest::newRow("full range of a dual-mode trace") << 0 << QList<int> { 0, 255, 0, 255, 128, 255 } << 6 << 256;
    QTest::newRow("full range of a spectrum trace") << 0 << QList<int> { 510, 0, 510, 0, 509, 1 } << 6 << 511;
}

void TestFFTGraph::traceRasterMatchesPainter()
{
    QFETCH(int, x);
    QFETCH(QList<int>, ys);
    QFETCH(int, width);
    QFETCH(int, height);

    QString difference;
    // Two opaque colours, the default max and average trace colours.
    for (const QColor& colour : { QColor("#d11346"), QColor("#09f088") })
        QVERIFY2(rasterMatchesPainter(tracePoints(x, ys), width, height, colour, &difference), qPrintable(difference));
}

// Traces of every shape: noise, single steps, long jumps and mixtures, in
// images of different sizes, starting and ending anywhere in the image.
void TestFFTGraph::traceRasterRandomTraces()
{
    // A fixed seed makes every failing trial repeat with the same number.
    std::mt19937 random(20261216);
    const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int trial = 0; trial < 4000; ++trial) {
        // A quarter of the images are 1 to 12 rows high, and the rest 13 to 600.
        const int height = uniform(1, 4) == 1 ? uniform(1, 12) : uniform(13, 600);
        const int count = uniform(1, 60);
        const int width = count + uniform(0, 3);
        // The start column leaves room for every point inside the width.
        const int x = uniform(0, width - count);
        const int shape = uniform(0, 3);
        QVector<QPoint> points;
        int y = uniform(0, height - 1);
        for (int j = 0; j < count; ++j) {
            points.append(QPoint(x + j, y));
            // Shape 0 moves by single rows, 1 by up to 6, and 2 by any amount. Shape 3 mixes
            // full-height jumps with single steps half the time.
            const int maxStep = shape == 0 ? 1 : shape == 1 ? 6 : height;
            int step = uniform(-maxStep, maxStep);
            if (shape == 3 && uniform(0, 1) == 0)
                step = uniform(-1, 1);
            y = std::clamp(y + step, 0, height - 1);
        }
        // Every fifth trial uses a premultiplied image, the other format draw accepts.
        const auto format = trial % 5 == 0 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        QString difference;
        QVERIFY2(rasterMatchesPainter(points, width, height, QColor("#d11346"), &difference, format),
            qPrintable(QString("trial %1: %2").arg(trial).arg(difference)));
    }
}

void TestFFTGraph::traceRasterDeclines_data()
{
    QTest::addColumn<QList<int>>("ys");
    QTest::addColumn<int>("gap");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("format");

    const int rgb32 = QImage::Format_RGB32;
    // In each row draw must refuse and leave the image untouched: a point outside the rows, points
    // two columns apart, a translucent colour, or a 16-bit image.
    QTest::newRow("point above the image") << QList<int> { 3, -1, 3 } << 1 << "#d11346" << rgb32;
    QTest::newRow("point below the image") << QList<int> { 3, 10, 3 } << 1 << "#d11346" << rgb32;
    QTest::newRow("points not one column apart") << QList<int> { 3, 4, 3 } << 2 << "#d11346" << rgb32;
    QTest::newRow("translucent colour") << QList<int> { 3, 4, 3 } << 1 << "#80d11346" << rgb32;
    QTest::newRow("16-bit image") << QList<int> { 3, 4, 3 } << 1 << "#d11346" << int(QImage::Format_RGB16);
}

// What the painter would clip or blend is left to it, with the image as it was.
void TestFFTGraph::traceRasterDeclines()
{
    QFETCH(QList<int>, ys);
    QFETCH(int, gap);
    QFETCH(QString, colour);
    QFETCH(int, format);

    QVector<QPoint> points;
    for (int j = 0; j < ys.size(); ++j)
        points.append(QPoint(1 + j * gap, ys[j]));
    QImage image = backgroundImage(10, 10, QImage::Format(format));
    const QImage before = image;
    QVERIFY(!TraceRaster::draw(image, points.constData(), points.size(), QColor(colour)));
    QCOMPARE(image, before);
}

void TestFFTGraph::spectrumFrameMatchesPainter_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("traceColour");

    QTest::newRow("spectrum, traces inside") << 1 << 520 << "#102030"
                                             << "#d11346";
    QTest::newRow("spectrum, traces below the view") << 1 << 200 << "#102030"
                                                     << "#d11346";
    QTest::newRow("dual, traces inside") << 2 << 300 << "#102030"
                                         << "#d11346";
    QTest::newRow("translucent trace colour") << 1 << 520 << "#102030"
                                              << "#80d11346";
    QTest::newRow("translucent background") << 1 << 520 << "#80102030"
                                            << "#d11346";
}

// Whole frames against the straightforward drawing of the same picture:
// background, both traces as painter polylines and, in spectrum mode, the
// frame minimum and maximum lines. Random bytes from 0 to 255 put the traces
// anywhere from the top of the view to below it.
void TestFFTGraph::spectrumFrameMatchesPainter()
{
    QFETCH(int, mode);
    QFETCH(int, height);
    QFETCH(QString, background);
    QFETCH(QString, traceColour);

    TempSettings store;
    store.settings.setValue("display/colorFFTBackground", background);
    store.settings.setValue("display/colorFFTMax", traceColour);
    FFTGraph graph(&store.settings, 96, height);
    graph.setFFTSize(128);
    graph.setDisplayMode(mode);
    // Same scale as the graph: 2 px per dB in spectrum mode and 1 px in dual.
    const int lineScale = mode == 1 ? 2 : 1;
    const int first = graph.xOffset();
    // The graph's picture in its own coordinates (bin = x), drawn frame by
    // frame over the previous one as the graph does.
    QImage expected(128, height, QImage::Format_RGB32);
    expected.fill(Qt::black);
    const auto drawExpectedFrame = [&] {
        QPainter painter(&expected);
        painter.fillRect(QRect(first, 0, 96, height), QColor(background));
        const auto trace = [&](double (FFTGraph::*at)(int) const, const QColor& colour) {
            QVector<QPoint> points;
            // One bin beyond each side of the view, so a line enters and leaves the visible
            // columns as it would from neighbouring bins.
            for (int bin = first - 1; bin <= first + 96; ++bin)
                points.append(QPoint(bin, static_cast<int>(-(graph.*at)(bin)*lineScale)));
            painter.setPen(colour);
            painter.drawPolyline(points.constData(), points.size());
        };
        trace(&FFTGraph::maxTraceAt, QColor(traceColour));
        trace(&FFTGraph::averageTraceAt, QColor("#09f088"));
        if (mode != 1)
            return;
        double minimum = 0.0;
        double maximum = -100.0;
        for (int bin = 0; bin < 128; ++bin) {
            // The minimum is taken from the central bins 17 to 111, as in frameStatistics for 128
            // bins, and the maximum from all bins.
            if (bin > 16 && bin < 112)
                minimum = std::min(minimum, graph.averageTraceAt(bin));
            maximum = std::max(maximum, graph.averageTraceAt(bin));
        }
        painter.setPen(QColor("#d0d000"));
        for (double level : { minimum, maximum }) {
            const int y = static_cast<int>(-level * lineScale);
            painter.drawLine(0, y, 128, y);
        }
    };
    // A seed per row. Three frames of any byte spread the traces over the whole height, then three
    // of 90 to 130 move the averages while the max trace holds.
    std::mt19937 random(mode * 1000 + height);
    for (int frame = 0; frame < 6; ++frame) {
        QByteArray bytes(128, 0);
        for (char& byte : bytes)
            byte = static_cast<char>(frame < 3 ? std::uniform_int_distribution<int>(0, 255)(random)
                                               : std::uniform_int_distribution<int>(90, 130)(random));
        feed(graph, bytes);
        drawExpectedFrame();
    }
    const QImage picture = renderItem(&graph);
    // Dual mode is compared over the first 130 rows only, the spectrum part above the waterfall.
    const QImage visible = expected.copy(first, 0, 96, mode == 1 ? height : std::min(height, 130));
    QString difference = firstDifference(picture.copy(visible.rect()).convertToFormat(QImage::Format_RGB32), visible);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// In mode 3 the bars reach down to y = 300, but the waterfall covers
// everything from y = 130 on.
void TestFFTGraph::barsHiddenBelowWaterfall()
{
    TempSettings store;
    store.settings.setValue("display/colorFFTBackground", "#102030");
    FFTGraph graph(&store.settings, 64, 200);
    graph.setFFTSize(64);
    useGreyRange(graph);
    graph.setDisplayMode(3);
    feed(graph, uniformFrame(64, 50));
    const QImage picture = renderItem(&graph);
    const QRgb background = qRgb(0x10, 0x20, 0x30);
    // Byte 50 at 1 px per dB puts the bar top on row 50, and row 49 above it is still background.
    QCOMPARE(rgbAt(picture, 30, 49), background);
    QCOMPARE(rgbAt(picture, 30, 50), greyOfByte(50));
    QCOMPARE(rgbAt(picture, 30, 129), greyOfByte(50));
    QCOMPARE(rgbAt(picture, 0, 100), background); // bin 0 has no bar
    QCOMPARE(rgbAt(picture, 30, 130), greyOfByte(50)); // the newest waterfall row
    // Only one frame arrived since the mode change, so only one waterfall row has content.
    QCOMPARE(rgbAt(picture, 30, 131), qRgb(0, 0, 0)); // older rows, cleared by the mode change
    QCOMPARE(rgbAt(picture, 30, 199), qRgb(0, 0, 0));
}

void TestFFTGraph::fftSizeBounds_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("cleared");

    // Sizes above 4096 are held at 4096, and 0 or negative sizes are ignored, keeping 1024 and the
    // averaged data. Any accepted size clears the traces to 0. The view offset follows: 4096 gives
    // 1648, and 1 gives (1 − 800)/2 = −399.
    QTest::newRow("4192 is taken as 4096") << 4192 << 4096 << true;
    QTest::newRow("far above is taken as 4096") << 100000 << 4096 << true;
    QTest::newRow("4096") << 4096 << 4096 << true;
    QTest::newRow("1") << 1 << 1 << true;
    QTest::newRow("0 is ignored") << 0 << 1024 << false;
    QTest::newRow("negative is ignored") << -5 << 1024 << false;
}

void TestFFTGraph::fftSizeBounds()
{
    QFETCH(int, size);
    QFETCH(int, expected);
    QFETCH(bool, cleared);

    TempSettings store;
    FFTGraph graph(&store.settings, 800, 40);
    feed(graph, uniformFrame(1024, 50));
    graph.setFFTSize(size);
    QCOMPARE(graph.fftSize(), expected);
    QCOMPARE(graph.xOffset(), (expected - 800) / 2);
    QCOMPARE(graph.averageTraceAt(0), cleared ? 0.0 : -50.0);

    // A frame as long as the requested size stays within the arrays.
    feed(graph, uniformFrame(std::max(size, 0), 60));
    QCOMPARE(graph.levelAt(expected - 1), size > 0 ? -60.0 : 0.0);
    // Every drawing mode and a scroll far past the width must go through with these sizes.
    for (int mode : { 1, 2, 3 }) {
        graph.setDisplayMode(mode);
        feed(graph, uniformFrame(std::max(size, 0), 60));
        renderItem(&graph);
    }
    graph.scrollVert(-5000);
}

// With no width or height, every mode, including the unknown 9, must accept frames, scrolling and
// painting. Once sized, the graph reads frames normally.
void TestFFTGraph::unsizedGraphIsHarmless()
{
    TempSettings store;
    FFTGraph graph(&store.settings, 0, 0);
    for (int mode : { 0, 1, 2, 3, 9 }) {
        graph.setDisplayMode(mode);
        feed(graph, uniformFrame(1024, 40));
        graph.scrollVert(3);
        QImage image(4, 4, QImage::Format_ARGB32);
        QPainter painter(&image);
        graph.paint(&painter, nullptr, nullptr);
    }
    graph.setSize(100, 1);
    feed(graph, uniformFrame(1024, 40));
    QCOMPARE(graph.levelAt(0), -40.0);
}

QTEST_MAIN(TestFFTGraph)
#include "tst_fftgraph.moc"
