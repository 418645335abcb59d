// The test signals: the sine tone written into a sine buffer of the sample store, and the white-noise buffer.
//
// GenerateSine runs on the window thread (commands and sweep steps), GenerateNoise once on the main
// thread at start-up. Neither takes a lock: their callers stop the device before a buffer is rewritten.
#pragma once

#include "platform/types.h"

// Writes one tone of usFrequency Hz into sine buffer AppState.usCurBuffer, and the number of its samples that
// the playback loops (AppState.ausSineLoop); leaves both untouched when the device cannot play.
void GenerateSine(USHORT usFrequency);

// How many samples of a sine buffer the playback loops for a tone of usFrequency Hz at usRate samples a second:
// the length up to a whole buffer that comes closest to a whole number of the tone's periods, the longest of
// equally close ones. The whole buffer when not one period fits (below 10 Hz at 44100).
USHORT SineLoopSamples(USHORT usFrequency, USHORT usRate);

// Writes the 22050 words of SampleStore.asNoise, the same sequence on every start.
void GenerateNoise();
