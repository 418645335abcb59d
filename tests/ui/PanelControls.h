// What the control panel's controls show, read through the window services as the program itself would: an entry
// field's or read-out's text and a slider's arm position. Window thread.
#pragma once

#include "platform/win/win.h"

#include <string>

namespace vtx::test {

inline std::string ControlText(HWND hwndPanel, ULONG id)
{
    char sz[64] = {};
    WinQueryWindowText(WinWindowFromID(hwndPanel, id), sizeof sz, sz);
    return sz;
}

inline USHORT ArmPosition(HWND hwndPanel, ULONG id)
{
    return SHORT1FROMMR(WinSendDlgItemMsg(hwndPanel, id, SLM_QUERYSLIDERINFO,
                                          MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), nullptr));
}

}  // namespace vtx::test
