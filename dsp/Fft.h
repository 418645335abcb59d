// The in-place radix-2 transform over AppState.adRe and AppState.adIm (1-based), its bit-reversal permutation
// and the two trigonometric tables built once at start-up.
//
// The tables are built on the main thread before any worker starts; the transform runs on the spectrum thread.
#pragma once

#include "platform/types.h"

// The smallest and largest AppState.usFftOrder the tables and arrays serve: below 4 points the quarter-wave
// table holds no quarter wave, above 4096 the arrays overflow.
inline constexpr USHORT usFftOrderMin = 2;
inline constexpr USHORT usFftOrderMax = 12;

// N = 2 to the power AppState.usFftOrder, or 0 when the order lies outside the range above; every procedure
// here then does nothing.
ULONG FftPoints();

// Quarter-wave sine table: entries 0 ... N/4 + 1 of AppState.adSinTable.
void BuildSinTable();

// Full-period cosine table, read by the window of the band analysis: entries 0 ... N - 1 of AppState.adCosTable.
void BuildCosTable();

// Moves entry n + 1 of adRe and adIm to entry r + 1, r being n with its usFftOrder low bits reversed.
void BitReverse();

// lDirection +1: the forward transform, divided by N; -1: the inverse, unscaled.
void Fft(LONG lDirection);
