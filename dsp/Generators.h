// The test signals: the sine tone written into a sine buffer of the sample store, and the white-noise buffer.
//
// GenerateSine runs on the window thread (commands) or on the sweep thread, GenerateNoise once on the main
// thread at start-up. Neither takes a lock: their callers stop the device before a buffer is rewritten.
#pragma once

#include "platform/types.h"

// Writes one tone of usFrequency Hz into sine buffer AppState.usCurBuffer; leaves it untouched when the device
// cannot play.
void GenerateSine(USHORT usFrequency);

// Writes the 22050 words of SampleStore.asNoise, the same sequence on every start.
void GenerateNoise();
