/*
 * Renders SMeter items into images with renderItem and checks single pixels, mostly on one row
 * inside the bar area. Each test gives a fresh meter its own TempSettings store, sizes it to 200 ×
 * 100 and feeds it a mode and a reading. The expected colours are the defaults the meter writes to
 * that store. The repaint test instead counts the scene's changed signal.
 */
#include <QSignalSpy>
#include <QtTest>

#include "items/smeter.h"
#include "itemtestutil.h"

namespace {

// 200 × 100: one S unit is 10 pixels, the bars fill rows 75 to 98.
constexpr int meterWidth = 200;
constexpr int meterHeight = 100;
// Row 86 lies inside the bar rows 75 to 98, so a sample there hits the bar whenever the bar
// reaches that column.
constexpr int barRow = 86;
const QRgb background = qRgb(0x3c, 0x3c, 0x3c);

// Rssi, InLevel and PowerPeak have the values 0, 1 and 2, the same numbers as the meter modes that
// show them, and repaintOnlyWhenShown relies on this when it switches mode; PowerAverage does not
// match its mode.
enum Setter { Rssi, InLevel, PowerPeak, PowerAverage, Swr, NoRssi };

// Calls the SMeter setter that a Setter value names, so data rows can carry it as an int; InLevel
// truncates the value to int and NoRssi ignores it.
void set(SMeter& meter, int setter, double value)
{
    switch (setter) {
    case Rssi:
        meter.setRssi(value);
        break;
    case InLevel:
        meter.setInLevel(static_cast<int>(value));
        break;
    case PowerPeak:
        meter.setPowerPeak(value);
        break;
    case PowerAverage:
        meter.setPowerAverage(value);
        break;
    case Swr:
        meter.setSwr(value);
        break;
    case NoRssi:
        meter.clearRssi();
        break;
    }
}

} // namespace

class TestSMeter : public QObject {
    Q_OBJECT

private slots:
    void defaultsWrittenBack();
    void bar_data();
    void bar();
    void powerBars();
    void noReadingShowsNothing();
    void scales_data();
    void scales();
    void overloadBackground();
    void repaintOnlyWhenShown_data();
    void repaintOnlyWhenShown();
    void pressReportsItemPosition();
};

void TestSMeter::defaultsWrittenBack()
{
    TempSettings store;
    SMeter meter(&store.settings);
    const QList<QPair<QString, QString>> keys {
        { "display/colorSmeterBackground", "#3c3c3c" },
        { "display/colorSmeterBar", "#d0d000" },
        { "display/colorSmeterBarValue", "#d08000" },
        { "display/colorSmeterBarRed", "#ff0000" },
        { "display/colorSmeterTextLo", "#ffffff" },
        { "display/colorSmeterTextHi", "#ff0000" },
        { "display/colorSmeterText", "#ffffff" },
        { "display/colorPowerPeekBarValue", "#d08000" },
        { "display/colorPowerAvBarValue", "#f0f000" },
    };
    for (const auto& key : keys)
        QCOMPARE(store.settings.value(key.first).toString(), key.second);
    QCOMPARE(meter.boundingRect(), QRectF(0, 0, 100, 100));
}

void TestSMeter::bar_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("end"); // 0: no bar
    QTest::addColumn<QColor>("colour");

    const QColor rssiBar("#d0d000");
    const QColor levelBar("#d08000");
    const QColor red("#ff0000");
    // Mode 0 is RSSI and mode 1 is level. The RSSI rows put -127 dBm at pixel 0 and -73 dBm at 90,
    // so -100 dBm, 27 dB above the bottom, ends at 27 × 90 / 54 = 45; above S9, -13 dBm is 60 dB
    // over and ends at 190.
    QTest::newRow("S9 ends under the S9 tick") << 0 << -73.0 << 90 << rssiBar;
    QTest::newRow("-100 dBm") << 0 << -100.0 << 45 << rssiBar;
    QTest::newRow("S9+60") << 0 << -13.0 << 190 << rssiBar;
    QTest::newRow("beyond the scale fills the meter") << 0 << 0.0 << meterWidth << rssiBar;
    QTest::newRow("-127 dBm: no bar") << 0 << -127.0 << 0 << rssiBar;
    QTest::newRow("below -127 dBm: no bar") << 0 << -140.0 << 0 << rssiBar;
    // Level rows scale 32768 to the full 200 pixels: 16384 ends at 100, and 32767 × 200 / 32768 =
    // 199.99 ends at pixel 199, while full scale and beyond switch the bar to the red colour.
    QTest::newRow("half level") << 1 << 16384.0 << 100 << levelBar;
    QTest::newRow("just below full scale") << 1 << 32767.0 << 199 << levelBar;
    QTest::newRow("full scale turns red") << 1 << 32768.0 << meterWidth << red;
    QTest::newRow("beyond full scale") << 1 << 40000.0 << meterWidth << red;
    QTest::newRow("level 0: no bar") << 1 << 0.0 << 0 << levelBar;
}

void TestSMeter::bar()
{
    QFETCH(int, mode);
    QFETCH(double, value);
    QFETCH(int, end);
    QFETCH(QColor, colour);

    TempSettings store;
    SMeter meter(&store.settings);
    meter.setSize(meterWidth, meterHeight);
    meter.setMode(mode);
    set(meter, mode == 0 ? Rssi : InLevel, value);
    const QImage picture = renderItem(&meter);
    if (end == 0) {
        QCOMPARE(rgbAt(picture, 1, barRow), background);
        QCOMPARE(rgbAt(picture, 3, barRow), background);
        return;
    }
    // A bar must cover column 3 and its last column, end - 1; for a full-width bar, min caps that
    // sample at column 197, two pixels inside the right edge.
    QCOMPARE(rgbAt(picture, 3, barRow), colour.rgb());
    QCOMPARE(rgbAt(picture, std::min(end, meterWidth - 2) - 1, barRow), colour.rgb());
    // The column after the bar is checked only while it lies before the last column; rows ending
    // at 199 or 200 skip this check.
    if (end + 1 < meterWidth - 1)
        QVERIFY(rgbAt(picture, end + 1, barRow) != colour.rgb());
}

// Before the first report and after clearRssi(): an empty bar and no figure,
// the same picture both times; a reading in between shows both.
void TestSMeter::noReadingShowsNothing()
{
    TempSettings store;
    SMeter meter(&store.settings);
    meter.setSize(meterWidth, meterHeight);
    QVERIFY(!meter.hasRssi());
    const QImage fresh = renderItem(&meter);
    QCOMPARE(rgbAt(fresh, 1, barRow), background);
    QCOMPARE(rgbAt(fresh, 3, barRow), background);

    meter.setRssi(-73.0);
    QVERIFY(meter.hasRssi());
    const QImage reading = renderItem(&meter);
    QVERIFY(rgbAt(reading, 3, barRow) != background);
    // The left half of the top quarter, where the figure is drawn, must differ from the fresh
    // picture once a reading is shown.
    const QRect readout(0, 0, meterWidth / 2, meterHeight / 4);
    QVERIFY2(reading.copy(readout) != fresh.copy(readout), "the reading shows no figure");

    meter.clearRssi();
    QVERIFY(!meter.hasRssi());
    QCOMPARE(renderItem(&meter), fresh);
}

// The average bar sits higher and is drawn over the peak bar.
void TestSMeter::powerBars()
{
    TempSettings store;
    SMeter meter(&store.settings);
    meter.setSize(meterWidth, meterHeight);
    meter.setMode(SMeter::Power);
    meter.setPowerPeak(0.5);
    meter.setPowerAverage(0.25);
    const QImage picture = renderItem(&meter);
    const QRgb peak = qRgb(0xd0, 0x80, 0x00);
    const QRgb average = qRgb(0xf0, 0xf0, 0x00);
    // At x 40 the average colour reaches row 70 and the peak colour shows at row 90; at x 70 only
    // the peak reaches row 80 and nothing reaches row 65; at x 120 neither bar is drawn.
    QCOMPARE(rgbAt(picture, 40, 70), average);
    QCOMPARE(rgbAt(picture, 40, 90), peak);
    QCOMPARE(rgbAt(picture, 70, 80), peak);
    QCOMPARE(rgbAt(picture, 70, 65), background);
    QCOMPARE(rgbAt(picture, 120, 90), background);
}

void TestSMeter::scales_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("x");
    QTest::addColumn<QColor>("colour");

    const QColor white("#ffffff");
    const QColor red("#ff0000");
    const QColor none(background);
    // Samples are taken on row 60, above the bar rows, where only scale ticks or background can
    // show. Modes 2 and 3 are power and SWR; RSSI ticks above S9 use the red text colour.
    QTest::newRow("rssi: S3 tick") << 0 << 30 << white;
    QTest::newRow("rssi: +10 tick") << 0 << 100 << red;
    QTest::newRow("rssi: +20 tick") << 0 << 116 << red;
    QTest::newRow("rssi: no tick at 60 %") << 0 << 120 << none;
    QTest::newRow("level: 30 % tick") << 1 << 60 << white;
    QTest::newRow("level: no S3 tick") << 1 << 30 << none;
    QTest::newRow("power: 70 % tick") << 2 << 140 << white;
    QTest::newRow("swr: background only") << 3 << 60 << none;
    QTest::newRow("swr: no S3 tick") << 3 << 30 << none;
}

void TestSMeter::scales()
{
    QFETCH(int, mode);
    QFETCH(int, x);
    QFETCH(QColor, colour);

    TempSettings store;
    SMeter meter(&store.settings);
    meter.setSize(meterWidth, meterHeight);
    meter.setMode(mode);
    QCOMPARE(rgbAt(renderItem(&meter), x, 60), colour.rgb());
}

void TestSMeter::overloadBackground()
{
    TempSettings store;
    // The background is stored before construction so the meter reads it instead of writing its
    // default.
    store.settings.setValue("display/colorSmeterBackground", "#102030");
    SMeter meter(&store.settings);
    meter.setSize(meterWidth, meterHeight);
    QCOMPARE(rgbAt(renderItem(&meter), 150, 20), qRgb(0x10, 0x20, 0x30));
    meter.setOverload(true);
    // Overload replaces the stored background with its own colour, also after a switch to level
    // mode, and clearing it brings the stored colour back; column 150, row 20 lies right of the
    // readout area.
    QCOMPARE(rgbAt(renderItem(&meter), 150, 20), qRgb(0xf0, 0x3c, 0x3c));
    meter.setMode(SMeter::Level);
    QCOMPARE(rgbAt(renderItem(&meter), 150, 20), qRgb(0xf0, 0x3c, 0x3c));
    meter.setOverload(false);
    QCOMPARE(rgbAt(renderItem(&meter), 150, 20), qRgb(0x10, 0x20, 0x30));
}

void TestSMeter::repaintOnlyWhenShown_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("setter");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("repaint");

    QTest::newRow("rssi shown") << 0 << int(Rssi) << -73.0 << true;
    QTest::newRow("rssi while showing power") << 2 << int(Rssi) << -73.0 << false;
    // A new meter has no reading yet: clearing it changes nothing.
    QTest::newRow("no reading again") << 0 << int(NoRssi) << 0.0 << false;
    QTest::newRow("level shown") << 1 << int(InLevel) << 100.0 << true;
    QTest::newRow("level while showing rssi") << 0 << int(InLevel) << 100.0 << false;
    QTest::newRow("peak shown") << 2 << int(PowerPeak) << 0.5 << true;
    QTest::newRow("average shown") << 2 << int(PowerAverage) << 0.5 << true;
    QTest::newRow("average while showing level") << 1 << int(PowerAverage) << 0.5 << false;
    QTest::newRow("swr shown") << 3 << int(Swr) << 2.0 << true;
}

// The meter repaints when a shown value, the mode or the size changes, and
// painting itself asks for nothing more.
void TestSMeter::repaintOnlyWhenShown()
{
    QFETCH(int, mode);
    QFETCH(int, setter);
    QFETCH(double, value);
    QFETCH(bool, repaint);

    TempSettings store;
    QGraphicsScene scene;
    auto* meter = new SMeter(&store.settings);
    scene.addItem(meter);
    QSignalSpy changed(&scene, &QGraphicsScene::changed);
    meter->setSize(meterWidth, meterHeight);
    meter->setMode(mode);
    QTRY_VERIFY(!changed.isEmpty());

    QImage image(meterWidth, meterHeight, QImage::Format_ARGB32);
    QPainter painter(&image);
    scene.render(&painter);
    changed.clear();
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);

    set(*meter, setter, value);
    QCoreApplication::processEvents();
    // Exactly one emission when the current mode shows the value; none when the mode hides it or
    // nothing changed.
    QCOMPARE(changed.count(), repaint ? 1 : 0);

    // A later switch to the mode shows the stored value.
    if (!repaint && value != 0.0) {
        const QImage before = renderItem(meter);
        meter->setMode(setter == PowerAverage ? SMeter::Power : setter);
        QVERIFY(renderItem(meter) != before);
    }
}

void TestSMeter::pressReportsItemPosition()
{
    TempSettings store;
    auto* meter = new SMeter(&store.settings);
    ItemScene scene;
    scene.scene.addItem(meter);
    // Moving the item makes scene and item coordinates differ, so the expected 12 and 7 tell which
    // of them pressed carries.
    meter->setPos(30, 40);
    QVERIFY(scene.exposed());
    QSignalSpy spy(meter, &SMeter::pressed);
    scene.click(meter, QPointF(12, 7));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 12);
    QCOMPARE(spy.at(0).at(1).toInt(), 7);
}

QTEST_MAIN(TestSMeter)
#include "tst_smeter.moc"
