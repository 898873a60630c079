#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "items/itemstyle.h"
#include "items/smeter.h"
#include "items/statictextline.h"

// Labels laid out once must look exactly like text drawn the plain way:
// the graph items switched to them for speed, not for a different look.
class TestStaticTextLine : public QObject {
    Q_OBJECT

private slots:
    void drawsTheSamePixelsAsDrawText_data();
    void drawsTheSamePixelsAsDrawText();
    void meterReadoutMatchesEveryValue();

private:
    static QImage noise(int width, int height);
};

QImage TestStaticTextLine::noise(int width, int height)
{
    // Text is blended with what lies beneath, so a busy background shows
    // any difference in coverage or position.
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

void TestStaticTextLine::drawsTheSamePixelsAsDrawText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QPoint>("baseline");
    QTest::newRow("scale label") << "14120" << 16 << QPoint(3, 17);
    QTest::newRow("grid label at the top edge") << "-0 dBm" << 16 << QPoint(0, 0);
    QTest::newRow("grid label") << "-100 dBm" << 16 << QPoint(0, 200);
    QTest::newRow("revision at the bottom") << "SVN 396M" << 16 << QPoint(0, 40);
    QTest::newRow("small meter readout") << "-73 dBm" << 9 << QPoint(10, 11);
    QTest::newRow("large meter readout") << "  0 dBm" << 20 << QPoint(10, 24);
    QTest::newRow("partly left of the picture") << "7074" << 13 << QPoint(-12, 30);
    QTest::newRow("descenders and symbols") << "Wj@+60" << 11 << QPoint(5, 33);
}

void TestStaticTextLine::drawsTheSamePixelsAsDrawText()
{
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(QPoint, baseline);
    const QFont font = itemFont(pixelSize);
    const QColor pen(200, 180, 40);

    QImage expected = noise(160, 48);
    QImage actual = expected;
    {
        QPainter painter(&expected);
        painter.setFont(font);
        painter.setPen(pen);
        painter.drawText(baseline.x(), baseline.y(), text);
    }
    {
        QPainter painter(&actual);
        painter.setFont(font);
        painter.setPen(pen);
        StaticTextLine(text, font).draw(&painter, baseline.x(), baseline.y());
    }
    QVERIFY(actual == expected);
}

void TestStaticTextLine::meterReadoutMatchesEveryValue()
{
    // The meter keeps one laid-out readout per whole dBm value; values
    // that are not whole or beyond the kept range are drawn directly. Each must show its own number, also after the
    // others.
    QTemporaryDir dir;
    QSettings settings(dir.filePath("meter.ini"), QSettings::IniFormat);
    SMeter meter(&settings);
    meter.setSize(130, 50);
    const double values[] = { -73, 0, -5, -0.0, 0, -0.4, -73.4, -73, 200, 201, -200, -201, -5, -73 };
    for (double value : values) {
        meter.setRssi(value);
        QImage image = noise(130, 50);
        QImage expected = image;
        {
            QPainter painter(&image);
            meter.paint(&painter, nullptr, nullptr);
        }
        {
            // A new meter that has shown only this value: what a meter
            // shows must not depend on the values it showed before.
            SMeter reference(&settings);
            reference.setSize(130, 50);
            // A meter ignores a value equal to the one it shows (and 0 equals
            // -0), so the reference steps away first.
            reference.setRssi(value - 1);
            reference.setRssi(value);
            QPainter painter(&expected);
            reference.paint(&painter, nullptr, nullptr);
        }
        QVERIFY2(image == expected, qPrintable(QString::number(value)));
    }
}

QTEST_MAIN(TestStaticTextLine)
#include "tst_statictextline.moc"
