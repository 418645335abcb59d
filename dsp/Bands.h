// The octave-band analysis behind the Equalizer display: nine levels from one block of samples.
//
// Runs on the spectrum thread only.
#pragma once

inline constexpr int cBands = 9;

// Analyses the first N samples of capture buffer AppState.usCurBuffer (in the generator functions first copied
// there from the generator's buffer) and writes AppState.aulBandLevel. Leaves the log-magnitudes in adRe 1 ... N
// and the transform's imaginary parts in adIm.
void ComputeBandLevels();
