#include "debug.h"

int main(int, char**)
{
    gettimeofday(&startTime, nullptr);
    return 0;
}
