#include <QFontMetrics>
#include <QtTest>

#include "items/itemstyle.h"
#include "items/label.h"
#include "items/labeldescriptor.h"
#include "itemtestutil.h"

namespace {
constexpr int W = 400;
constexpr int H = 24;
} // namespace

class TestLabel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void valueText_data();
    void valueText();
    void givenTextReplacesTableText();
    void firstStartWritesEveryColourKey();

private:
    // Leftmost column holding the value text (pure green), or -1.
    static int valueTextStart(const QImage& image);
    static bool hasNameInk(const QImage& image);
    std::unique_ptr<TempSettings> store;
};

void TestLabel::init()
{
    store = std::make_unique<TempSettings>();
    // Pure colours keep the name and the value text apart in the image.
    store->settings.setValue("display/colorLabelName", "#ff0000");
    store->settings.setValue("display/colorLabelText", "#00ff00");
}

int TestLabel::valueTextStart(const QImage& image)
{
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > 160 && c.red() < 100)
                return x;
        }
    return -1;
}

bool TestLabel::hasNameInk(const QImage& image)
{
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 160 && c.green() < 100)
                return true;
        }
    return false;
}

void TestLabel::valueText_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("startsAfter"); // text whose advance is where the value text begins
    QTest::addColumn<int>("numberX"); // where a number begins instead; -1 for none

    const int nothing = -1;
    QTest::newRow("table text after name, colon and two blanks") << 1 << "Antenna:  " << nothing;
    QTest::newRow("empty table entry: name and colon only") << 3 << QString() << nothing;
    QTest::newRow("value beyond the row: number near the middle") << 40 << QString() << W / 2 - 4;
    QTest::newRow("negative value: number") << -1 << QString() << W / 2 - 4;
}

void TestLabel::valueText()
{
    QFETCH(int, value);
    QFETCH(QString, startsAfter);
    QFETCH(int, numberX);

    // The antenna row has entries 0 and 1 ("1", "2"); entry 3 is empty.
    LabelDescriptor descriptor;
    descriptor.name = "Antenna";
    descriptor.command = ANT;
    descriptor.value = value;
    descriptor.width = W;
    descriptor.height = H;
    Label label(&store->settings, &descriptor);
    const QImage image = renderItem(&label);

    QVERIFY(hasNameInk(image));
    const int start = valueTextStart(image);
    const int glyphBearing = 4; // ink starts a little right of the pen position
    if (!startsAfter.isEmpty()) {
        const int expected = QFontMetrics(itemFont(3 * H / 4)).horizontalAdvance(startsAfter);
        QVERIFY2(start >= expected && start <= expected + glyphBearing, qPrintable(QString::number(start)));
    } else if (numberX >= 0) {
        QVERIFY2(start >= numberX && start <= numberX + glyphBearing, qPrintable(QString::number(start)));
    } else {
        QCOMPARE(start, -1);
    }
}

void TestLabel::givenTextReplacesTableText()
{
    // The status line: CONNECT_INFO has no table texts; the display gives
    // the label its text, which the label keeps until the next value or text.
    LabelDescriptor descriptor;
    descriptor.name = "Server";
    descriptor.command = CONNECT_INFO;
    descriptor.width = W;
    descriptor.height = H;
    Label label(&store->settings, &descriptor);
    const QImage empty = renderItem(&label);
    QCOMPARE(valueTextStart(empty), -1);

    label.setText(QString::fromUtf8("connection lost, reconnecting in 4 s \u00e9"));
    const QImage withText = renderItem(&label);
    const int expected = QFontMetrics(itemFont(3 * H / 4)).horizontalAdvance("Server:  ");
    QVERIFY(valueTextStart(withText) >= expected && valueTextStart(withText) <= expected + 4);
    QCOMPARE(label.shownText(), QString::fromUtf8("connection lost, reconnecting in 4 s \u00e9"));

    // A value beyond the row is a number again, and a value inside it is the
    // (empty) table text.
    label.setValue(40);
    QCOMPARE(label.shownText(), QString("40"));
    label.setValue(3);
    QCOMPARE(renderItem(&label), empty);
}

void TestLabel::firstStartWritesEveryColourKey()
{
    TempSettings fresh;
    LabelDescriptor descriptor;
    descriptor.command = CONNECT_INFO;
    descriptor.width = W;
    descriptor.height = H;
    Label label(&fresh.settings, &descriptor);
    QCOMPARE(fresh.settings.value("display/colorLabelBackground1").toString(), QString("#282828"));
    QCOMPARE(fresh.settings.value("display/colorLabelBackground2").toString(), QString("#4b4b4b"));
    QCOMPARE(fresh.settings.value("display/colorLabelText").toString(), QString("#e0e0ff"));
    QCOMPARE(fresh.settings.value("display/colorLabelName").toString(), QString("#ffffff"));
    QCOMPARE(fresh.settings.allKeys().size(), 4);
    QCOMPARE(label.boundingRect(), QRectF(0, 0, W, H));
}

QTEST_MAIN(TestLabel)
#include "tst_label.moc"
