#pragma once

// What a pull-mode output reads from: each read asks the engine for the
// samples to play now (see Audio::pull). Lives in the devices' thread and is
// read only there, by the output's own timer.

#include <QIODevice>
#include <functional>

class PlaybackSource : public QIODevice {
    Q_OBJECT

public:
    using Pull = std::function<int(char* out, int maxBytes)>;

    explicit PlaybackSource(Pull pull, QObject* parent = nullptr);

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    Pull pull;
};
