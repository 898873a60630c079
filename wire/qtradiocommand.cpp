/*
 * Builds the texts and blocks sent to a QtRadio server. The command helpers return QStrings that
 * encode() turns into padded blocks, while micBlock() builds its block directly from A-law bytes.
 * credentialsUsable() measures the same mox() text that is sent, so the check and the command
 * agree.
 */
#include "wire/qtradiocommand.h"
#include "core/audioformat.h"

QByteArray QtRadioCommand::encode(const QString& text)
{
    QByteArray block = text.toUtf8();
    // Padding is added only when the text is shorter than a block; a text of 64 bytes or more
    // comes back unpadded.
    if (block.size() < BlockSize)
        block.append(BlockSize - block.size(), '\0');
    return block;
}

QStringList QtRadioCommand::startSequence()
{
    return {
        QStringLiteral("SetIQEnable false"),
        QStringLiteral("setMode 0"),
        QStringLiteral("SetIQEnable true"),
        QStringLiteral("setClient QtRadio"),
        QStringLiteral("setpwsmode 0"),
        QStringLiteral("setEncoding 0"),
        QStringLiteral("startAudioStream 800 %1 1 0").arg(AudioFormat::SampleRate),
    };
}

QStringList QtRadioCommand::preampCommands(int gainDb)
{
    if (gainDb >= 20)
        return { QStringLiteral("*activatepreamp 1"), QStringLiteral("*setattenuator 0") };
    if (gainDb >= 10)
        return { QStringLiteral("*activatepreamp 1"), QStringLiteral("*setattenuator 10") };
    // At -6 dB the preamplifier is off and the attenuator gets 6. The qint64 cast keeps the
    // negation of the lowest int from overflowing.
    return { QStringLiteral("*activatepreamp 0"), QStringLiteral("*setattenuator %1").arg(-qint64(gainDb)) };
}

QString QtRadioCommand::mox(bool on, const QString& user, const QString& password)
{
    QString text = on ? QStringLiteral("mox on") : QStringLiteral("mox off");
    if (!user.isEmpty() || !password.isEmpty())
        text += QLatin1Char(' ') + user + QLatin1Char(' ') + password;
    return text;
}

bool QtRadioCommand::credentialsUsable(const QString& user, const QString& password)
{
    for (const QString& word : { user, password })
        for (const QChar c : word)
            if (c.isSpace() || c.category() == QChar::Other_Control)
                return false;
    // With exactly one of the two empty, the command would carry an empty word, so both must be
    // given or neither.
    if (user.isEmpty() != password.isEmpty())
        return false;
    // Strictly below BlockSize leaves at least one zero byte after the text. "mox off" is one byte
    // longer than "mox on", so passing it covers both.
    return mox(false, user, password).toUtf8().size() < BlockSize;
}

QString QtRadioCommand::moxForLog(bool on, const QString& user, const QString& password)
{
    // An empty password stays empty, so the logged line has the same number of words as the sent
    // one.
    return mox(on, user, password.isEmpty() ? QString() : QStringLiteral("*****"));
}

QByteArray QtRadioCommand::micBlock(const QByteArray& alaw)
{
    // 0xD5 is A-law's zero level (and the byte its zero sample encodes to).
    constexpr char AlawSilence = char(0xD5);
    // The 4 leaves out the literal's terminating zero.
    QByteArray block(MicPrefix, 4);
    block.append(alaw.left(MicSamplesPerBlock));
    if (alaw.size() < MicSamplesPerBlock)
        block.append(MicSamplesPerBlock - alaw.size(), AlawSilence);
    // The 4-byte prefix plus 58 samples makes 62 bytes, so exactly two zero bytes close the block.
    block.append(BlockSize - block.size(), '\0');
    return block;
}
