// The floor the load run measures the client against: the least a Qt
// program does for the client's job, written the way anyone would write it
// first. It connects to the native server, sends the start request and one
// spectrum request per frame interval, reads the answers with a QTcpSocket,
// plays their A-law audio through a push-mode QAudioOutput (Qt's default
// buffer, default output device, created in the GUI thread) and draws each
// spectrum frame as one new row of a waterfall image placed where the
// client's layout 0 puts its graph, repainting once per frame.
//
// The view is set up as cheaply as the client's own: no fill beneath the
// opaque waterfall, no antialiasing margins, no painter saved around the item.
// There is no drift compensation, no overlay and no control; framing, the
// answer parser and the A-law table come from the project's wire library.
//
//   orvo_floorview --interval 50 --port 8008 --size 800x480

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QCommandLineParser>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QTcpSocket>
#include <QTimer>
#include <QtDebug>

#include "wire/orvoanswerparser.h"
#include "wire/orvoframereader.h"
#include "wire/orvoframewriter.h"
#include "wire/orvogui.pb.h"

namespace {

using ORVOGuiProto::ORVOGuiMessage;

// The client's design size and where its layout 0 puts the spectrum graph in
// it; the graph scales with the window.
constexpr int designWidth = 800;
constexpr int designHeight = 480;
constexpr QRect designGraph(8, 72, 584, 240);
constexpr int audioSampleRate = 8000;

// One row per frame into a ring of rows, drawn in two blits; the bins from
// the middle of the frame, one pixel each, coloured through a table.
class WaterfallItem : public QGraphicsItem {
public:
    WaterfallItem(int width, int height)
        : image(width, height, QImage::Format_RGB32)
    {
        image.fill(Qt::black);
        for (int level = 0; level < 256; ++level) {
            const int v = 255 - level;
            colours[level] = qRgb(v, v / 2, 255 - v);
        }
    }

    QRectF boundingRect() const override { return QRectF(image.rect()); }

    QPainterPath opaqueArea() const override
    {
        QPainterPath path;
        path.addRect(boundingRect());
        return path;
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const int width = image.width();
        const int upper = image.height() - newest;
        painter->drawImage(QPoint(0, 0), image, QRect(0, newest, width, upper));
        if (newest > 0)
            painter->drawImage(QPoint(0, upper), image, QRect(0, 0, width, newest));
    }

    void addFrame(const QByteArray& bins)
    {
        newest = (newest == 0 ? image.height() : newest) - 1;
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(newest));
        const int width = image.width();
        const int first = std::max(0, (bins.size() - width) / 2);
        const auto* levels = reinterpret_cast<const uchar*>(bins.constData()) + first;
        const int shown = std::min(width, bins.size() - first);
        for (int x = 0; x < shown; ++x)
            row[x] = colours[levels[x]];
        std::fill(row + std::max(shown, 0), row + width, colours[255]);
        update();
    }

private:
    QImage image;
    QRgb colours[256];
    int newest = 0;
};

// The stock view, told what the client's view is told: its one item is
// opaque and draws nothing beyond its rectangle, so the background is filled
// only around it.
class FloorView : public QGraphicsView {
public:
    FloorView(QGraphicsScene* scene, const QRect& opaque)
        : QGraphicsView(scene)
        , opaque(opaque)
    {
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        setOptimizationFlags(QGraphicsView::DontAdjustForAntialiasing | QGraphicsView::DontSavePainterState);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override
    {
        for (const QRect& part : QRegion(rect.toAlignedRect()) - opaque)
            painter->fillRect(part, QColor(0x30, 0x30, 0x30));
    }

private:
    QRect opaque;
};

// The native stream: a start request, then one spectrum request per frame
// interval; audio to the output as it comes, spectrum frames to the item.
class Stream : public QObject {
public:
    Stream(WaterfallItem* waterfall, int interval, int fftSize)
        : waterfall(waterfall)
        , fftSize(fftSize)
    {
        QAudioFormat format;
        format.setSampleRate(audioSampleRate);
        format.setChannelCount(1);
        format.setSampleSize(16);
        format.setCodec("audio/pcm");
        format.setByteOrder(QAudioFormat::LittleEndian);
        format.setSampleType(QAudioFormat::SignedInt);
        output = new QAudioOutput(QAudioDeviceInfo::defaultOutputDevice(), format, this);
        audio = output->start();

        requests.setInterval(interval);
        connect(&requests, &QTimer::timeout, this, [this] { send(requestOf(ORVOGuiMessage::REQFFT)); });
        connect(&socket, &QTcpSocket::connected, this, &Stream::start);
        connect(&socket, &QTcpSocket::readyRead, this, &Stream::read);
        connect(&socket, &QTcpSocket::disconnected, qApp, &QCoreApplication::quit);
        connect(&socket, &QAbstractSocket::errorOccurred, this, [this] {
            qWarning() << "floor:" << socket.errorString();
            QCoreApplication::exit(1);
        });
    }

    void connectTo(const QString& host, quint16 port) { socket.connectToHost(host, port); }

private:
    static ORVOGuiMessage requestOf(ORVOGuiMessage::Command command)
    {
        ORVOGuiMessage request;
        request.set_command(command);
        return request;
    }

    // The client's start request with its default settings.
    void start()
    {
        ORVOGuiMessage request = requestOf(ORVOGuiMessage::STARTAUDIO);
        request.set_rxfreq(7100000);
        request.set_txfreq(7100000);
        request.set_fftrate(192000);
        request.set_fftsize(static_cast<uint32_t>(fftSize));
        request.set_mode(ORVOGuiMessage::LSB);
        request.set_filterlo(-3000);
        request.set_filterhi(-300);
        request.set_agc(ORVOGuiMessage::mid);
        request.set_antenna(0);
        request.set_notch(0);
        send(request);
        requests.start();
        qInfo("floor: streaming");
    }

    void send(const ORVOGuiMessage& request)
    {
        if (writer.build(request) == OrvoFrameWriter::Result::Ok)
            socket.write(writer.data(), writer.size());
    }

    void read()
    {
        const QByteArray bytes = socket.readAll();
        int done = 0;
        while (done < bytes.size()) {
            done += frames.feed(bytes.constData() + done, bytes.size() - done);
            OrvoFrameReader::Event frame;
            while (frames.next(frame)) {
                if (frame.kind == OrvoFrameReader::EventKind::Frame && answer.parse(frame.payload, frame.size))
                    handleAnswer();
            }
        }
    }

    void handleAnswer()
    {
        OrvoAnswerParser::Event event;
        while (answer.next(event)) {
            if (event.kind == OrvoAnswerParser::EventKind::Audio && audio)
                audio->write(event.data);
            else if (event.kind == OrvoAnswerParser::EventKind::Spectrum)
                waterfall->addFrame(event.data);
        }
    }

    WaterfallItem* waterfall;
    int fftSize;
    QTcpSocket socket;
    QTimer requests;
    QAudioOutput* output = nullptr;
    QIODevice* audio = nullptr;
    OrvoFrameReader frames;
    OrvoFrameWriter writer;
    OrvoAnswerParser answer;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("The least Qt client for the native stream: waterfall rows and audio.");
    parser.addHelpOption();
    const QCommandLineOption intervalOption("interval", "Milliseconds between spectrum requests.", "ms", "50");
    const QCommandLineOption hostOption("host", "Native server address.", "address", "127.0.0.1");
    const QCommandLineOption portOption("port", "Native server port.", "port", "8008");
    const QCommandLineOption sizeOption("size", "Window size.", "WxH", "800x480");
    const QCommandLineOption binsOption("fft-size", "Bins per spectrum frame.", "bins", "4096");
    parser.addOptions({ intervalOption, hostOption, portOption, sizeOption, binsOption });
    parser.process(app);
    const int interval = std::max(parser.value(intervalOption).toInt(), 1);
    const QStringList size = parser.value(sizeOption).split('x');
    const int width = std::max(size.value(0).toInt(), 100);
    const int height = std::max(size.value(1).toInt(), 100);

    // Placed and sized as the client's layout 0 places its graph.
    const QRect graph(width * designGraph.x() / designWidth, height * designGraph.y() / designHeight,
        width * designGraph.width() / designWidth, height * designGraph.height() / designHeight);
    QGraphicsScene scene(0, 0, width, height);
    scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    WaterfallItem waterfall(graph.width(), graph.height());
    scene.addItem(&waterfall);
    waterfall.setPos(graph.topLeft());
    FloorView view(&scene, graph);
    view.setWindowTitle("ORVO floor");
    view.resize(width, height);
    view.show();

    Stream stream(&waterfall, interval, std::max(parser.value(binsOption).toInt(), 1));
    stream.connectTo(parser.value(hostOption), static_cast<quint16>(parser.value(portOption).toUInt()));
    const int code = app.exec();
    scene.removeItem(&waterfall);
    return code;
}
