// The last-error record of each anchor block: WinGetLastError, WinGetErrorInfo, WinFreeErrorInfo. Any thread.
//
// A failing call of the window or graphics group records its code and a short English text here.
// WinGetLastError takes the error id (a second call gives 0), while the details stay for WinGetErrorInfo,
// which a reporter asks for right after and which takes them in turn; the next failure replaces both. The information block is one
// allocation the caller frees.
#include "platform/win/errorinfo.h"
#include "platform/win/win.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

struct LastError {
    ERRORID id = 0;  // 0 once WinGetLastError has taken it
    ERRORID idInfo = 0;  // the error the details describe
    std::string text;
};

std::mutex g_lock;
std::map<HAB, LastError>& Errors()
{
    static std::map<HAB, LastError> errors;
    return errors;
}

}  // namespace

namespace vtx::win {

HAB CurrentAnchor();

void SetLastError(HAB hab, ULONG code, PCSZ pszText)
{
    if (hab == NULLHANDLE) {
        hab = CurrentAnchor();
    }
    std::lock_guard guard(g_lock);
    const ERRORID id = MAKEERRORID(SEVERITY_ERROR, code);
    Errors()[hab] = LastError{id, id, pszText != nullptr ? pszText : ""};
}

}  // namespace vtx::win

ERRORID WinGetLastError(HAB hab)
{
    std::lock_guard guard(g_lock);
    auto it = Errors().find(hab);
    if (it == Errors().end()) {
        return 0;
    }
    ERRORID id = it->second.id;
    it->second.id = 0;
    return id;
}

PERRINFO WinGetErrorInfo(HAB hab)
{
    LastError err;
    {
        std::lock_guard guard(g_lock);
        auto it = Errors().find(hab);
        if (it == Errors().end()) {
            return nullptr;
        }
        err = std::move(it->second);
        Errors().erase(it);
    }
    // [ERRINFO][one text offset][raw data: the code][text, NUL-terminated]
    const ULONG offOffsets = sizeof(ERRINFO);
    const ULONG offBinary = offOffsets + sizeof(ULONG);
    const ULONG offText = offBinary + sizeof(ULONG);
    const size_t cb = offText + err.text.size() + 1;
    auto* pby = static_cast<BYTE*>(std::calloc(1, cb));
    if (pby == nullptr) {
        return nullptr;
    }
    auto* pInfo = reinterpret_cast<ERRINFO*>(pby);
    pInfo->cbFixedErrInfo = sizeof(ERRINFO);
    pInfo->idError = err.idInfo;
    pInfo->cDetailLevel = 1;
    pInfo->offaoffszMsg = offOffsets;
    pInfo->offBinaryData = offBinary;
    const ULONG code = ERRORIDERROR(err.idInfo);
    std::memcpy(pby + offOffsets, &offText, sizeof offText);
    std::memcpy(pby + offBinary, &code, sizeof code);
    std::memcpy(pby + offText, err.text.c_str(), err.text.size() + 1);
    return pInfo;
}

BOOL WinFreeErrorInfo(PERRINFO perrinfo)
{
    std::free(perrinfo);
    return TRUE;
}
