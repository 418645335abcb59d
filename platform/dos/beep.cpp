// DosBeep: a short tone through the sound server, for the error reporter's audible cues. Any thread.
//
// The tone plays on the media group's own stream; this call only waits out the tone's duration, so it never
// blocks longer than that, and without a sound server it is silent.
#include "platform/mci/beep.h"
#include "platform/dos/dos.h"

namespace {
constexpr APIRET ERROR_INVALID_FREQUENCY = 395;
}

APIRET DosBeep(ULONG freq, ULONG dur)
{
    if (freq < 0x25 || freq > 0x7FFF) {
        return ERROR_INVALID_FREQUENCY;
    }
    vtx::mci::StartBeep(freq, dur);
    DosSleep(dur);
    return NO_ERROR;
}
