#include "wire/qtradiocommand.h"

QByteArray QtRadioCommand::encode(const QString& text)
{
    QByteArray block = text.toUtf8();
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
        QStringLiteral("startAudioStream 800 8000 1 0"),
    };
}

QStringList QtRadioCommand::preampCommands(int gainDb)
{
    if (gainDb >= 20)
        return { QStringLiteral("*activatepreamp 1"), QStringLiteral("*setattenuator 0") };
    if (gainDb >= 10)
        return { QStringLiteral("*activatepreamp 1"), QStringLiteral("*setattenuator 10") };
    return { QStringLiteral("*activatepreamp 0"), QStringLiteral("*setattenuator %1").arg(-qint64(gainDb)) };
}
