#pragma once

// Records what a back-end reports: spectrum and audio blocks and commands as
// short texts in arrival order ("audio 800 8", "fft 1024", "RSSI -73"), and
// the CONNECT values apart.

#include "sdr/sdr.h"

#include <QList>
#include <QObject>
#include <QStringList>

class SdrRecorder : public QObject {
    Q_OBJECT

public:
    explicit SdrRecorder(Sdr& sdr);

    QStringList reports;
    QList<int> connects;
    QByteArray lastAudio;
    QByteArray lastSpectrum;

    int lastConnect() const { return connects.isEmpty() ? -1 : connects.last(); }
    void clear();
};
