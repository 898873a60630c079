#pragma once

#include <QString>

class Analog;

// The display's record of one slider slot; the slider writes value when
// it is touched.
struct AnalogDescriptor {
    Analog* item = nullptr;
    QString name;
    int min = 0;
    int max = 0;
    int value = 0;
    // 0 marks a vacant slot that gets no item.
    int command = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
