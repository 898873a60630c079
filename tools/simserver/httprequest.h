#pragma once

#include <QByteArray>

// The head of an HTTP/1.x request, as far as a directory server needs it:
//   "GET /orvoreg/orvo.txt HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n"
class HttpRequest {
public:
    enum class Status { Incomplete, Complete, Malformed, TooLarge };

    static constexpr int maxHeadSize = 8192;

    // Parses the bytes received so far.
    static HttpRequest parse(const QByteArray& received);

    Status status() const { return parseStatus; }
    const QByteArray& method() const { return requestMethod; }
    // The path without any query string.
    const QByteArray& path() const { return requestPath; }

private:
    Status parseStatus = Status::Incomplete;
    QByteArray requestMethod;
    QByteArray requestPath;
};
