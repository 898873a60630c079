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
        : image(imageWidth, imageHeight, QImage::Format_RGB32)
    {
        image.fill(Qt::black);
    }

    QRectF boundingRect() const override { return QRectF(0, 0, imageWidth, imageHeight); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const int upper = imageHeight - newest;
        painter->drawImage(QPoint(0, 0), image, QRect(0, newest, imageWidth, upper));
        if (newest > 0)
            painter->drawImage(QPoint(0, upper), image, QRect(0, 0, imageWidth, newest));
    }

    void nextFrame()
    {
        newest = (newest == 0 ? imageHeight : newest) - 1;
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(newest));
        ++frame;
        for (int x = 0; x < imageWidth; ++x)
            row[x] = qRgb((x + frame) & 0xff, (x * 3) & 0xff, frame & 0xff);
        update();
    }

private:
    QImage image;
    int newest = 0;
    int frame = 0;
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
