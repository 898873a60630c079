/*
 * Drives a FilterGraph through its setters and through scene wheel and mouse events, then checks
 * the settings it writes back, the passband offsets and shaded columns, the grid step, the scale
 * ticks, the dB grid rows and the values it refuses. Pictures come from renderItem and are read at
 * fixed pixels, so each data row holds the columns or rows a computed position must land on. Every
 * test starts from an empty TempSettings store, so the defaults the graph writes are also the
 * colours and alphas the pictures are checked against.
 */
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QtTest>

#include "items/filtergraph.h"
#include "itemtestutil.h"

namespace {

// Tuned frequency in Hz, used both as the graph's frequency and as the filter's centre, so the
// passband sits around the middle column.
constexpr int centre = 7000000;
// A row beneath the frequency scale at the top, where the passband tests read the shadow.
constexpr int rowBelowScale = 100;

} // namespace

class TestFilterGraph : public QObject {
    Q_OBJECT

private slots:
    void defaultsWrittenBack();
    void passband_data();
    void passband();
    void shadowBlendsAsAFilledPicture_data();
    void shadowBlendsAsAFilledPicture();
    void gridStep_data();
    void gridStep();
    void scaleTicks_data();
    void scaleTicks();
    void wheel_data();
    void wheel();
    void drag_data();
    void drag();
    void dbGrid_data();
    void dbGrid();
    void ignoredValues_data();
    void ignoredValues();
};

// Building the graph on an empty store must write these four display defaults into it.
void TestFilterGraph::defaultsWrittenBack()
{
    TempSettings store;
    FilterGraph graph(&store.settings, 0, 0);
    QCOMPARE(store.settings.value("display/colorFreq").toString(), QString("#ffffff"));
    QCOMPARE(store.settings.value("display/colorGrid").toString(), QString("#808080"));
    QCOMPARE(store.settings.value("display/filterShadow").toInt(), 80);
    QCOMPARE(store.settings.value("display/colorFilterShadowBackground").toString(), QString("#ffffff"));
}

void TestFilterGraph::passband_data()
{
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    QTest::addColumn<int>("lowOffset");
    QTest::addColumn<int>("highOffset");
    QTest::addColumn<int>("firstShaded");
    QTest::addColumn<int>("lastShaded");

    // At 102 400 Hz over 1024 bins one bin is 100 Hz; the tuned frequency
    // is the centre, bin 512. Each row starts from USB 300 … 2700 Hz.
    const int rate = 102400;
    // USB: 300 Hz is 3 bins right of 512, so shading starts at 515; 2700 Hz is 27 bins, so it ends
    // before 539 and 538 is the last shaded column.
    QTest::newRow("USB") << rate << 1 << 300 << 2700 << 300 << 2700 << 515 << 538;
    // LSB mirrors the band below the centre, and DSB and AM use hi on both sides: ±3000 Hz is 30
    // bins, columns 482 to 541.
    QTest::newRow("LSB") << rate << 0 << 300 << 2700 << -2700 << -300 << 485 << 508;
    QTest::newRow("DSB") << rate << 2 << 300 << 3000 << -3000 << 3000 << 482 << 541;
    QTest::newRow("AM") << rate << 6 << 300 << 3000 << -3000 << 3000 << 482 << 541;
    // CW centres a band of width lo: 500 Hz becomes ±250 Hz, two and a half bins either side of
    // 512, and the row expects columns 510 to 513.
    QTest::newRow("CW: lo is the whole width") << rate << 3 << 500 << 2700 << -250 << 250 << 510 << 513;
    // Modes 4 and 9 keep the USB offsets left by the first setFilter call in passband(), whatever
    // lo and hi say.
    QTest::newRow("mode 4 keeps the offsets") << rate << 4 << 100 << 500 << 300 << 2700 << 515 << 538;
    QTest::newRow("unknown mode keeps the offsets") << rate << 9 << 100 << 500 << 300 << 2700 << 515 << 538;
    // At 1000 Hz over 1024 bins, 300 Hz lands at 512 + 307.2, column 819, and 2700 Hz falls past
    // the right edge, so shading runs to the last column, 1023.
    QTest::newRow("wide band at a narrow span is cut at the edge")
        << 1000 << 1 << 300 << 2700 << 300 << 2700 << 819 << 1023;
}

void TestFilterGraph::passband()
{
    QFETCH(int, sampleRate);
    QFETCH(int, mode);
    QFETCH(int, lo);
    QFETCH(int, hi);
    QFETCH(int, lowOffset);
    QFETCH(int, highOffset);
    QFETCH(int, firstShaded);
    QFETCH(int, lastShaded);

    TempSettings store;
    FilterGraph graph(&store.settings, 0, 0);
    graph.setSize(1024, 200);
    graph.setFrequency(centre);
    graph.setSampleRate(sampleRate);
    // Gives the rows whose mode keeps the offsets a known pair, 300 and 2700, to keep.
    graph.setFilter(centre, 300, 2700, 1);
    graph.setFilter(centre, lo, hi, mode);
    QCOMPARE(graph.lowOffset(), lowOffset);
    QCOMPARE(graph.highOffset(), highOffset);

    const QImage picture = renderItem(&graph);
    // Inside the band the alpha is the default filterShadow of 80; just outside it the picture
    // stays transparent.
    QCOMPARE(qAlpha(picture.pixel(firstShaded, rowBelowScale)), 80);
    QCOMPARE(qAlpha(picture.pixel(lastShaded, rowBelowScale)), 80);
    QCOMPARE(qAlpha(picture.pixel(firstShaded - 1, rowBelowScale)), 0);
    // When the band is cut at the right edge there is no column beyond it to check.
    if (lastShaded + 1 < picture.width())
        QCOMPARE(qAlpha(picture.pixel(lastShaded + 1, rowBelowScale)), 0);
    // Column 512 shows the default colorFreq white whether or not the band covers it.
    QCOMPARE(rgbAt(picture, 512, rowBelowScale), qRgb(255, 255, 255)); // the tuned frequency
}

void TestFilterGraph::shadowBlendsAsAFilledPicture_data()
{
    QTest::addColumn<int>("alpha");
    QTest::addColumn<QString>("colour");

    QTest::newRow("default") << 80 << "#ffffff";
    QTest::newRow("faint, coloured") << 1 << "#ff0080";
    QTest::newRow("half") << 128 << "#123456";
    QTest::newRow("nearly opaque") << 254 << "#80ff10";
    QTest::newRow("opaque") << 255 << "#204060";
}

// Over a waterfall (a 32-bit picture without alpha, every pixel different)
// the shadow sets the pixels a picture filled with its colour and drawn
// there would set.
void TestFilterGraph::shadowBlendsAsAFilledPicture()
{
    QFETCH(int, alpha);
    QFETCH(QString, colour);

    TempSettings store;
    // Stored before the graph is built, so the graph uses these instead of its defaults.
    store.settings.setValue("display/filterShadow", alpha);
    store.settings.setValue("display/colorFilterShadowBackground", colour);
    FilterGraph graph(&store.settings, 0, 0);
    graph.setSize(1024, 200);
    graph.setFrequency(centre);
    graph.setSampleRate(102400);
    graph.setFilter(centre, 300, 2700, 1); // USB: bins 515 to 538

    QImage waterfall(1024, 200, QImage::Format_RGB32);
    for (int y = 0; y < waterfall.height(); ++y)
        for (int x = 0; x < waterfall.width(); ++x)
            waterfall.setPixel(x, y, qRgb(x & 0xff, (x * 7 + y * 13) & 0xff, (x * y + 3 * y) & 0xff));
    QImage actual = waterfall;
    {
        QPainter painter(&actual);
        graph.paint(&painter, nullptr, nullptr);
    }
    QImage expected = waterfall;
    {
        QColor fill(colour);
        fill.setAlpha(alpha);
        // The USB band at 100 Hz per bin covers 24 columns, 515 to 538, drawn here as a pixmap of
        // the shadow colour at the chosen alpha.
        QPixmap shadow(538 - 515 + 1, 200);
        shadow.fill(fill);
        QPainter painter(&expected);
        painter.drawPixmap(515, 0, shadow);
    }
    // Covers both band edges and skips column 512, where the tuned-frequency line is drawn.
    for (int y = rowBelowScale; y < rowBelowScale + 50; ++y)
        for (int x = 510; x < 545; ++x)
            if (x != 512)
                QCOMPARE(actual.pixel(x, y), expected.pixel(x, y));
}

void TestFilterGraph::gridStep_data()
{
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("fftSize");
    QTest::addColumn<int>("step");

    QTest::newRow("192 kHz") << 192000 << 1024 << 20000;
    QTest::newRow("1 MHz") << 1000000 << 1024 << 100000;
    QTest::newRow("48 kHz") << 48000 << 1024 << 5000;
    QTest::newRow("96 kHz at 4096 bins") << 96000 << 4096 << 4000;
    QTest::newRow("span below the size") << 2000 << 4096 << 1000;
    // With one bin the step is the whole span, and computing it at INT_MAX Hz must not overflow
    // int.
    QTest::newRow("largest span does not overflow") << 2147483647 << 1 << 2147483647;
}

void TestFilterGraph::gridStep()
{
    QFETCH(int, sampleRate);
    QFETCH(int, fftSize);
    QFETCH(int, step);

    TempSettings store;
    FilterGraph graph(&store.settings, 800, 200);
    graph.setSampleRate(sampleRate);
    graph.setFFTSize(fftSize);
    QCOMPARE(graph.gridStep(), step);
    // Painting with the chosen step must also finish, including at the largest span.
    renderItem(&graph);
}

void TestFilterGraph::scaleTicks_data()
{
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("centreFrequency");
    QTest::addColumn<QList<int>>("ticks");
    QTest::addColumn<int>("gap");

    // 192 kHz: 6 960 000 Hz lies 480 bins left of the middle.
    QTest::newRow("192 kHz, 20 kHz apart") << 192000 << 7050000 << QList<int> { 32, 139 } << 36;
    // At 976.5625 Hz per column 6 500 000 Hz is 512 columns below the centre, x = 0, and 6 600 000
    // Hz is 409.6 below, about 102.4, where the row expects 103.
    QTest::newRow("1 MHz, 100 kHz apart") << 1000000 << 7000000 << QList<int> { 0, 103 } << 50;
}

void TestFilterGraph::scaleTicks()
{
    QFETCH(int, sampleRate);
    QFETCH(int, centreFrequency);
    QFETCH(QList<int>, ticks);
    QFETCH(int, gap);

    TempSettings store;
    FilterGraph graph(&store.settings, 1024, 200);
    graph.setSampleRate(sampleRate);
    graph.setFrequency(centreFrequency);
    const QImage picture = renderItem(&graph);
    for (int x : ticks) {
        // A tick reaches row 19 in the default white, and its label lies in rows 3 to 17 starting
        // two columns to its right.
        QCOMPARE(rgbAt(picture, x, 19), qRgb(255, 255, 255));
        QVERIFY(hasInkOtherThan(picture, QRect(x + 2, 3, 24, 15), 0)); // its kHz label
    }
    // Between ticks row 19 stays transparent, and no tick reaches row 21.
    QCOMPARE(qAlpha(picture.pixel(gap, 19)), 0);
    QCOMPARE(qAlpha(picture.pixel(ticks.first(), 21)), 0);
}

void TestFilterGraph::wheel_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("step");
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<QList<int>>("announced");

    using L = QList<int>;
    // A notch of 120 adds the step and cuts the sum to a multiple of it: 7 050 137 becomes 7 050
    // 100, and going down 7 049 937 becomes 7 049 900.
    QTest::newRow("notch up snaps to the step") << 7050037 << 100 << L { 120 } << L { 7050100 };
    QTest::newRow("notch down snaps to the step") << 7050037 << 100 << L { -120 } << L { 7049900 };
    QTest::newRow("two notches at once") << 7050037 << 100 << L { 240 } << L { 7050200 };
    QTest::newRow("1 kHz step") << 7050037 << 1000 << L { 120 } << L { 7051000 };
    // 61 439 990 + 100 is held at 61 440 000, and in the next row 50 - 100 is held at 0.
    QTest::newRow("stops at the top") << 61439990 << 100 << L { 120 } << L { 61440000 };
    QTest::newRow("stops at 0") << 50 << 100 << L { -120 } << L { 0 };
    // A step of 0 is refused, so the graph moves by the step it had before, which this row expects
    // to be 100.
    QTest::newRow("step 0 keeps the previous step") << 7050037 << 0 << L { 120 } << L { 7050100 };
    // Touchpads and smooth wheels: nothing happens until a notch is complete.
    QTest::newRow("part of a notch does nothing") << 7050037 << 100 << L { 60 } << L {};
    QTest::newRow("no rotation does nothing") << 7050037 << 100 << L { 0, 0 } << L {};
    QTest::newRow("eight fifteens make one notch") << 7050037 << 100 << repeated(8, 15) << L { 7050100 };
    QTest::newRow("40 and 80 make one notch") << 7050037 << 100 << L { 40, 80 } << L { 7050100 };
    // Deltas add up: four hundreds reach 120, 240 and 360 on the way, three notches, with 40 left
    // waiting.
    QTest::newRow("the rest carries over")
        << 7050037 << 100 << L { 100, 100, 100, 100 } << L { 7050100, 7050200, 7050300 };
    // A delta against the part gathered so far drops that part: -60 then 60 leaves 60, no notch,
    // while 100, -100, -20 leaves -120, one notch down.
    QTest::newRow("turning back cancels the part") << 7050037 << 100 << L { -60, 60 } << L {};
    QTest::newRow("turning back needs a notch of its own") << 7050037 << 100 << L { 100, -100, -20 } << L { 7049900 };
    // Eighteen deltas of -7 total -126, one notch down with -6 left over.
    QTest::newRow("eighteen sevens make a notch down") << 7050037 << 100 << repeated(18, -7) << L { 7049900 };
}

// Each wheel event travels through the view as a real scene wheel event.
void TestFilterGraph::wheel()
{
    QFETCH(int, start);
    QFETCH(int, step);
    QFETCH(QList<int>, deltas);
    QFETCH(QList<int>, announced);

    TempSettings store;
    // On the heap because the scene owns items added to it.
    FilterGraph* graph = new FilterGraph(&store.settings, 800, 300);
    ItemScene scene;
    scene.scene.addItem(graph);
    QVERIFY(scene.exposed());
    // The zero count below shows that setFrequency and setStep emit no freqChanged; only the wheel
    // does.
    QSignalSpy spy(graph, &FilterGraph::freqChanged);
    graph->setFrequency(start);
    graph->setStep(step);
    QCOMPARE(spy.count(), 0);

    for (int delta : deltas)
        scene.wheel(graph, QPointF(400, 150), delta);
    QList<int> sent;
    for (const QList<QVariant>& args : spy)
        sent << args.at(0).toInt();
    QCOMPARE(sent, announced);
    QCOMPARE(graph->centreFrequency(), announced.isEmpty() ? start : announced.last());
}

void TestFilterGraph::drag_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("pressX");
    QTest::addColumn<QList<int>>("moves");
    QTest::addColumn<QList<int>>("expected");

    // 1 MHz over 1024 bins: 976.5625 Hz per pixel, truncated after the
    // whole product.
    QTest::newRow("right lowers the frequency")
        << 7000000 << 100 << QList<int> { 101, 150 } << QList<int> { 6999023, 6951171 };
    // Moving 50 columns is 50 × 976.5625 = 48 828.125 Hz: right gives 6 951 171 in the first row,
    // left gives 7 048 828 here.
    QTest::newRow("left raises it") << 7000000 << 150 << QList<int> { 100 } << QList<int> { 7048828 };
    // 200 columns right gives 7 000 000 - 195 312.5, cut to 6 804 687; moving back to column 100
    // must land exactly on 7 000 000 again.
    QTest::newRow("back to the start") << 7000000 << 100 << QList<int> { 300, 100 } << QList<int> { 6804687, 7000000 };
    // 10 000 - 195 312 is held at 0, and in the next row 61 400 000 + 195 312 is held at 61 440
    // 000.
    QTest::newRow("stops at 0") << 10000 << 100 << QList<int> { 300 } << QList<int> { 0 };
    QTest::newRow("stops at the top") << 61400000 << 300 << QList<int> { 100 } << QList<int> { 61440000 };
}

void TestFilterGraph::drag()
{
    QFETCH(int, start);
    QFETCH(int, pressX);
    QFETCH(QList<int>, moves);
    QFETCH(QList<int>, expected);

    TempSettings store;
    FilterGraph* graph = new FilterGraph(&store.settings, 800, 300);
    ItemScene scene;
    scene.scene.addItem(graph);
    QVERIFY(scene.exposed());
    graph->setFrequency(start);
    // Starts after setFrequency, so only the press, the moves and the release are counted, and
    // only the moves may announce.
    QSignalSpy spy(graph, &FilterGraph::freqChanged);

    scene.press(graph, QPointF(pressX, 150));
    QCOMPARE(spy.count(), 0);
    for (int x : moves)
        scene.drag(graph, QPointF(x, 150));
    scene.release(graph, QPointF(moves.last(), 150));
    QCOMPARE(spy.count(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(spy.at(i).at(0).toInt(), expected.at(i));
    QCOMPARE(graph->centreFrequency(), expected.last());
}

void TestFilterGraph::dbGrid_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("height");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QList<int>>("clear");

    // Lines in the default grid grey at rows 20, 100 and 220; rows 10 and 230 between them stay
    // transparent.
    QTest::newRow("FFT at 240: -10 ... -120 dBm") << 1 << 240 << QList<int> { 20, 100, 220 } << QList<int> { 10, 230 };
    QTest::newRow("FFT at 480: down to -160 dBm") << 1 << 480 << QList<int> { 20, 240, 320 } << QList<int> { 330, 340 };
    // Dual and Dual2 draw from row 0: rows 0, 20, 60 and 120 fall on lines, rows 10, 30 and 140 do
    // not.
    QTest::newRow("Dual: 0 ... -120 dBm, 1 px/dB") << 2 << 480 << QList<int> { 0, 20, 120 } << QList<int> { 10, 140 };
    QTest::newRow("Dual2 like Dual") << 3 << 240 << QList<int> { 0, 60, 120 } << QList<int> { 30, 140 };
    // Mode 0 draws no horizontal lines, so even rows that are lines in other modes stay clear.
    QTest::newRow("Water: no grid") << 0 << 240 << QList<int> {} << QList<int> { 0, 20, 40, 120 };
}

void TestFilterGraph::dbGrid()
{
    QFETCH(int, mode);
    QFETCH(int, height);
    QFETCH(QList<int>, lines);
    QFETCH(QList<int>, clear);

    TempSettings store;
    FilterGraph graph(&store.settings, 1024, height);
    graph.setDisplayMode(mode);
    const QImage picture = renderItem(&graph);
    // Column 1000 lies clear of the scale ticks and the grid labels.
    for (int y : lines)
        QCOMPARE(rgbAt(picture, 1000, y), qRgb(0x80, 0x80, 0x80));
    for (int y : clear)
        QCOMPARE(qAlpha(picture.pixel(1000, y)), 0);
}

void TestFilterGraph::ignoredValues_data()
{
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("fftSize");
    QTest::addColumn<int>("expectedRate");
    QTest::addColumn<int>("expectedSize");

    // A refused value leaves the default of 1 000 000 Hz or 1024 bins in place.
    QTest::newRow("sample rate 0") << 0 << 1024 << 1000000 << 1024;
    QTest::newRow("sample rate 1 leaves no half span") << 1 << 1024 << 1000000 << 1024;
    QTest::newRow("negative sample rate") << -192000 << 1024 << 1000000 << 1024;
    QTest::newRow("size 0") << 1000000 << 0 << 1000000 << 1024;
    QTest::newRow("negative size") << 1000000 << -4 << 1000000 << 1024;
    // Sizes above 4096 are held at 4096 rather than refused.
    QTest::newRow("size 4192 bounded like the spectrum") << 1000000 << 4192 << 1000000 << 4096;
}

void TestFilterGraph::ignoredValues()
{
    QFETCH(int, sampleRate);
    QFETCH(int, fftSize);
    QFETCH(int, expectedRate);
    QFETCH(int, expectedSize);

    TempSettings store;
    FilterGraph graph(&store.settings, 800, 200);
    // Sets a passband so the render below also draws the shadow with whatever rate and size
    // remain.
    graph.setFilter(centre, 300, 2700, 1);
    graph.setSampleRate(sampleRate);
    graph.setFFTSize(fftSize);
    QCOMPARE(graph.sampleRate(), expectedRate);
    QCOMPARE(graph.fftSize(), expectedSize);
    renderItem(&graph);
}

QTEST_MAIN(TestFilterGraph)
#include "tst_filtergraph.moc"
