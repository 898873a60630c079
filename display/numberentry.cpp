#include "display/numberentry.h"

bool NumberEntry::press(int key)
{
    if (key < 0 || key > DeleteKey)
        return false;
    if (key == DeleteKey) {
        number /= 10;
        return true;
    }
    // Compared before multiplying so that the sum cannot overflow.
    if (number > (Maximum - key) / 10)
        number = Maximum;
    else
        number = number * 10 + key;
    return true;
}
