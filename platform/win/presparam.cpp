// Presentation parameters: WinSetPresParam, WinRemovePresParam, WinQueryPresParam, and the background colour
// the layer erases with. Any thread: the values live in the window table, and the window hears of a change
// through a posted WM_PRESPARAMCHANGED, so a worker that recolours a control never waits for the window thread.
#include "platform/win/errorinfo.h"
#include "platform/win/winstate.h"

#include <cstring>

namespace vtx::win {

// 0x00RRGGBB of the window's background: its own or inherited PP_BACKGROUNDCOLOR(INDEX), else white.
ULONG BackgroundOf(HWND hwnd)
{
    ULONG idFound = 0;
    LONG lValue = 0;
    if (WinQueryPresParam(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, &idFound, sizeof lValue, &lValue,
                          QPF_ID2COLORINDEX) == 0) {
        return ColorOfIndex(CLR_WHITE);
    }
    return static_cast<ULONG>(lValue) & 0xFFFFFF;
}

}  // namespace vtx::win

using namespace vtx::win;

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam)
{
    auto w = FindWindow(hwnd);
    if (!w || (cbParam > 0 && pbParam == nullptr) || cbParam > 256) {
        SetLastError(NULLHANDLE, w ? PMERR_INVALID_PARAMETER : PMERR_INVALID_HWND, "WinSetPresParam failed.");
        return FALSE;
    }
    {
        std::lock_guard guard(g_tableLock);
        const BYTE* pby = static_cast<const BYTE*>(pbParam);
        w->presParams[id] = std::vector<BYTE>(pby, pby + cbParam);
    }
    WinPostMsg(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(id), nullptr);
    return TRUE;
}

BOOL WinRemovePresParam(HWND hwnd, ULONG id)
{
    auto w = FindWindow(hwnd);
    if (!w) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinRemovePresParam: no such window.");
        return FALSE;
    }
    bool fRemoved;
    {
        std::lock_guard guard(g_tableLock);
        fRemoved = w->presParams.erase(id) != 0;
    }
    if (fRemoved) {
        WinPostMsg(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(id), nullptr);
    }
    return fRemoved ? TRUE : FALSE;
}

ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pidAttrFound, ULONG cbBuf, PVOID pAttrValue, ULONG fs)
{
    std::lock_guard guard(g_tableLock);
    // A window without its own value shows its parent's.
    for (HWND h = hwnd; h != NULLHANDLE && h != HWND_DESKTOP && h != HWND_OBJECT;) {
        auto w = FindWindowLocked(h);
        if (!w) {
            break;
        }
        for (ULONG id : {id1, id2}) {
            if (id == 0) {
                continue;
            }
            auto it = w->presParams.find(id);
            if (it == w->presParams.end()) {
                continue;
            }
            std::vector<BYTE> value = it->second;
            const bool fIndex = (id == id1 && (fs & QPF_ID1COLORINDEX) != 0) ||
                (id == id2 && (fs & QPF_ID2COLORINDEX) != 0);
            if (fIndex && value.size() == sizeof(LONG)) {
                // The caller asked for RGB: turn the index into its colour.
                LONG lIndex;
                std::memcpy(&lIndex, value.data(), sizeof lIndex);
                const ULONG rgb = ColorOfIndex(lIndex);
                std::memcpy(value.data(), &rgb, sizeof rgb);
            }
            const ULONG cb = std::min<ULONG>(cbBuf, static_cast<ULONG>(value.size()));
            if (pAttrValue != nullptr) {
                std::memcpy(pAttrValue, value.data(), cb);
            }
            if (pidAttrFound != nullptr) {
                *pidAttrFound = id;
            }
            return cb;
        }
        if ((fs & QPF_NOINHERIT) != 0) {
            break;
        }
        h = w->hwndParent;
    }
    return 0;
}
