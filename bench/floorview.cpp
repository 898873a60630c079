// The floor of a Qt view: a bare graphics view of 800 x 480 whose one item
// writes a new row into a 780 x 300 image and repaints with every frame, the
// least any graphics-view client showing a waterfall can cost. The load run
// starts it beside the client at the same frame interval, so that the
// client's figures are ratios measured in the same load.
//
//   orvo_floorview --interval 50    (milliseconds between frames)

#include <algorithm>

#include <QApplication>
#include <QCommandLineParser>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QTimer>

namespace {

constexpr int viewWidth = 800;
constexpr int viewHeight = 480;
constexpr int imageWidth = 780;
constexpr int imageHeight = 300;

// One row per frame into a ring of rows, drawn in two blits like the
// client's waterfall; the colours change from row to row so that every
// frame really changes the picture.
class RowItem : public QGraphicsItem {
public:
    RowItem()
        : m_image(imageWidth, imageHeight, QImage::Format_RGB32)
    {
        m_image.fill(Qt::black);
    }

    QRectF boundingRect() const override { return QRectF(0, 0, imageWidth, imageHeight); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const int upper = imageHeight - m_newest;
        painter->drawImage(QPoint(0, 0), m_image, QRect(0, m_newest, imageWidth, upper));
        if (m_newest > 0)
            painter->drawImage(QPoint(0, upper), m_image, QRect(0, 0, imageWidth, m_newest));
    }

    void nextFrame()
    {
        m_newest = (m_newest == 0 ? imageHeight : m_newest) - 1;
        auto* row = reinterpret_cast<QRgb*>(m_image.scanLine(m_newest));
        ++m_frame;
        for (int x = 0; x < imageWidth; ++x)
            row[x] = qRgb((x + m_frame) & 0xff, (x * 3) & 0xff, m_frame & 0xff);
        update();
    }

private:
    QImage m_image;
    int m_newest = 0;
    int m_frame = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("A bare graphics view repainting one image row per frame.");
    parser.addHelpOption();
    const QCommandLineOption intervalOption("interval", "Milliseconds between frames.", "ms", "50");
    parser.addOption(intervalOption);
    parser.process(app);
    const int interval = std::max(parser.value(intervalOption).toInt(), 1);

    QGraphicsScene scene(0, 0, viewWidth - 4, viewHeight - 4);
    RowItem item;
    scene.addItem(&item);
    item.setPos(10, 10);
    QGraphicsView view(&scene);
    view.setWindowTitle("ORVO floor");
    view.resize(viewWidth, viewHeight);
    view.show();

    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, [&item] { item.nextFrame(); });
    frames.start(interval);
    const int code = app.exec();
    scene.removeItem(&item);
    return code;
}
