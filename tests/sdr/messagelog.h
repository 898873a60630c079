#pragma once

// Collects the program's debug lines during a test, without their time stamp
// ("  12.345678 connected" is kept as "connected"), and passes them on.

#include <QStringList>
#include <QtGlobal>

class MessageLog {
public:
    static void install();
    static void clear();
    static QStringList lines();
    // The collected lines that are among wanted, in order.
    static QStringList only(const QStringList& wanted);
};
