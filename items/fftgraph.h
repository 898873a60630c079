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
    int fftSize() const { return bins; }
    int displayMode() const { return mode; }
    int xOffset() const { return offsetBins; }
    double maxTraceAt(int bin) const { return maxTrace[bin]; }
    double averageTraceAt(int bin) const { return averageTrace[bin]; }
    double levelAt(int bin) const { return levels[bin]; }
    double waterfallMin() const { return rangeMin; }
    double waterfallMax() const { return rangeMax; }
    QColor colourAt(int index) const { return colourMap[index]; }
    // Index into the colour map for a level in dB.
    int colourIndex(double level) const;
    // The waterfall history as the user sees it: row 0 is the newest frame.
    QImage waterfallImage() const;

public slots:
    void fftDataReady(QByteArray& data);
    // A frame whose bins outside measuredFirst to measuredEnd (exclusive)
    // hold no measurement: they are drawn as background, in the spectrum and
    // in the waterfall row.
    void fftDataReady(QByteArray& data, int measuredFirst, int measuredEnd);
    void setMin(int v);
    void setMax(int v);
    // The latest frame's statistics (not the colour range, which setMin and
    // setMax set): the least average of the central bins and the largest
    // average of all bins, in whole dB.
    int frameMinimum() const;
    int frameMaximum() const;
    void setDisplayMode(int mode);
    void setFFTSize(int size);
    // Takes the colour range from the next waterfall row's statistics, once.
    void requestAutomaticBalance();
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

    double maxTrace[maxBins];
    double averageTrace[maxBins];
    double levels[maxBins];
    QColor colourMap[colourCount];
    // The colour of each input byte (level −byte dB) under the current colour
    // range and scheme, so a waterfall row costs one lookup per bin.
    QRgb byteColour[colourCount];
    QImage spectrumImage;
    // Ring of waterfall rows: newestRow holds the newest frame, the rows
    // below it (wrapping at the bottom) hold older ones.
    QImage waterfallRows;
    // The visible columns of the ring, row for row, in an image of their own:
    // the ring's rows are fftSize pixels apart, so the blit of a few hundred
    // columns out of them touched a new page with every row and kept little
    // in the cache from frame to frame; contiguous rows copy about twice as
    // fast.
    QImage visibleWaterfall;
    int newestRow = 0;
    QSettings* settings;
    int offsetBins = 0;
    int bins = 1024;
    // The measured bins of the latest frame, within 0 to bins.
    int measuredFirst = 0;
    int measuredEnd = 1024;
    int width;
    int height;
    double colourOffset = 3.0;
    double colourScale = 40.0;
    int mode = 0;
    double frameMin = -1.5;
    double frameMax = -0.5;
    double rangeMin = -1.5;
    double rangeMax = -0.5;
    bool autoBalance = false;
    int averageTimeMax = 64;
    int averageTime = 16;
    QColor minMaxColor;
    QColor maxColor;
    QColor averageColor;
    QColor backgroundColor;
    int lineScale = 2;
    // Scratch space for the traces and bars, sized once.
    QPoint tracePoints[maxBins];
    int barTop[maxBins];
    QRgb barColour[maxBins];
};
