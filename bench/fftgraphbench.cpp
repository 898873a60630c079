// One spectrum frame through the graph: the statistics and the new waterfall
// row, the same with the repaint of a 1280 x 480 view, and a spectrum-mode
// frame, each next to the straightforward way of drawing the same picture.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>

#include "benchrunner.h"
#include "items/fftgraph.h"

namespace {

// The window size that both graphs draw into.
constexpr int viewWidth = 1280;
constexpr int viewHeight = 480;
// Frames cycle through this many variants, so consecutive inputs differ.
constexpr int frameVariants = 16;
// The state store's default waterfall range.
constexpr int waterfallMin = -140;
constexpr int waterfallMax = -20;

// The display modes as given to FFTGraph::setDisplayMode and to StraightforwardGraph.
enum Mode { Water = 0, Fft = 1 };

// A noise floor near −110 dB with a few carriers, different in every frame
// so that the traces keep moving.
const std::vector<QByteArray>& frames(int bins)
{
    // 4096 bins use one slot and every other count shares the other, which works while only 4096
    // and 1024 are run.
    static std::vector<QByteArray> cache[2];
    std::vector<QByteArray>& list = cache[bins == 4096 ? 1 : 0];
    if (list.empty()) {
        // Seeded with the bin count, so every run sees the same frames.
        std::mt19937 random(static_cast<unsigned>(bins));
        // Bytes hold the level negated: a mean of 110 is read as −110 dB, with a spread of 4.
        std::normal_distribution<double> noise(110.0, 4.0);
        for (int f = 0; f < frameVariants; ++f) {
            QByteArray frame(bins, Qt::Uninitialized);
            for (int i = 0; i < bins; ++i)
                frame[i] = static_cast<char>(std::clamp(static_cast<int>(noise(random)), 0, 255));
            for (int carrier = 1; carrier < 8; ++carrier)
                frame[carrier * bins / 8] = static_cast<char>(40 + 5 * carrier);
            list.push_back(frame);
        }
    }
    return list;
}

QSettings& benchSettings()
{
    // Both are static, so the settings file stays in a temporary folder for the whole run and the
    // user's settings are not touched.
    static QTemporaryDir dir;
    static QSettings settings(dir.filePath("orvo.ini"), QSettings::IniFormat);
    return settings;
}

// The colour map the display starts with, taken from the item so that both
// paths draw the same colours.
QColor startColour(int i)
{
    // Built once, on first use, only to read its colours.
    static const FFTGraph palette(&benchSettings(), viewWidth, viewHeight);
    return palette.colourAt(i);
}

// The graph as it is first written: per-bin statistics in one loop, the
// waterfall scrolled in its pixmap and its new row drawn point by point, the
// spectrum drawn segment by segment over the full width, and the visible part
// of the pixmap drawn into the view.
class StraightforwardGraph {
public:
    // xOffset centres the bins in the view: (4096 − 1280) / 2 = 1408 pixels are hidden on the
    // left.
    StraightforwardGraph(int fftSize, int width, int height, int mode)
        : fftSize(fftSize)
        , width(width)
        , height(height)
        , mode(mode)
        , xOffset((fftSize - width) / 2)
        , waterfall(fftSize, height)
        , spectrum(fftSize, height)
    {
        waterfall.fill(Qt::black);
        spectrum.fill(Qt::black);
        for (int i = 0; i < 256; ++i)
            colourMap[i] = startColour(i);
        colourOffset = waterfallMin;
        // 256 colours over 120 dB, about 2.13 steps per dB.
        colourScale = 256.0 / (waterfallMax - waterfallMin);
        std::fill(std::begin(maxTrace), std::end(maxTrace), 0.0);
        std::fill(std::begin(averageTrace), std::end(averageTrace), 0.0);
    }

    void fftDataReady(const QByteArray& data)
    {
        frameMin = 0.0;
        // The minimum starts at 0 dB and the maximum at −100 dB, so each moves only when an
        // average passes it.
        frameMax = -100.0;
        for (int i = 0; i < fftSize; ++i) {
            // Bins past the frame's end read as 0 dB.
            const double x = i < data.size() ? -static_cast<double>(static_cast<uchar>(data[i])) : 0.0;
            levels[i] = x;
            // Moves towards the new level by 1/64 per frame, starting from the lower of the old
            // peak and the new level.
            maxTrace[i] = ((averageTimeMax - 1) * std::min(maxTrace[i], x) + x) / averageTimeMax;
            // A zero average means unset, so the first frame seeds it instead of being averaged in
            // from 0.
            if (averageTrace[i] == 0.0)
                averageTrace[i] = x;
            else
                averageTrace[i] = ((averageTime - 1) * averageTrace[i] + x) / averageTime;
            // The minimum leaves out the outer eighth on each side; the maximum covers every bin.
            if (fftSize / 8 < i && i < (7 * fftSize) / 8)
                frameMin = std::min(frameMin, averageTrace[i]);
            frameMax = std::max(frameMax, averageTrace[i]);
        }
        if (mode == Water)
            waterfallRow();
        else
            spectrumPlot();
    }

    // The whole pixmap is drawn, shifted so that its centre lies in the view.
    void paint(QPainter* painter) const { painter->drawPixmap(-xOffset, 0, mode == Water ? waterfall : spectrum); }

private:
    // For example, −80 dB gives (−80 + 140) × 2.13 ≈ 128; levels below −140 map to 0 and levels
    // above −20 to 255.
    int colourIndex(double level) const
    {
        const double v = (level - colourOffset) * colourScale;
        if (v > 255)
            return 255;
        if (v < 0)
            return 0;
        return static_cast<int>(v);
    }

    void waterfallRow()
    {
        // Older rows move down one pixel and the new row goes at the top.
        waterfall.scroll(0, 1, waterfall.rect());
        QPainter painter(&waterfall);
        // One pen change and one point per bin, all of them, whether visible or not.
        for (int j = 0; j < fftSize; ++j) {
            painter.setPen(colourMap[colourIndex(levels[j])]);
            painter.drawPoint(j, 0);
        }
    }

    void spectrumPlot()
    {
        // Two pixels per dB: −110 dB lands at y = 220.
        constexpr int lineScale = 2;
        QPainter painter(&spectrum);
        // Cleared every frame, since the whole spectrum is redrawn.
        painter.fillRect(spectrum.rect(), background);
        const auto trace = [&](const double* values, const QColor& colour) {
            painter.setPen(colour);
            // fftSize − 1 segments per trace, across the full pixmap width.
            for (int j = 1; j < fftSize; ++j)
                painter.drawLine(
                    j - 1, static_cast<int>(-values[j - 1] * lineScale), j, static_cast<int>(-values[j] * lineScale));
        };
        trace(maxTrace, maxColor);
        trace(averageTrace, averageColor);
        painter.setPen(minMaxColor);
        const int minY = static_cast<int>(-frameMin * lineScale);
        const int maxY = static_cast<int>(-frameMax * lineScale);
        // Horizontal lines at the frame's minimum and maximum average.
        painter.drawLine(0, minY, fftSize, minY);
        painter.drawLine(0, maxY, fftSize, maxY);
    }

    int fftSize;
    int width;
    int height;
    int mode;
    int xOffset;
    int averageTimeMax = 64;
    int averageTime = 16;
    double colourOffset;
    double colourScale;
    double frameMin = 0.0;
    double frameMax = 0.0;
    double maxTrace[4096];
    double averageTrace[4096];
    double levels[4096];
    QColor colourMap[256];
    QColor background { "#000000" };
    QColor maxColor { "#d11346" };
    QColor averageColor { "#09f088" };
    QColor minMaxColor { "#d0d000" };
    QPixmap waterfall;
    QPixmap spectrum;
};

std::unique_ptr<FFTGraph> makeGraph(int fftSize, int mode)
{
    // Every benchmark configures its graph the same way: view size, bins, mode and the default
    // waterfall range.
    auto graph = std::make_unique<FFTGraph>(&benchSettings(), 0, 0);
    graph->setSize(viewWidth, viewHeight);
    graph->setFFTSize(fftSize);
    graph->setDisplayMode(mode);
    graph->setMin(waterfallMin);
    graph->setMax(waterfallMax);
    return graph;
}

// Where the view's repaint lands: a window-sized image in the screen's format.
QImage viewImage()
{
    QImage image(viewWidth, viewHeight, QImage::Format_RGB32);
    // Filled once; each repaint draws over it.
    image.fill(Qt::black);
    return image;
}

void paintOurs(FFTGraph& graph, QImage& target)
{
    QPainter painter(&target);
    QStyleOptionGraphicsItem option;
    graph.paint(&painter, &option, nullptr);
}

void paintStraightforward(const StraightforwardGraph& graph, QImage& target)
{
    QPainter painter(&target);
    graph.paint(&painter);
}

void setFrameCounters(benchmark::State& state, int bins)
{
    // One item per bin per frame, so the 1024-bin and 4096-bin rates compare directly.
    state.SetItemsProcessed(state.iterations() * bins);
}

// Statistics and the new waterfall row, no repaint.
void waterfallDataOurs(benchmark::State& state)
{
    const int bins = static_cast<int>(state.range(0));
    auto graph = makeGraph(bins, Water);
    std::vector<QByteArray> input = frames(bins);
    size_t next = 0;
    for (auto _ : state) {
        graph->fftDataReady(input[next]);
        // Cycles through the 16 variants.
        next = (next + 1) % input.size();
    }
    setFrameCounters(state, bins);
}

void waterfallDataStraightforward(benchmark::State& state)
{
    const int bins = static_cast<int>(state.range(0));
    auto graph = std::make_unique<StraightforwardGraph>(bins, viewWidth, viewHeight, Water);
    const std::vector<QByteArray>& input = frames(bins);
    size_t next = 0;
    for (auto _ : state) {
        graph->fftDataReady(input[next]);
        next = (next + 1) % input.size();
    }
    setFrameCounters(state, bins);
}

// Each runs with 4096 and with 1024 bins, timed in microseconds.
BENCHMARK(waterfallDataOurs)->Arg(4096)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(waterfallDataStraightforward)->Arg(4096)->Arg(1024)->Unit(benchmark::kMicrosecond);

// A frame as the user sees it: data path, then the view repainted.
void frameOurs(benchmark::State& state, int mode)
{
    // Whole frames use 4096 bins only.
    constexpr int bins = 4096;
    auto graph = makeGraph(bins, mode);
    std::vector<QByteArray> input = frames(bins);
    QImage target = viewImage();
    size_t next = 0;
    for (auto _ : state) {
        graph->fftDataReady(input[next]);
        paintOurs(*graph, target);
        next = (next + 1) % input.size();
    }
    setFrameCounters(state, bins);
}

void frameStraightforward(benchmark::State& state, int mode)
{
    constexpr int bins = 4096;
    auto graph = std::make_unique<StraightforwardGraph>(bins, viewWidth, viewHeight, mode);
    const std::vector<QByteArray>& input = frames(bins);
    QImage target = viewImage();
    size_t next = 0;
    for (auto _ : state) {
        graph->fftDataReady(input[next]);
        paintStraightforward(*graph, target);
        next = (next + 1) % input.size();
    }
    setFrameCounters(state, bins);
}

void waterfallFrameOurs(benchmark::State& state)
{
    frameOurs(state, Water);
}

void waterfallFrameStraightforward(benchmark::State& state)
{
    frameStraightforward(state, Water);
}

void spectrumFrameOurs(benchmark::State& state)
{
    frameOurs(state, Fft);
}

void spectrumFrameStraightforward(benchmark::State& state)
{
    frameStraightforward(state, Fft);
}

// The repaint alone, for comparison with the whole frame.
void waterfallRepaintOurs(benchmark::State& state)
{
    auto graph = makeGraph(4096, Water);
    QByteArray frame = frames(4096).front();
    // Before timing, the waterfall is given 240 rows, half the view's height, all from the same
    // frame.
    for (int row = 0; row < viewHeight / 2; ++row)
        graph->fftDataReady(frame);
    QImage target = viewImage();
    // Only the paint is timed; the data does not change.
    for (auto _ : state)
        paintOurs(*graph, target);
}

BENCHMARK(waterfallFrameOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(waterfallFrameStraightforward)->Unit(benchmark::kMicrosecond);
BENCHMARK(waterfallRepaintOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(spectrumFrameOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(spectrumFrameStraightforward)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Pixmaps need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
