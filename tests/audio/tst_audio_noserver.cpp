#include "audio/audio.h"
#include "common/pulseserver.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList capturedWarnings;
QtMessageHandler previousHandler = nullptr;

void captureWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        capturedWarnings << message;
    previousHandler(type, context, message);
}

} // namespace

// A machine without any sound server: the engine must still come up, say so
// once and swallow the audio the back-end keeps sending.
class TestAudioNoServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWarnsOnceAndDropsAudio();

private:
    QTemporaryDir dir;
};

void TestAudioNoServer::initTestCase()
{
    // ALSA would still play on a local card without any sound server.
    if (QDir(QStringLiteral("/dev/snd")).exists())
        QSKIP("this machine has a sound card");
    QVERIFY(dir.isValid());
    PulseServer::exportNoServer(dir.path());
}

void TestAudioNoServer::startsWarnsOnceAndDropsAudio()
{
    capturedWarnings.clear();
    previousHandler = qInstallMessageHandler(captureWarnings);
    {
        Audio audio(nullptr, nullptr, nullptr, nullptr, 8000);
        QVERIFY(!audio.hasOutput());
        audio.start(QThread::TimeCriticalPriority);
        for (int i = 0; i < 20; ++i)
            audio.audioRX(QByteArray(320, '\x01'));
        audio.setVolume(128);
        QCOMPARE(audio.queuedBytes(), 0);
        audio.terminate();
        QVERIFY(audio.wait(1000));
    }
    qInstallMessageHandler(previousHandler);

    const QStringList ours = capturedWarnings.filter(QRegularExpression("^(Audio|# )"));
    QCOMPARE(ours, QStringList { "Audio: no usable audio output device, received audio is dropped" });
}

QTEST_GUILESS_MAIN(TestAudioNoServer)
#include "tst_audio_noserver.moc"
