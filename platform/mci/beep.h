// The tone behind DosBeep, played through the sound server on a short-lived stream of its own.
#pragma once

#include "platform/types.h"

namespace vtx::mci {

// Starts a sine tone of freq Hz lasting ms milliseconds and returns at once. Silent without a sound server,
// and while an earlier tone is still being played.
void StartBeep(ULONG freq, ULONG ms);

}  // namespace vtx::mci
