#pragma once

// The console display: receive frequency, transmit frequency and mode as
// text lines on standard output, e.g. "R  7100000", "T      123", " CW".
// It takes no part in the command flow: displaySet() ignores everything.

#include "display/display_base.h"

class Display_lcd : public Display_base {
    Q_OBJECT

public:
    Display_lcd();

    void showRxFrequency(int hz);
    void showTxFrequency(int hz);
    void showMode(int mode);

    // Server lists are not offered on the console; not a slot of this class.
    void setServers(QStringList names, QStringList descriptions) override;

public slots:
    void displaySet(int origin, int cmd, int par) override;
    void fftData(QByteArray frame) override;
    void start() override;

signals:
    void command(int origin, int cmd, int par) override;

private:
    void printLine();

    // "R -2147483648" is the longest line: 13 characters.
    char line[32] = {};
};
