#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QObject>
#include <memory>

class QPixmap;
class QSettings;
struct LabelDescriptor;

// Read-only line "name: text". The text is the label table entry of the
// current value of the label's command, or a text the display gives it (the
// status line, a server's information line); either is taken when it is set,
// so painting reads only the label's own state.
class Label : public QObject, public QGraphicsItem {
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    Label(QSettings* settings, LabelDescriptor* descriptor);
    ~Label() override;

    // Shows the table entry of value v, or v itself as a number when v lies
    // outside the row.
    void setValue(int v);
    // Shows text after the name, whatever the value.
    void setText(const QString& text);
    QString shownText() const { return valueText; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void takeTableText();

    LabelDescriptor* descriptor;
    QSettings* settings;
    std::unique_ptr<QPixmap> background;
    QColor textColor;
    QColor nameColor;
    QString valueText;
    // The value is drawn as a number near the middle instead of a text.
    bool showsNumber = false;
};
