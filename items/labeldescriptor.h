#pragma once

#include <QString>

class Label;

// The display's record of one label slot.
struct LabelDescriptor {
    Label* item = nullptr;
    QString name;
    // The command whose value is shown; 0 marks a vacant slot.
    int command = 0;
    int value = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
