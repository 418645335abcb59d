// A tiny program for the lookup test: prints DosGetMessage's code and text for a message number of Voltrix.MSG,
// looked up as the program looks it up, from wherever this executable has been copied to. With a count after the
// number it looks up that many times, each followed by the note of a passed-over file when there is one.
#include "platform/msg/msg.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        return 2;
    }
    const int cLookups = argc == 3 ? std::atoi(argv[2]) : 1;
    for (int i = 0; i < cLookups; ++i) {
        char buf[80];
        ULONG cb = 0;
        const APIRET rc = DosGetMessage(nullptr, 0, buf, sizeof buf, static_cast<ULONG>(std::atoi(argv[1])),
                                        "Voltrix.MSG", &cb);
        std::printf("%lu %.*s", static_cast<unsigned long>(rc), static_cast<int>(cb), buf);
        APIRET rcPassedOver = 0;
        if (argc == 3 && VtxMessageFilePassedOver(&rcPassedOver)) {
            std::printf("(passed over: %lu)", static_cast<unsigned long>(rcPassedOver));
        }
    }
    return 0;
}
