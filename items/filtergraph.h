#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QRect>
#include <QVector>
#include <array>

#include "items/sdrgraphicsitem.h"
#include "items/statictextline.h"
#include "items/wheelaccumulator.h"

class QSettings;

// Transparent overlay on the spectrum graph: the frequency scale, the tuned
// frequency's line, the receive passband's shadow and the dB grid. It is
// also the tuning surface: a drag retunes by the dragged number of bins and
// each wheel notch steps by the tuning step, snapped to the step grid.
class FilterGraph : public QObject, public SdrGraphicsItem {
    Q_OBJECT

public:
    FilterGraph(QSettings* settings, int width, int height);
    ~FilterGraph() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void setSize(int width, int height) override;

    // Read access for the display and for tests.
    int centreFrequency() const { return centreHz; }
    int tunedFrequency() const { return tunedHz; }
    int lowOffset() const { return passbandLow; }
    int highOffset() const { return passbandHigh; }
    int fftSize() const { return bins; }
    int sampleRate() const { return spectrumRate; }
    // Bin of a frequency under the current centre, span and size.
    int bin(qint64 frequency) const;
    // The item's x of a frequency.
    int xOf(qint64 frequency) const { return bin(frequency) - xOffset; }
    // Hz between two labelled ticks of the frequency scale.
    int gridStep() const;

signals:
    void freqChanged(int freq);

public slots:
    void setFrequency(int f);
    void setFilter(int freq, int lo, int hi, int mode);
    void setSampleRate(int rate);
    void setFFTSize(int size);
    void setDisplayMode(int m);
    void setStep(int hz);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

private:
    void loadColours();
    void recomputeBins();
    void rebuildShadow();
    void updateScaleLabels();
    void drawScale(QPainter* painter);
    void drawGrid(QPainter* painter);

    // The labels are laid out when the picture they belong to changes, not
    // with every frame: the scale's on a retune or resize, the rest once.
    struct ScaleLabel {
        int x = 0;
        StaticTextLine text;
    };
    struct ScaleKey {
        int centreFrequency = -1;
        int sampleRate = 0;
        int fftSize = 0;
        int xOffset = 0;
        int width = 0;
        bool operator==(const ScaleKey& other) const;
    };
    QFont font;
    StaticTextLine revisionText;
    std::array<StaticTextLine, 17> levelTexts; // "-0 dBm" to "-160 dBm"
    QVector<ScaleLabel> scaleLabels;
    ScaleKey scaleKey;

    // Only the visible part of the passband: with a narrow span a wide
    // filter covers far more bins than the item has pixels. It is filled
    // with the translucent colour, which blends exactly as a picture filled
    // with that colour would, without reading the picture.
    QRect shadow;
    QSettings* settings;
    int xOffset = 0;
    int tunedX = 0;
    int edgeLowX = 0;
    int edgeHighX = 0;
    int width;
    int height;
    int spectrumRate = 1000000;
    int tunedHz = 0;
    int centreHz = 7000000;
    int passbandLow = 0;
    int passbandHigh = 0;
    int bins = 1024;
    int displayMode = 0;
    int step = 100;
    QColor freqColor;
    QColor gridColor;
    QColor shadowColor;
    int lineScale = 2;
    int shadowAlpha = 80;
    int dragStartFrequency = 0;
    int dragStartX = 0;
    WheelAccumulator wheel;
};
