#pragma once

// A server directory as published over HTTP: one server per line, fields
// separated by "~", for example
//   "A~DL1ABC~Berlin~40m~Home-made~Dipole~x~192.0.2.7~8008\n"
// (status, call sign, location, band, rig, antenna, unused, address, port).
// Empty fields between separators count, and the line break stays part of
// the last field. Pure code: bytes in, rows and display texts out.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

class ServerDirectory {
public:
    enum Field { Status = 0, Call, Location, Band, Rig, Antenna, Unused, Address, Port, FieldCount };

    struct Endpoint {
        QString address;
        uint16_t port;
    };

    // One row per line; each line is Latin-1 up to its first NUL byte.
    static QList<QStringList> parse(const QByteArray& body);

    // Menu names: "local", then per row the status letter, ":" and the call sign.
    static QStringList menuNames(const QList<QStringList>& rows);

    // Information lines: "local ip: <address>", then one line per row; fields a
    // short row lacks show as empty texts.
    static QStringList infoLines(const QList<QStringList>& rows, const QString& localAddress);

    // Address and port of server slot k >= 1 (row k - 1). A slot beyond the
    // list, or a row without address and port, gives "0.0.0.0" and port 0.
    static Endpoint endpointOfSlot(const QList<QStringList>& rows, int slot);

private:
    static QString field(const QStringList& row, int index);
};
