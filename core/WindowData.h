// The settings record: the display frame's placement and the user's control settings, 132 bytes, the same
// bytes in memory and in the profile (application "VOLTRIX", key "WindowData").
#pragma once

#include "platform/types.h"

#include <cstddef>

inline constexpr ULONG cbWindowData = 132;
inline constexpr size_t cbManualFreq = 8;

struct WindowData {
    SWP swp;
    USHORT usVolume;
    USHORT usFreqPos;
    BYTE abReserved40[48];
    BYTE abReserved88[24];
    ULONG fMicrophone;
    ULONG fEqualizer;
    USHORT usSweepDelay;
    USHORT usSweepStep;
    char szManualFreq[cbManualFreq];
};

static_assert(sizeof(WindowData) == cbWindowData);
static_assert(offsetof(WindowData, usVolume) == 36 && offsetof(WindowData, usFreqPos) == 38);
static_assert(offsetof(WindowData, abReserved40) == 40 && offsetof(WindowData, abReserved88) == 88);
static_assert(offsetof(WindowData, fMicrophone) == 112 && offsetof(WindowData, fEqualizer) == 116);
static_assert(offsetof(WindowData, usSweepDelay) == 120 && offsetof(WindowData, usSweepStep) == 122);
static_assert(offsetof(WindowData, szManualFreq) == 124);

// Allocates the record, sets its defaults and reads the saved record over them. Once, at start-up.
void LoadWindowData();

// The Exit commands' save: the display frame's position into the record, then the record into the profile. A
// failed write is reported in a box (and in the log) before it returns FALSE.
BOOL SaveWindowData();

// The manual frequency text, read and written whole under the record's lock, as the save copies the record. GetManualFreq always gives a text terminated within its 8 bytes; SetManualFreq
// keeps at most 7 characters.
void GetManualFreq(char szFreq[cbManualFreq]);
void SetManualFreq(PCSZ pszFreq);

// A sweep step's frequency position and text, written together.
void SetSweptFrequency(USHORT usFreqPos, PCSZ pszFreq);
