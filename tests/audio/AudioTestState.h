// What the audio tests share: fresh shared blocks with the start-up defaults, and a ShowMciError that records the
// codes it is given instead of showing a box (the audio operations report on the calling thread).
#pragma once

#include "core/AppState.h"
#include "core/WindowData.h"

#include <vector>

// Allocates zero-filled AppState, SampleStore and WindowData and sets the defaults start-up gives them.
void ResetAudioTestState();
// The codes ShowMciError was given since the last reset, in order; read once the reporting threads are done.
std::vector<ULONG>& ShownErrors();
