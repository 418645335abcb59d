// A tiny program for the lookup test: prints DosGetMessage's code and text for a message number of Voltrix.MSG,
// looked up as the program looks it up, from wherever this executable has been copied to.
#include "platform/msg/msg.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    char buf[80];
    ULONG cb = 0;
    const APIRET rc = DosGetMessage(nullptr, 0, buf, sizeof buf, static_cast<ULONG>(std::atoi(argv[1])), "Voltrix.MSG",
                                    &cb);
    std::printf("%lu %.*s", static_cast<unsigned long>(rc), static_cast<int>(cb), buf);
    return 0;
}
