/*
 * Prints the receive frequency, transmit frequency and mode as lines on standard output, each
 * formatted into the one shared buffer and then printed; the display slots and the server list do
 * nothing.
 */
#include "display/display_lcd.h"

#include <cstdio>

Display_lcd::Display_lcd()
    : Display_base(nullptr, Qt::WindowFlags())
{
}

void Display_lcd::setServers(QStringList, QStringList) { }

void Display_lcd::displaySet(int, int, int) { }

void Display_lcd::fftData(QByteArray) { }

void Display_lcd::start() { }

void Display_lcd::showRxFrequency(int hz)
{
    // %8i right-aligns in eight columns, so 7100000 prints as "R  7100000"; snprintf truncates
    // anything beyond the buffer.
    snprintf(line, sizeof line, "R %8i", hz);
    printLine();
}

void Display_lcd::showTxFrequency(int hz)
{
    snprintf(line, sizeof line, "T %8i", hz);
    printLine();
}

void Display_lcd::showMode(int mode)
{
    // Three characters wide; DSB, FM and the unused 4 have no name here.
    const char* name = "???";
    switch (mode) {
    case 0:
        name = "LSB";
        break;
    case 1:
        name = "USB";
        break;
    case 3:
        name = " CW";
        break;
    case 6:
        name = " AM";
        break;
    default:
        break;
    }
    snprintf(line, sizeof line, "%s", name);
    printLine();
}

void Display_lcd::printLine()
{
    // Prints whatever the last formatter left in the buffer.
    printf("%s\n", line);
}
