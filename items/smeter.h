#pragma once

#include <cmath>
#include <limits>

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QVector>

#include "items/sdrgraphicsitem.h"
#include "items/statictextline.h"

class QSettings;

// The bar meter: received signal strength on an S-unit scale with a dBm
// readout, the transmit input level, the transmit power (peak with the
// average over it), or only the background in SWR mode. The meter repaints
// when a shown value, the mode or the size changes.
class SMeter : public QObject, public SdrGraphicsItem {
    Q_OBJECT

public:
    enum Mode { Rssi = 0, Level = 1, Power = 2, Swr = 3 };
    static constexpr int fullScaleLevel = 32768;

    explicit SMeter(QSettings* settings);
    ~SMeter() override;

    QRectF boundingRect() const override;
    // The scale picture covers the whole rectangle.
    QPainterPath opaqueArea() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void setSize(int width, int height) override;

    int mode() const { return meterMode; }
    QColor backgroundColor() const { return background; }

signals:
    void pressed(int x, int y);

public slots:
    void setMode(int mode);
    void setRssi(double dbm);
    // No reading (before the first report, after a disconnect): an empty bar
    // and no figure, rather than a stale or invented one.
    void clearRssi();
    bool hasRssi() const { return !std::isnan(rssi); }
    void setInLevel(int v);
    void setPowerPeak(double f);
    void setPowerAverage(double f);
    void setSwr(double s);
    void setOverload(bool on);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void drawScalePixmap();
    void drawSUnitScale(QPainter* painter) const;
    // A bar from x = 1 to rightEnd between the rows top and bottom.
    void drawRssiReadout(QPainter* painter);
    void drawBar(QPainter* painter, double rightEnd, int top, int bottom, const QColor& colour) const;
    void setShownValue(double* field, double value, int shownInMode);

    QPixmap scalePixmap;
    QSettings* settings;
    QColor background;
    QColor barColor;
    QColor levelBarColor;
    QColor levelBarRedColor;
    QColor textLoColor;
    QColor textHiColor;
    QColor textColor;
    QColor powerPeakColor;
    QColor powerAvColor;
    int width = 100;
    int height = 100;
    // NaN while there is no reading.
    double rssi = std::numeric_limits<double>::quiet_NaN();
    double level = 0.0;
    double powerAverage = 0.0;
    double powerPeak = 0.0;
    double swr = 1.0;
    int meterMode = Rssi;
    QFont font;
    // The dBm readouts of whole numbers within +-200 dBm, each laid out the
    // first time it is shown (for the current size).
    QVector<StaticTextLine> rssiTexts;
};
