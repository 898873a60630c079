/*
 * Serves one QtRadio client on a receiver. The command reader yields word lists, and handleCommand
 * dispatches each by its first word, compared case-insensitively, to receiver settings, spectrum
 * and audio replies, hardware commands, questions or keying. Replies are built as QtRadio packets
 * and sent. Preamp and attenuator state live here and are folded into one receiver gain. Keying
 * goes through the shared transmitter, checked against the slave role and the transmit policy.
 */
#include "qtradiosession.h"

#include "qtradiopacket.h"
#include "transmitter.h"

#include <QtDebug>
#include <algorithm>
#include <cmath>

QtRadioSession::QtRadioSession(QTcpSocket* socket, int receiverNumber, const Band& band, const QElapsedTimer& bandClock,
    qint64 maxQueue, int loOffsetHz, QObject* parent)
    : ClientSession(socket, band, bandClock, maxQueue, parent)
    , receiverNumber(receiverNumber)
{
    // The spectrum rate is fixed at 192000 for this protocol, and the offset centres spectra below
    // the tuned frequency.
    receiver().setSpectrumRate(spectrumRate);
    receiver().setSpectrumOffset(loOffsetHz);
    qInfo().noquote() << "QtRadio client" << peer() << "connected to receiver" << receiverNumber;
}

void QtRadioSession::handleBytes(const char* data, int size)
{
    std::vector<QStringList> commands;
    const QtRadioCommandReader::Status status = reader.feed(data, size, commands);
    // The reader passes only non-empty word lists, so words[0] exists in every handler. Commands
    // parsed before a garbage block still run before the session closes.
    for (const QStringList& words : commands) {
        if (isClosed())
            return;
        handleCommand(words);
    }
    if (status == QtRadioCommandReader::Status::Garbage)
        close("command block is not text");
}

bool QtRadioSession::number(const QStringList& words, int index, qint64& value) const
{
    // A missing word and a word that is not a number both fail and log the whole command.
    bool ok = false;
    if (index < words.size())
        value = words[index].toLongLong(&ok);
    if (!ok)
        qWarning().noquote() << "client" << peer() << "sent" << words.join(' ') << "without a valid number";
    return ok;
}

void QtRadioSession::handleCommand(const QStringList& words)
{
    const QString name = words[0].toLower();
    SimReceiver& rx = receiver();
    qint64 a = 0;
    qint64 b = 0;
    if (name == "setfrequency") {
        // A negative frequency is ignored; the other arguments below are clamped instead of
        // refused.
        if (number(words, 1, a) && a >= 0)
            rx.setFrequency(static_cast<quint64>(a));
    } else if (name == "setmode") {
        if (number(words, 1, a))
            rx.setMode(static_cast<int>(std::clamp<qint64>(a, 0, 11)));
    } else if (name == "setfilter") {
        if (number(words, 1, a) && number(words, 2, b))
            rx.setFilter(static_cast<int>(std::clamp<qint64>(a, -100000, 100000)),
                static_cast<int>(std::clamp<qint64>(b, -100000, 100000)));
    } else if (name == "getspectrum") {
        // The requested size becomes the analyser size, clamped to 0..SpectrumAnalyzer::maxSize.
        // The meter value is the receiver's rssi rounded to whole dBm.
        if (number(words, 1, a) && spectrumAllowed()) {
            rx.setSpectrumSize(static_cast<int>(std::clamp<qint64>(a, 0, SpectrumAnalyzer::maxSize)));
            const QByteArray& bins = rx.spectrumFrame(bandTime());
            send(QtRadioPacket::spectrum(
                bins, static_cast<int>(std::lround(rx.rssi())), spectrumRate, rx.spectrumOffset()));
        }
    } else if (name == "startaudiostream") {
        startAudio(words);
    } else if (name == "stopaudiostream") {
        setStreaming(false);
    } else if (name == "setagc") {
        if (number(words, 1, a))
            rx.setAgc(static_cast<int>(std::clamp<qint64>(a, 0, 4)));
    } else if (name.startsWith('*')) {
        // Every hardware command gets an answer, OK or Invalid Command, including one with a
        // missing number.
        send(QtRadioPacket::answer(handleHardwareCommand(words) ? "OK" : "Invalid Command"));
    } else if (name.startsWith("q-")) {
        // The word is passed in its original case so that a user name after '#' keeps its case.
        answerQuestion(words[0]);
    } else if (name == "mox") {
        mox(words);
    } else if (name == "mic") {
        // toLatin1 turns the one-character-per-byte mic text back into the raw A-law samples.
        if (transmitter() && words.size() > 1)
            transmitter()->audio(this, words[1].toLatin1());
    } else if (name == "setencoding") {
        // Only a non-zero encoding is logged; audio stays A-law either way.
        if (number(words, 1, a) && a != 0)
            qWarning().noquote() << "client" << peer() << "asks for encoding" << a << "; only A-law (0) is sent";
    } else if (name == "setiqenable" || name == "setclient" || name == "setpwsmode") {
        // accepted; nothing to simulate
    } else {
        qWarning().noquote() << "client" << peer() << "sent an unknown command:" << words.join(' ');
    }
}

bool QtRadioSession::handleHardwareCommand(const QStringList& words)
{
    const QString name = words[0].toLower();
    qint64 a = 0;
    if (name == "*activatepreamp" && number(words, 1, a)) {
        // With the preamp on and attenuation 10, updateGain sets the receiver gain to 20 - 10 = 10
        // dB.
        preamp = a != 0;
        updateGain();
    } else if (name == "*setattenuator" && number(words, 1, a)) {
        attenuation = static_cast<int>(std::clamp<qint64>(a, 0, 60));
        updateGain();
    } else if (name == "*selectantenna" && number(words, 1, a)) {
        // The antenna number is passed on as given, unclamped.
        receiver().setAntenna(static_cast<int>(a));
    } else {
        return false;
    }
    return true;
}

void QtRadioSession::startAudio(const QStringList& words)
{
    // startAudioStream <samples per packet> <rate> <channels> <microphone>
    qint64 block = audioBlock;
    // A missing or bad block size keeps the previous one; otherwise it is clamped to 80..16000
    // samples. audioBlockSamples still prefers the audio timing's qtRadioBlock when that value is
    // positive.
    if (words.size() > 1 && number(words, 1, block))
        audioBlock = static_cast<int>(std::clamp<qint64>(block, minAudioBlock, maxAudioBlock));
    qint64 rate = Demodulator::outputRate;
    // The rate is never changed; a different requested rate is only logged.
    if (words.size() > 2 && number(words, 2, rate) && rate != Demodulator::outputRate)
        qWarning().noquote() << "client" << peer() << "asks for" << rate << "samples/s; sending"
                             << Demodulator::outputRate;
    setStreaming(true);
}

void QtRadioSession::mox(const QStringList& words)
{
    Transmitter* tx = transmitter();
    // Any second word other than "on", or none at all, unkeys.
    const bool on = words.size() > 1 && words[1].toLower() == "on";
    if (!tx)
        return;
    if (!on) {
        tx->unkey(this);
        return;
    }
    if (slave) {
        qWarning().noquote() << "transmit refused from" << peer() << ": a slave may not transmit";
        return;
    }
    // User and password are the third and fourth words, and are empty when absent.
    if (!tx->policy().allows(words.value(2), words.value(3))) {
        // Like a real server: no answer, the client stays unkeyed.
        qWarning().noquote() << "transmit refused from" << peer() << ": not allowed by --tx";
        return;
    }
    // Keys at the receive frequency, with the sideband of the current mode.
    tx->key(this, peer(), double(receiver().frequency()),
        Transmitter::lowerSidebandFor(receiver().demodulator().mode()), false);
}

void QtRadioSession::answerQuestion(const QString& question)
{
    // The question's name is the text before the first '#'. For q-cantx, everything after that '#'
    // is the user.
    const QString name = question.section('#', 0, 0).toLower();
    const Transmitter* tx = transmitter();
    QByteArray text;
    if (name == "q-server") {
        // Without a transmitter, the server letter is 'N'.
        text = QByteArray("q-server:") + serverName + ' ' + (tx ? tx->policy().serverLetter() : 'N');
    } else if (name == "q-master") {
        text = slave ? "q-master:slave" : "q-master:master";
    } else if (name == "q-cantx") {
        const bool may = tx && tx->policy().allowsUser(question.section('#', 1));
        text = may ? "q-cantx:Y" : "q-cantx:N";
    } else {
        // Unknown questions get no answer packet.
        qWarning().noquote() << "client" << peer() << "asked an unknown question:" << question;
        return;
    }
    send(QtRadioPacket::answer(text));
}

void QtRadioSession::updateGain()
{
    receiver().setGain((preamp ? preampGainDb : 0) - attenuation);
}

void QtRadioSession::sendAudio(const QByteArray& alaw)
{
    send(QtRadioPacket::audio(alaw));
}
