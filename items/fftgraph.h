#pragma once

#include <QColor>
#include <QImage>
#include <QObject>

#include "core/radiolimits.h"
#include "items/sdrgraphicsitem.h"

class QByteArray;
class QSettings;

// The picture behind the frequency scale: a scrolling waterfall, a spectrum
// plot with a slowly rising max trace, an average trace and the frame's
// minimum and maximum, or both at once. Frames arrive 20 times a second with
// up to MaxFFTSize bins, so the per-frame path works on member arrays only and
// writes the newest waterfall row straight into its scan line.
class FFTGraph : public QObject, public SdrGraphicsItem {
    Q_OBJECT

public:
    static constexpr int maxBins = MaxFFTSize;
    static constexpr int colourCount = 256;

    FFTGraph(QSettings* settings, int width, int height);
    ~FFTGraph() override;

    QRectF boundingRect() const override;
    // The whole rectangle while the visible bins span its width.
    QPainterPath opaqueArea() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void setSize(int width, int height) override;

    // Read access for the display and for tests.
    int fftSize() const { return m_fftSize; }
    int displayMode() const { return m_displayMode; }
    int xOffset() const { return m_xOffset; }
    double maxTraceAt(int bin) const { return m_maxTrace[bin]; }
    double averageTraceAt(int bin) const { return m_averageTrace[bin]; }
    double levelAt(int bin) const { return m_levels[bin]; }
    double waterfallMin() const { return m_waterfallMin; }
    double waterfallMax() const { return m_waterfallMax; }
    QColor colourAt(int index) const { return m_colourMap[index]; }
    // Index into the colour map for a level in dB.
    int colourIndex(double level) const;
    // The waterfall history as the user sees it: row 0 is the newest frame.
    QImage waterfallImage() const;

public slots:
    void fftDataReady(QByteArray& data);
    void setMin(int v);
    void setMax(int v);
    int getMin() const;
    int getMax() const;
    void setDisplayMode(int mode);
    void setFFTSize(int size);
    void setAutomaticCB();
    void settingsChanged(int scheme);
    void scrollVert(int dx);

private:
    void updateStatistics(const QByteArray& data);
    void addWaterfallRow(const QByteArray& data);
    void applyAutomaticBalance();
    void drawSpectrum(bool withMinMax);
    void fillRow(int y, QRgb colour);
    void drawBars();
    void rebuildByteColours();
    void newImages(const QColor& fill);
    int firstVisibleBin() const;
    int endVisibleBin() const;
    void drawWaterfall(QPainter* painter, int top) const;
    void copyVisibleColumns();

    double m_maxTrace[maxBins];
    double m_averageTrace[maxBins];
    double m_levels[maxBins];
    QColor m_colourMap[colourCount];
    // The colour of each input byte (level −byte dB) under the current colour
    // range and scheme, so a waterfall row costs one lookup per bin.
    QRgb m_byteColour[colourCount];
    QImage m_spectrumImage;
    // Ring of waterfall rows: m_newestRow holds the newest frame, the rows
    // below it (wrapping at the bottom) hold older ones.
    QImage m_waterfallImage;
    // The visible columns of the ring, row for row, in an image of their own:
    // the ring's rows are fftSize pixels apart, so the blit of a few hundred
    // columns out of them touched a new page with every row and kept little
    // in the cache from frame to frame; contiguous rows copy about twice as
    // fast.
    QImage m_visibleWaterfall;
    int m_newestRow = 0;
    QSettings* m_settings;
    int m_xOffset = 0;
    int m_fftSize = 1024;
    int m_width;
    int m_height;
    double m_colourOffset = 3.0;
    double m_colourScale = 40.0;
    int m_displayMode = 0;
    double m_frameMin = -1.5;
    double m_frameMax = -0.5;
    double m_waterfallMin = -1.5;
    double m_waterfallMax = -0.5;
    bool m_autoBalance = false;
    int m_averageTimeMax = 64;
    int m_averageTime = 16;
    QColor m_minMaxColor;
    QColor m_maxColor;
    QColor m_averageColor;
    QColor m_backgroundColor;
    int m_lineScale = 2;
    // Scratch space for the traces and bars, sized once.
    QPoint m_tracePoints[maxBins];
    int m_barTop[maxBins];
    QRgb m_barColour[maxBins];
};
