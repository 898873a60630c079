#pragma once

#include <QString>
#include <QStringList>

#include "core/commands.h"

class TextButton;

// The display's record of one button slot. The button reads its size, texts
// and state from here on every use and writes the stepped index back.
struct ButtonDescriptor {
    TextButton* item = nullptr;
    QStringList texts;
    // values[i] belongs to texts[i]. An "ANALOG" button keeps its exclusive
    // upper bound in values[0] and its inclusive lower bound in values[1].
    int values[LabelRowSize] = {};
    QString name;
    // Current entry; for an "ANALOG" button the value itself.
    int index = 0;
    // 0 marks a vacant slot that gets no item.
    int command = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
