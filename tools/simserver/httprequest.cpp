#include "httprequest.h"

#include <QList>

HttpRequest HttpRequest::parse(const QByteArray& received)
{
    HttpRequest request;
    const int end = received.indexOf("\r\n\r\n");
    if (end < 0) {
        request.status_ = received.size() > maxHeadSize ? Status::TooLarge : Status::Incomplete;
        return request;
    }
    if (end > maxHeadSize) {
        request.status_ = Status::TooLarge;
        return request;
    }
    const int lineEnd = received.indexOf("\r\n");
    const QList<QByteArray> parts = received.left(lineEnd).split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || !parts[1].startsWith('/') || !parts[2].startsWith("HTTP/1.")) {
        request.status_ = Status::Malformed;
        return request;
    }
    request.method_ = parts[0];
    const int query = parts[1].indexOf('?');
    request.path_ = query < 0 ? parts[1] : parts[1].left(query);
    request.status_ = Status::Complete;
    return request;
}
