#include <QtTest>

#include <QGraphicsScene>
#include <QGraphicsView>

#include "items/decodelabels.h"

namespace {
// 10 Hz a pixel from 14.074 MHz.
constexpr qint64 Left = 14074000;
int xOf(qint64 hz)
{
    return int((hz - Left) / 10);
}
constexpr qint64 Slot = 1797517800000LL;
constexpr qint64 SlotMs = 15000;
} // namespace

class TestDecodeLabels : public QObject {
    Q_OBJECT

private slots:
    void placement();
    void olderSlotsFadeAndGo();
    void tapTunes();
};

// Apart they share the top row at their frequency; close together they
// stack; with no row left the label is left out, never drawn over another.
void TestDecodeLabels::placement()
{
    DecodeLabels labels(xOf);
    labels.setSize(800, 200);
    labels.add(14075000, "K1ABC", Slot);
    labels.add(14077000, "W9XYZ", Slot);
    QCOMPARE(int(labels.placed().size()), 2);
    for (const DecodeLabels::Placed& p : labels.placed()) {
        QCOMPARE(p.rect.top(), 0);
        QVERIFY(std::abs(p.rect.center().x() - xOf(p.rfHz)) <= 1);
    }
    for (int i = 0; i < DecodeLabels::Rows + 2; ++i)
        labels.add(14075010 + i, QString("N%1ZZ").arg(i), Slot);
    QCOMPARE(int(labels.placed().size()), 2 + DecodeLabels::Rows - 1);
    for (size_t i = 0; i < labels.placed().size(); ++i)
        for (size_t j = i + 1; j < labels.placed().size(); ++j)
            QVERIFY(!labels.placed()[i].rect.intersects(labels.placed()[j].rect));
    // A label off the scale is not drawn; a long message is shortened.
    labels.add(14200000, "FARAWAY", Slot);
    labels.add(14079000, "ABCDEFGHIJKLMNOP", Slot);
    QCOMPARE(labels.placed().back().text.size(), DecodeLabels::MaxLabelLength);
}

void TestDecodeLabels::olderSlotsFadeAndGo()
{
    DecodeLabels labels(xOf);
    labels.setSize(800, 200);
    for (int s = 0; s < DecodeLabels::KeptSlots + 1; ++s)
        labels.add(14075000, QString("S%1AA").arg(s), Slot + s * SlotMs);
    QCOMPARE(int(labels.placed().size()), DecodeLabels::Rows);
    // The newest slot on top, at full strength; the oldest is gone.
    QCOMPARE(labels.placed().front().text, QString("S%1AA").arg(DecodeLabels::KeptSlots));
    QCOMPARE(labels.placed().front().age, 0);
    QCOMPARE(labels.placed().back().age, DecodeLabels::KeptSlots - 1);
    for (const DecodeLabels::Placed& p : labels.placed())
        QVERIFY(p.text != "S0AA");
}

void TestDecodeLabels::tapTunes()
{
    QGraphicsScene scene(0, 0, 800, 200);
    auto* labels = new DecodeLabels(xOf);
    scene.addItem(labels);
    labels->setSize(800, 200);
    labels->add(14075000, "K1ABC", Slot);
    QGraphicsView view(&scene);
    view.setFixedSize(820, 220);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy tune(labels, &DecodeLabels::tune);
    const QPoint on = view.mapFromScene(labels->placed().front().rect.center());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, on);
    QCOMPARE(tune.count(), 1);
    QCOMPARE(tune.first().first().toInt(), 14075000);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(QPointF(500, 5)));
    QCOMPARE(tune.count(), 1);
}

QTEST_MAIN(TestDecodeLabels)
#include "tst_decodelabels.moc"
