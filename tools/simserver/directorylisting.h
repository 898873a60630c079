#pragma once

#include <QByteArray>
#include <QString>

// The server directory lines the client reads, one server per line, fields
// separated by "~":
//   status~call~location~band~rig~antenna~users~address~port~comment
// The native directory lists the native port, the QtRadio directory the port
// of receiver 0 (the client adds its receiver number).
class DirectoryListing {
public:
    static constexpr const char* nativePath = "/orvoreg/orvo.txt";
    static constexpr const char* qtRadioPath = "/qtradio/qtradiolist.pl";

    static QByteArray nativeDirectory(const QString& address, quint16 port);
    static QByteArray qtRadioDirectory(const QString& address, quint16 basePort, int receivers);
};
