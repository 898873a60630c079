// One remote-control datagram as it arrives on UDP.

#include "remote/remoterequest.h"
#include "streamchunks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const RemoteRequest request = RemoteRequest::parse(datagram);
    fuzzCheck(request.kind >= RemoteRequest::Ignored && request.kind <= RemoteRequest::Transmit);
    if (request.kind == RemoteRequest::Ignored)
        return 0;
    // Whatever the argument, the answer to a query keeps its fixed size.
    fuzzCheck(RemoteRequest::frequencyReply(request.argument).size() == 15);
    return 0;
}
