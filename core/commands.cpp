/*
 * Gives printable names for command ids and origins, and bounded access to the rows of the label
 * table.
 */
#include "core/commands.h"

#include "core/commandtable.h"

namespace {

// Indexed by the CommandOrigin values 0 to 4, so the order must follow that enum.
const char* const originNames[CommandOrigin::Count] = { "Display", "Sdr", "Control", "Key", "DisplayKey" };
} // namespace

const char* commandName(int id)
{
    const CommandSpec* spec = commandSpec(id);
    return spec ? spec->name : nullptr;
}

const char* originName(int origin)
{
    return (origin >= 0 && origin < CommandOrigin::Count) ? originNames[origin] : nullptr;
}

const LabelEntry* labelRow(int id)
{
    return (id >= 0 && id < LabelTableRows) ? labelTable[id] : nullptr;
}

int labelRowLength(int id)
{
    const LabelEntry* row = labelRow(id);
    if (!row)
        return 0;
    int n = 0;
    // Stops at the first empty text or after 32 entries, so a full row counts 32.
    while (n < LabelRowSize && row[n].text[0] != '\0')
        ++n;
    return n;
}
