// What the two halves of the audio layer share: one checked command to the device. Window thread and sweep
// thread, as the operations that call it.
#pragma once

#include "platform/types.h"

// Sends one command that waits for nothing back but its result, keeps the result in ulLastRc and shows a
// failure to the user; gives the result.
ULONG SendDeviceCommand(USHORT usDeviceID, USHORT usMessage, ULONG ulFlags, PVOID pParam);
