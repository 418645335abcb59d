// The program's constant flag words: its two frames' creation flags, how it shows and hides a frame, and how it
// allocates the shared blocks.
#pragma once

#include "platform/dos/dos.h"
#include "platform/win/win.h"

inline constexpr ULONG flDisplayFrame = FCF_SIZEBORDER | FCF_TASKLIST | FCF_NOBYTEALIGN | FCF_ACCELTABLE;
inline constexpr ULONG flControlFrame = FCF_DLGBORDER | FCF_NOBYTEALIGN | FCF_NOMOVEWITHOWNER | FCF_ACCELTABLE;
inline constexpr ULONG flSwpShow = SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE | SWP_RESTORE;
inline constexpr ULONG flSwpHide = SWP_SIZE | SWP_MOVE | SWP_HIDE;
inline constexpr ULONG flAllocMem = PAG_READ | PAG_WRITE | PAG_COMMIT;

// The words the settings file and the window layer have always seen.
static_assert(flDisplayFrame == 0x9808 && flControlFrame == 0xB100);
static_assert(flSwpShow == 0x108B && flSwpHide == 0x0013 && flAllocMem == 0x0013);
