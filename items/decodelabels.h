#pragma once

#include <functional>
#include <vector>

#include <QFont>
#include <QObject>
#include <QRect>
#include <QString>

#include "items/sdrgraphicsitem.h"

// The callsigns the decoders found, each at its RF frequency along the top
// of the spectrum: the newest slot bright, older ones fading out; labels
// that would overlap stack in rows below one another, and what finds no
// room is left out rather than drawn over another. Tapping a label asks to
// tune there.
class DecodeLabels : public QObject, public SdrGraphicsItem {
    Q_OBJECT

public:
    // Slots kept on the screen, the newest included.
    static constexpr int KeptSlots = 4;
    static constexpr int Rows = 4;
    static constexpr int MaxLabelLength = 10;

    struct Placed {
        QRect rect;
        QString text;
        qint64 rfHz = 0;
        // 0 for the newest slot, 1 the one before, ...
        int age = 0;
    };

    // xOf: the item's x of an RF frequency, as the frequency scale draws it.
    explicit DecodeLabels(std::function<int(qint64)> xOf);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void setSize(int width, int height) override;

    // One decode of the slot starting at slotStartMs (UTC).
    void add(qint64 rfHz, const QString& text, qint64 slotStartMs);
    // The scale moved (retune, span, size): the labels follow it.
    void relayout();
    void clear();
    const std::vector<Placed>& placed() const { return shown; }

signals:
    void tune(int hz);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    struct Entry {
        qint64 rfHz;
        QString text;
        qint64 slotStartMs;
    };

    std::function<int(qint64)> xOf;
    std::vector<Entry> entries;
    std::vector<Placed> shown;
    QFont font;
    int width = 0;
    int height = 0;
    int rowHeight = 14;
};
