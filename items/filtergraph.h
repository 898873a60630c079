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
    int centreFrequency() const { return m_centreFrequency; }
    int tunedFrequency() const { return m_tunedFrequency; }
    int lowOffset() const { return m_lowOffset; }
    int highOffset() const { return m_highOffset; }
    int fftSize() const { return m_fftSize; }
    int sampleRate() const { return m_sampleRate; }
    // Bin of a frequency under the current centre, span and size.
    int bin(qint64 frequency) const;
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
    QFont m_font;
    StaticTextLine m_revisionText;
    std::array<StaticTextLine, 17> m_levelTexts; // "-0 dBm" to "-160 dBm"
    QVector<ScaleLabel> m_scaleLabels;
    ScaleKey m_scaleKey;

    // Only the visible part of the passband: with a narrow span a wide
    // filter covers far more bins than the item has pixels. It is filled
    // with the translucent colour, which blends exactly as a picture filled
    // with that colour would, without reading the picture.
    QRect m_shadow;
    QSettings* m_settings;
    int m_xOffset = 0;
    int m_tunedX = 0;
    int m_edgeLowX = 0;
    int m_edgeHighX = 0;
    int m_width;
    int m_height;
    int m_sampleRate = 1000000;
    int m_tunedFrequency = 0;
    int m_centreFrequency = 7000000;
    int m_lowOffset = 0;
    int m_highOffset = 0;
    int m_fftSize = 1024;
    int m_displayMode = 0;
    int m_step = 100;
    QColor m_freqColor;
    QColor m_gridColor;
    QColor m_shadowColor;
    int m_lineScale = 2;
    int m_shadowAlpha = 80;
    int m_dragStartFrequency = 0;
    int m_dragStartX = 0;
    WheelAccumulator m_wheel;
};
