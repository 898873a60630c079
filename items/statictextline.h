#pragma once

#include <QStaticText>
#include <QString>

class QFont;
class QPainter;

// One line of text that is drawn again and again with the same font, laid
// out once. Laying out (shaping) a string costs several times more than
// drawing its glyphs, and the graph items repaint their labels with every
// spectrum frame. draw() sets the same pixels as QPainter::drawText(x, y,
// text) with that font and pen.
class StaticTextLine {
public:
    StaticTextLine() = default;
    StaticTextLine(const QString& text, const QFont& font);

    bool isEmpty() const { return staticText.text().isEmpty(); }
    QString text() const { return staticText.text(); }

    // The painter's font must be the font the line was made with, else the
    // text is laid out again on every call.
    void draw(QPainter* painter, int x, int baseline) const;

private:
    QStaticText staticText;
    qreal ascent = 0;
};
