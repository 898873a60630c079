// One remote-control datagram as it arrives on UDP.

#include "core/radiolimits.h"
#include "remote/remoterequest.h"
#include "streamchunks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const RemoteRequest request = RemoteRequest::parse(datagram);
    fuzzCheck(request.kind >= RemoteRequest::Ignored && request.kind <= RemoteRequest::Record);
    if (request.kind == RemoteRequest::Ignored)
        return 0;
    // Only a frequency the radio can tune is passed on; anything else is refused.
    if (request.kind == RemoteRequest::SetFrequency)
        fuzzCheck(request.argument >= 1 && request.argument <= MaxFrequency);
    // The word comes from the datagram, so it is never longer than it.
    fuzzCheck(request.word.size() <= datagram.size());
    // Whatever the argument, the answer to a query keeps its fixed size.
    fuzzCheck(RemoteRequest::frequencyReply(request.argument).size() == 15);
    return 0;
}
