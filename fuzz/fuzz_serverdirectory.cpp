// A server directory as downloaded over HTTP, through to the menu texts and
// the address and port a selection would connect to.

#include "remote/serverdirectory.h"
#include "streamchunks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QList<QStringList> rows = ServerDirectory::parse(body);
    fuzzCheck(rows.size() <= body.count('\n') + 1);

    const QStringList names = ServerDirectory::menuNames(rows);
    const QStringList infos = ServerDirectory::infoLines(rows, QStringLiteral("127.0.0.1"));
    fuzzCheck(names.size() == rows.size() + 1 && infos.size() == rows.size() + 1);

    for (int slot = -1; slot <= rows.size() + 1; ++slot) {
        const ServerDirectory::Endpoint endpoint = ServerDirectory::endpointOfSlot(rows, slot);
        if (slot < 1 || slot > rows.size())
            fuzzCheck(endpoint.address == QLatin1String("0.0.0.0") && endpoint.port == 0);
    }
    return 0;
}
