#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QObject>
#include <memory>

class QPixmap;
class QSettings;
struct LabelDescriptor;

// Read-only line "name: text", where the text is the label table entry of
// the current value of the label's command.
class Label : public QObject, public QGraphicsItem {
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    Label(QSettings* settings, LabelDescriptor* descriptor);
    ~Label() override;

    void setValue(int v);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    LabelDescriptor* descriptor;
    QSettings* settings;
    std::unique_ptr<QPixmap> background;
    QColor textColor;
    QColor nameColor;
};
