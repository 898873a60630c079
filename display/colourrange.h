#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QString>

#include "display/autorange.h"

class FFTGraph;
class QSettings;

// The waterfall's colour range: automatic (following the noise floor) or the
// user's fixed pair, kept for each server. It draws through the spectrum
// graph and tells the window which values to show and which to report to the
// store; it never decides on its own what the store holds.
class ColourRange {
public:
    struct Hooks {
        // The window shows a value (sliders, marks) without reporting it.
        std::function<void(int id, int value)> show;
        // The store learns a value the user chose.
        std::function<void(int id, int value)> report;
        // A value as if the user set it: shown, reported and acted upon.
        std::function<void(int id, int value)> set;
        // The value the window shows now.
        std::function<int(int id)> value;
    };

    ColourRange(QSettings* settings, FFTGraph* graph, Hooks hooks);

    bool enabled() const { return on; }
    const AutoRange& automatic() const { return autoRange; }
    // The key under which the settings keep the colour range of a server.
    static QString key(const QString& serverIdentity);

    // The server the spectrum comes from (back-end, address and port).
    void setServerIdentity(const QString& identity);
    void setEnabled(bool enable);
    // The levels change (gain, band, spectrum size): follow at once.
    void followNewConditions();
    // While keyed the spectrum shows the transmitter or nothing: the range
    // holds still until the receiver is back.
    void setKeyed(bool keyed);
    // A spectrum frame before it is drawn: the range first, so that the row
    // the frame adds is drawn with it.
    void frame(const uchar* bytes, int size);
    // A slider or a replayed stored value moved one end.
    void endChanged(bool fromStore, int id, int par);
    void writeSettings() const;

private:
    void apply();
    void readSettings();

    QSettings* settings;
    FFTGraph* graph;
    Hooks hooks;
    AutoRange autoRange;
    bool on = true;
    bool keyed = false;
    QString serverIdentity;
    QElapsedTimer frameClock;
};
