/*
 * Parses only the request line of a head that ends with a blank line; header fields are never
 * read. The query string is removed from the path.
 */
#include "httprequest.h"

#include <QList>

HttpRequest HttpRequest::parse(const QByteArray& received)
{
    HttpRequest request;
    const int end = received.indexOf("\r\n\r\n");
    if (end < 0) {
        // With no blank line yet, anything over maxHeadSize (8193 bytes, say) is TooLarge, so
        // buffering stops instead of growing without end.
        request.parseStatus = received.size() > maxHeadSize ? Status::TooLarge : Status::Incomplete;
        return request;
    }
    if (end > maxHeadSize) {
        request.parseStatus = Status::TooLarge;
        return request;
    }
    // This always finds a line end, because "\r\n\r\n" was found above.
    const int lineEnd = received.indexOf("\r\n");
    const QList<QByteArray> parts = received.left(lineEnd).split(' ');
    // Split on single spaces, so a double space yields an extra part and the line counts as
    // Malformed.
    if (parts.size() != 3 || parts[0].isEmpty() || !parts[1].startsWith('/') || !parts[2].startsWith("HTTP/1.")) {
        request.parseStatus = Status::Malformed;
        return request;
    }
    request.requestMethod = parts[0];
    const int query = parts[1].indexOf('?');
    // "/orvoreg/orvo.txt?x=1" becomes "/orvoreg/orvo.txt".
    request.requestPath = query < 0 ? parts[1] : parts[1].left(query);
    request.parseStatus = Status::Complete;
    return request;
}
