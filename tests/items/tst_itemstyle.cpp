/*
 * Checks the helpers from itemstyle.h: readColorSetting, which writes its default for an absent
 * key and keeps unparsable stored text while warning, itemFont, and paintGradientRect over a
 * pixmap. init gives each test a fresh INI file in its own temporary directory, and cleanup
 * removes both.
 */
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "items/itemstyle.h"

class TestItemStyle : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void colourSetting_data();
    void colourSetting();
    void fontFamilyAndSize();
    void gradientBackground();

private:
    QTemporaryDir* dir = nullptr;
    QSettings* settings = nullptr;
};

void TestItemStyle::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    // A file inside the temporary directory, so each test begins with an empty store.
    settings = new QSettings(dir->filePath("orvo.conf"), QSettings::IniFormat);
}

void TestItemStyle::cleanup()
{
    // The settings go first, since QSettings may write its file when destroyed, before the
    // directory is removed.
    delete settings;
    delete dir;
}

void TestItemStyle::colourSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QRgb>("rgb");

    QTest::newRow("absent: default written back") << QVariant() << "#282828" << true << qRgb(0x28, 0x28, 0x28);
    QTest::newRow("stored value wins") << QVariant("#123456") << "#123456" << true << qRgb(0x12, 0x34, 0x56);
    QTest::newRow("unparsable text kept, colour invalid") << QVariant("nonsense") << "nonsense" << false << QRgb(0);
}

void TestItemStyle::colourSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, expectedText);
    QFETCH(bool, valid);
    QFETCH(QRgb, rgb);

    const QString key = "display/colorButtonBackground1";
    // The absent row leaves the key unset, so the default must be written back.
    if (stored.isValid())
        settings->setValue(key, stored);

    if (!valid) {
        // The unparsable row must log exactly this warning, quoting key and text.
        QTest::ignoreMessage(QtWarningMsg,
            qPrintable(QString("settings: %1 holds \"%2\", which is not a colour").arg(key, expectedText)));
    }
    const QColor colour = readColorSetting(settings, key, "#282828");
    QCOMPARE(colour.isValid(), valid);
    if (valid)
        QCOMPARE(colour.rgb(), rgb);
    // Syncing and reading the file again shows what reached disk, not only the in-memory value.
    settings->sync();
    QSettings reread(settings->fileName(), QSettings::IniFormat);
    QCOMPARE(reread.value(key).toString(), expectedText);
}

void TestItemStyle::fontFamilyAndSize()
{
    const QFont font = itemFont(16);
    QCOMPARE(font.family(), QString("Monospace"));
    QCOMPARE(font.pixelSize(), 16);
    QCOMPARE(font.weight(), int(QFont::Normal));
    QVERIFY(!font.italic());
    // An item not yet sized asks for size 0; QFont would warn and ignore it.
    QCOMPARE(itemFont(0).pixelSize(), 1);
}

// Fills with green first, so pixels the helper leaves alone would show.
void TestItemStyle::gradientBackground()
{
    QPixmap pixmap(40, 20);
    pixmap.fill(Qt::green);
    paintGradientRect(&pixmap, QPointF(20, 5), QPointF(40, 15), Qt::red, Qt::blue);
    const QImage image = pixmap.toImage();
    // The default pen outlines pixmap.rect(); its right and bottom edges fall just outside.
    QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(39, 19), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(5, 5), qRgb(255, 0, 0)); // before the gradient start: colour 0 padded
    QCOMPARE(image.pixel(38, 18), qRgb(0, 0, 255)); // beyond the stop: colour 1

    QPixmap empty;
    paintGradientRect(&empty, QPointF(0, 0), QPointF(1, 1), Qt::red, Qt::blue); // no painter warning, no crash
    QVERIFY(empty.isNull());
}

QTEST_MAIN(TestItemStyle)
#include "tst_itemstyle.moc"
